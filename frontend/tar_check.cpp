#include "frontend/tar_check.h"

#include "frontend/member_path.h"
#include "frontend/package_format.h"
#include "frontend/tar_reader.h"
#include "package/byte_text.h"
#include "storage/process.h"

#include <QMap>

#include <algorithm>
#include <numeric>

#include <fcntl.h>
#include <sys/stat.h>

namespace plix {
namespace {

using Type = TarMember::Type;

/// The tree that an archive's members will form, as far as it decides what they can reach.
class MemberTree {
public:
    /// False for an unsafe name, for a hard link to anything but an earlier file, and for a member
    /// that shares its place with a symbolic link.
    bool add(const TarMember& member)
    {
        const auto place = placeOfMember(member.name);
        if (!place || typeAt(*place) == Type::SymbolicLink)
            return false;
        if (member.type == Type::SymbolicLink && m_members.contains(*place))
            return false;
        if (member.type == Type::HardLink && !isFile(member.linkTarget))
            return false;
        m_members.insert(*place, member);
        return true;
    }

    /// Whether nothing is written through a symbolic link, and none leads out of the package.
    [[nodiscard]] bool hasOnlySafeLinks() const
    {
        return std::all_of(m_members.keyBegin(), m_members.keyEnd(), [this](const auto& place) {
            return typeAt(place) != Type::SymbolicLink ||
                   (!hasMembersBelow(place) && staysInside(place));
        });
    }

    /// Whether every member lies in one and the same top-level directory. The unpacking directory
    /// may already hold names of other programs, so this is known only from the archive itself.
    [[nodiscard]] bool formsOneTopLevelDirectory() const
    {
        QByteArray top;
        for (const QByteArray& place : m_members.keys()) {
            if (place.isEmpty())
                continue; // "./" names the unpacking directory itself
            const QByteArray first = place.split('/').first();
            if (!top.isEmpty() && first != top)
                return false;
            top = first;
        }
        return !top.isEmpty() && typeAt(top) == Type::Directory;
    }

private:
    /// A place that no member claims can only become a directory.
    [[nodiscard]] Type typeAt(const QByteArray& place) const
    {
        const auto member = m_members.find(place);
        return member == m_members.end() ? Type::Directory : member->type;
    }

    /// A hard link to a symbolic link would be that link at another depth, with another meaning.
    [[nodiscard]] bool isFile(const QByteArray& name) const
    {
        const auto place = placeOfMember(name);
        return place && (typeAt(*place) == Type::File || typeAt(*place) == Type::HardLink);
    }

    [[nodiscard]] bool hasMembersBelow(const QByteArray& place) const
    {
        const QByteArray prefix = place + '/';
        const auto next = m_members.lowerBound(prefix);
        return next != m_members.end() && next.key().startsWith(prefix);
    }

    /// The top-level directory is renamed and moved after unpacking, so a link may not leave it
    /// even to come back. A hidden one is not cleaned away, so its links would await the next
    /// archive.
    [[nodiscard]] bool staysInside(const QByteArray& link) const
    {
        const QByteArray target = m_members.value(link).linkTarget;
        QByteArray place = link;
        if (link.startsWith('.') || target.startsWith('/') || !goUp(place))
            return false;

        bool followedLink = false;
        for (const QByteArray& step : stepsOf(target)) {
            if (step != "..") {
                place += '/' + step;
                followedLink = followedLink || typeAt(place) == Type::SymbolicLink;
            } else if (followedLink || !goUp(place)) {
                return false;
            }
        }
        return true;
    }

    /// False at the top level.
    static bool goUp(QByteArray& place)
    {
        const qsizetype slash = place.lastIndexOf('/');
        if (slash < 0)
            return false;
        place.truncate(slash);
        return true;
    }

    QMap<QByteArray, TarMember> m_members;
};

bool isAllowed(const TarMember& member, TarKind kind)
{
    return member.type == Type::File || member.type == Type::Directory ||
           kind == TarKind::NativePackage;
}

Compression compressionOf(TarKind kind)
{
    return kind == TarKind::NativePackage ? Compression::Gzip : Compression::None;
}

/// A bundle is unpacked into a work directory, which it must not fill. A native package is bounded
/// by the free space of the device that it is installed on.
bool fitsWorkDirectory(const QList<TarMember>& members, TarKind kind)
{
    const auto addSize = [](qint64 sum, const TarMember& member) { return sum + member.size; };
    return kind != TarKind::Bundle ||
           fitsPackageBounds(members.size(),
                             std::accumulate(members.begin(), members.end(), qint64{0}, addSize));
}

std::optional<QList<TarMember>> vettedMembers(const QString& archive, TarKind kind)
{
    auto members = readTarMembers(archive, compressionOf(kind));
    if (!members || !fitsWorkDirectory(*members, kind))
        return std::nullopt;
    MemberTree tree;
    for (const TarMember& member : *members) {
        if (!isAllowed(member, kind) || !tree.add(member))
            return std::nullopt;
    }
    const bool isOneDirectory = kind != TarKind::NativePackage || tree.formsOneTopLevelDirectory();
    return tree.hasOnlySafeLinks() && isOneDirectory ? members : std::nullopt;
}

/// Each directory that the members' names pass through: tar makes those that no member names, and
/// a few bytes of long names can stand for thousands of them.
qint64 countDirectoriesOf(const QList<TarMember>& members)
{
    // Each step closed by a slash, so that the places below a directory sort right after it.
    QByteArrayList directories;
    for (const TarMember& member : members) {
        QByteArrayList steps = stepsOf(member.name);
        if (member.type != Type::Directory && !steps.isEmpty())
            steps.removeLast();
        directories.append(steps.isEmpty() ? QByteArray() : steps.join('/') + '/');
    }
    std::ranges::sort(directories);

    // What a directory shares with the one before it was counted there.
    qint64 count = 0;
    QByteArrayView previous;
    for (const QByteArray& directory : directories) {
        const auto firstDifference = std::ranges::mismatch(directory, previous).in1;
        const QByteArrayView shared(directory.begin(), firstDifference);
        count += directory.count('/') - shared.count('/');
        previous = directory;
    }
    return count;
}

/// A directory on a memory card may hold links before anything is unpacked, and tar follows them.
/// `directory` is a path relative to the open directory `at`.
bool meetsLinkIn(int at, const QByteArray& directory, const TarMember& member)
{
    QByteArray path = directory;
    for (const QByteArray& step : stepsOf(member.name)) {
        path += '/' + step;
        struct stat status {};
        if (::fstatat(at, path.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        if (S_ISLNK(status.st_mode))
            return true;
    }
    return false;
}

/// The command that unpacks the archive into `directory` of `at`, which is the child's working
/// directory.
std::optional<QStringList> vettedCommand(const QString& archive, int at,
                                         const QByteArray& directory, TarKind kind)
{
    const auto members = directory.isEmpty() ? std::nullopt : vettedMembers(archive, kind);
    const auto meetsLink = [&](const TarMember& member) {
        return meetsLinkIn(at, directory, member);
    };
    if (!members || std::any_of(members->begin(), members->end(), meetsLink))
        return std::nullopt;
    // by path: tar works in the directory that the walk opened
    return QStringList{"tar",
                       "--no-same-owner",
                       "--no-same-permissions",
                       "--no-overwrite-dir", // a member "./" would set the mode of `directory`
                       "--no-unquote",       // a backslash in a name is no escape
                       "--warning=none",
                       compressionOf(kind) == Compression::Gzip ? "-zxf" : "-xf",
                       asOperand(archive)};
}

} // namespace

std::optional<QStringList> vettedTarCommandIn(const QString& archive, int directory, TarKind kind)
{
    return vettedCommand(archive, directory, ".", kind);
}

std::optional<qint64> vettedTarFootprint(const QString& archive, TarKind kind, qint64 blockSize)
{
    const auto members = vettedMembers(archive, kind);
    if (!members || blockSize <= 0)
        return std::nullopt;
    const auto addBlocks = [&](qint64 blocks, const TarMember& member) {
        return member.type == Type::Directory
                   ? blocks
                   : blocks + std::max<qint64>(1, (member.size + blockSize - 1) / blockSize);
    };
    const qint64 blocks =
        std::accumulate(members->begin(), members->end(), countDirectoriesOf(*members), addBlocks);
    return blocks * blockSize;
}

std::optional<QStringList> vettedTarFiles(const QString& archive, TarKind kind)
{
    const auto members = vettedMembers(archive, kind);
    if (!members)
        return std::nullopt;
    QStringList files;
    for (const TarMember& member : *members) {
        if (member.type != Type::Directory)
            files.append(pathFromBytes(member.name));
    }
    return files;
}

} // namespace plix
