#include "package/jar_reader.h"

#include "package/class_checker.h"
#include "package/drm_file.h"
#include "package/jar_archive.h"
#include "package/limits.h"
#include "package/status.h"
#include "platform/base/beneath.h"
#include "platform/base/whole_file.h"
#include "platform/drm/file_access.h"

#include <array>
#include <climits>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>

using namespace plix;

namespace {

constexpr QByteArrayView kClassSuffix = ".class";
constexpr size_t kMessageSize = 1024;

/// The next header that JAR_getNextEntry() reads; 0 before the first pass.
off_t iterationPosition = 0;

bool isClassFile(const JarEntry& entry)
{
    return entry.name.size() > kClassSuffix.size() && entry.name.endsWith(kClassSuffix);
}

int verifyClass(const JarInfo& jar, const JarEntry& entry)
{
    if (entry.packing.size > kMaxClassBytes)
        return Status::InvalidJar;
    const std::optional<EntryData> data = unpackEntry(jar, entry, kMaxClassBytes);
    if (!data)
        return Status::Failed;

    const QByteArray className = entry.name.chopped(kClassSuffix.size());
    std::array<char, kMessageSize> message;
    const int result = VerifyFormat(className.constData(), data->bytes.get(), data->size,
                                    message.data(), message.size());
    return result == ClassCheck::WellFormed ? Status::Ok : Status::InvalidJar;
}

/// Writes a new file of the process's own. The suite's folders are open to everyone, and whatever
/// stands at the name may be another user's link or FIFO: it goes, and is never written through.
bool writeFile(const char* path, const EntryData& data)
{
    const std::optional<uqx::Parent> parent = uqx::openParentOfBytes(path);
    uqx::UniqueFd file = parent ? uqx::createNewIn(parent->dir.get(), parent->name.constData(),
                                                   O_WRONLY, DEFFILEMODE)
                                : uqx::UniqueFd();
    return file && uqx::writeAll(file.get(), QByteArrayView(data.bytes.get(), data.size)) &&
           file.close();
}

} // namespace

int JAR_fileLength(const char* path)
{
    FILE* file = openRegularContent(path);
    if (!file)
        return -1;
    const off_t length = lengthOf(file);
    mfclose(file);
    return length <= INT_MAX ? int(length) : -1;
}

int JAR_openFile(const char* path, JarInfo* info)
{
    JarArchive archive(path);
    if (!archive)
        return 0;
    *info = archive.release();
    return 1;
}

void JAR_closeFile(JarInfo* info)
{
    if (info->file)
        mfclose(info->file);
    info->file = nullptr;
}

unsigned char* JAR_readEntry(const char* name, JarInfo* info, int* size)
{
    const std::optional<JarEntry> entry = findEntry(*info, name);
    if (!entry)
        return nullptr;
    EntryData data = unpackEntry(*info, *entry, kMaxEntryBytes).value_or(EntryData());
    *size = data.size;
    return data.bytes.release();
}

void JAR_initializeIterator(JarInfo* info)
{
    iterationPosition = info->directoryOffset;
}

int JAR_getNextEntry(JarInfo* info, char** name)
{
    if (iterationPosition == 0)
        JAR_initializeIterator(info);

    JarEntry entry;
    do {
        const DirectoryStep step = readDirectoryEntry(*info, iterationPosition, entry);
        if (step != DirectoryStep::Entry)
            return int(step);
    } while (entry.isDirectory());

    *name = strdup(entry.name.constData());
    return int(*name ? DirectoryStep::Entry : DirectoryStep::BrokenName);
}

int JAR_readBytes(char* buffer, int count, void* handle)
{
    return int(mfread(buffer, 1, count, static_cast<FILE*>(handle)));
}

J2ME_PLIX_JarReader::J2ME_PLIX_JarReader(const char* jarPath) : m_jarPath(jarPath) {}

int J2ME_PLIX_JarReader::writeEntryToFile(const char* entryName, const char* outPath) const
{
    const JarArchive archive(m_jarPath.constData());
    if (!archive)
        return Status::IoError;
    const std::optional<EntryData> data = archive.read(entryName, kMaxIconBytes);
    return data ? ioStatus(writeFile(outPath, *data)) : Status::Ok;
}

int J2ME_PLIX_JarReader::getManifest(char* buffer) const
{
    const JarArchive archive(m_jarPath.constData());
    if (!archive)
        return Status::IoError;

    if (const std::optional<EntryData> data = archive.read(kManifestName, kManifestBufferSize - 1))
        std::memcpy(buffer, data->bytes.get(), data->size);
    return Status::Ok;
}

int J2ME_PLIX_JarReader::verifyJar() const
{
    const JarArchive archive(m_jarPath.constData());
    if (!archive)
        return Status::IoError;

    // Entries that share their data could keep a small archive inflating for hours.
    off_t roomLeft = archive.dataSize();
    int status = Status::Ok;
    const bool complete = archive.forEachEntry([&](const JarEntry& entry) {
        if (isClassFile(entry)) {
            roomLeft -= entry.packing.compressedSize;
            status = roomLeft < 0 ? Status::Failed : verifyClass(archive.info(), entry);
        }
        return status == Status::Ok;
    });
    if (status != Status::Ok)
        return status;
    return complete ? Status::Ok : Status::Failed;
}
