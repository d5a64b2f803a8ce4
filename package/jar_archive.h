#pragma once

#include "package/jar_reader.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include <sys/types.h>

// The zip format. Every size and offset in an archive may be a lie.
namespace plix {

/// How an entry's data is packed. Its local header and the central directory both say so.
struct Packing {
    uint16_t flags;
    uint16_t method;
    uint32_t crc;
    uint32_t compressedSize;
    uint32_t size;

    bool operator==(const Packing&) const = default;
};

/// An entry as the central directory describes it.
struct JarEntry {
    QByteArray name;
    Packing packing = {};
    uint32_t localHeaderOffset = 0; ///< from the archive's base
    mode_t unixMode = 0;

    [[nodiscard]] bool isDirectory() const { return name.endsWith('/'); }
};

/// An entry's unpacked bytes, in memory from malloc() so that C callers can take them over.
struct EntryData {
    struct Free {
        void operator()(unsigned char* bytes) const { std::free(bytes); }
    };

    std::unique_ptr<unsigned char, Free> bytes;
    int size = 0;
};

/// The results of JAR_getNextEntry().
enum class DirectoryStep { Entry = 0, BrokenName = 1, NoHeader = 2 };

/// Reads the central-directory header at `position` and moves that on to the next one.
DirectoryStep readDirectoryEntry(const JarInfo& jar, off_t& position, JarEntry& entry);

/// The first entry with exactly this name, or the manifest in any case.
std::optional<JarEntry> findEntry(const JarInfo& jar, std::string_view name);

/// None when the entry is encrypted, packed by an unknown method, damaged, or unpacks to more than
/// `maxSize` bytes. Nothing larger is ever allocated.
std::optional<EntryData> unpackEntry(const JarInfo& jar, const JarEntry& entry, qint64 maxSize);

/// Where a reader that goes by the entry's local header alone takes the next one to be, from the
/// archive's base. None when such a reader would see another entry than the directory does.
std::optional<off_t> localEndOf(const JarInfo& jar, const JarEntry& entry);

/// An open archive, closed on destruction.
class JarArchive {
public:
    /// The path is file-system bytes. The object is false when there is no archive.
    explicit JarArchive(const char* path);
    ~JarArchive();
    Q_DISABLE_COPY_MOVE(JarArchive)

    explicit operator bool() const { return m_info.file != nullptr; }
    [[nodiscard]] const JarInfo& info() const { return m_info; }

    /// Leaves the closing to the caller.
    [[nodiscard]] JarInfo release();

    /// The room for all local headers and data.
    [[nodiscard]] off_t dataSize() const { return m_info.directoryOffset - m_info.baseOffset; }

    /// The unpacked bytes of the entry that findEntry() gives, as unpackEntry() has them.
    [[nodiscard]] std::optional<EntryData> read(std::string_view name, qint64 maxSize) const;

    /// Calls `visit` for one entry after the other while it returns true. Returns whether it got
    /// through the whole central directory.
    [[nodiscard]] bool forEachEntry(auto visit) const
    {
        off_t position = m_info.directoryOffset;
        for (JarEntry entry; position < m_directoryEnd;) {
            if (readDirectoryEntry(m_info, position, entry) != DirectoryStep::Entry ||
                !visit(entry))
                return false;
        }
        return position == m_directoryEnd;
    }

private:
    bool locateDirectory();

    JarInfo m_info = {};
    off_t m_directoryEnd = 0;
};

inline constexpr std::string_view kManifestName = "META-INF/MANIFEST.MF";

/// The length of the file's plain content; negative when it has none.
off_t lengthOf(FILE* file);

} // namespace plix
