#include "tests/support/tar_writer.h"

#include "tests/support/files.h"

#include <QTemporaryDir>

#include <numeric>

#include <tar.h>

namespace plix::test {
namespace {

constexpr qsizetype kBlockSize = 512;

QByteArray field(const QByteArray& text, qsizetype size)
{
    return text.leftJustified(size, '\0', true);
}

QByteArray octal(qint64 number, qsizetype size)
{
    return field(QByteArray::number(number, 8).rightJustified(size - 1, '0'), size);
}

QByteArray blocksOf(const TarEntry& entry)
{
    const QByteArray front = field(entry.name, 100) + octal(entry.mode, 8) + octal(entry.owner, 8) +
                             octal(entry.owner, 8) + octal(entry.content.size(), 12) + octal(1, 12);
    const QByteArray back = entry.type + field(entry.linkTarget, 100) + field(TMAGIC, 6) + TVERSION;
    const QByteArray summed = front + QByteArray(8, ' ') + back;
    const int checksum = std::accumulate(summed.begin(), summed.end(), 0,
                                         [](int sum, char byte) { return sum + quint8(byte); });
    const qsizetype contentBlocks = (entry.content.size() + kBlockSize - 1) / kBlockSize;
    return field(front + octal(checksum, 8) + back, kBlockSize) +
           field(entry.content, contentBlocks * kBlockSize);
}

} // namespace

TarEntry tarDirectory(const QByteArray& name)
{
    return {.name = name, .type = DIRTYPE, .mode = 0755};
}

TarEntry tarSymlink(const QByteArray& name, const QByteArray& target)
{
    return {.name = name, .type = SYMTYPE, .linkTarget = target};
}

TarEntry tarHardLink(const QByteArray& name, const QByteArray& target)
{
    return {.name = name, .type = LNKTYPE, .linkTarget = target};
}

TarEntry tarLongName(const QByteArray& name)
{
    return {.name = "././@LongLink", .content = name + '\0', .type = 'L'};
}

TarEntry tarPaxRecord(const QByteArray& keyword, const QByteArray& value)
{
    constexpr qsizetype kDigits = 4;
    const QByteArray rest = ' ' + keyword + '=' + value + '\n';
    const QByteArray length = QByteArray::number(kDigits + rest.size());
    return {
        .name = "PaxHeader", .content = length.rightJustified(kDigits, '0') + rest, .type = 'x'};
}

QByteArray tarOf(const QList<TarEntry>& entries)
{
    QByteArray archive;
    for (const TarEntry& entry : entries)
        archive += blocksOf(entry);
    return archive + QByteArray(2 * kBlockSize, '\0');
}

QByteArray gzippedTarOf(const QList<TarEntry>& entries)
{
    const QTemporaryDir scratch;
    return outputOf({"gzip", "-c", putFile(scratch.filePath("archive.tar"), tarOf(entries))});
}

QList<HostileTar> hostileTars(const QByteArray& top, const QString& outside)
{
    const QByteArray away = outside.toUtf8();
    const QByteArray in = top + '/';
    const QByteArray climb = in + "../../planted";
    const TarEntry plain{in + "plain", "data"};
    const TarEntry toTop = tarSymlink(in + "sub/top", "..");
    const QByteArray hidden = blocksOf(tarSymlink(in + "hidden", away));
    TarEntry globalName = tarPaxRecord("path", climb);
    globalName.type = 'g';

    return {
        {"absolute name", {tarLongName(away + "/planted"), plain}},
        {"name with ..", {{climb, "data"}}},
        {".. after a line break", {{in + "a\nb/../../../planted", "data"}}},
        {".. in a long name", {tarLongName(climb), plain}},
        {".. in a pax name", {tarPaxRecord("path", climb), plain}},
        {".. in a global pax name", {globalName, plain}},
        {"pax name over a long name", {tarPaxRecord("path", climb), tarLongName(in + "a"), plain}},
        {"pax name that tar forgets",
         {tarPaxRecord("path", in + "a"), tarPaxRecord("mtime", "1"), {climb, "data"}}},
        {"sparse file", {tarPaxRecord("GNU.sparse.name", climb), plain}},
        {"device", {{.name = in + "device", .type = CHRTYPE}}},
        {"pipe", {{.name = in + "pipe", .type = FIFOTYPE}}},
        {"absolute link", {tarSymlink(in + "link", "/")}},
        {"link out of the package", {tarSymlink(in + "link", "../neighbour")}},
        {"link out by a pax target", {tarPaxRecord("linkpath", away), tarSymlink(in + "a", "b")}},
        {"chain of links", {toTop, tarSymlink(in + "link", "sub/top/..")}},
        {"link made through a link", {toTop, tarSymlink(in + "sub/top/link", "../..")}},
        {"file written through a link", {toTop, {in + "./sub//top/planted", "data"}}},
        {"link at the top level", {tarSymlink(".link", top)}},
        {"link in a hidden directory", {tarSymlink(".kept/sub/top", "..")}},
        {"hard link to a file outside", {tarHardLink(in + "link", "../planted")}},
        {"hard link that moves a link", {toTop, tarHardLink(in + "link", toTop.name)}},
        {"member hidden in a link", {{in + "link", hidden, SYMTYPE, "plain"}}},
        {"member hidden in a directory", {{in + "sub/", hidden}}},
        {"member hidden by a pax size", {tarPaxRecord("size", "0"), {in + "a", hidden}}},
    };
}

} // namespace plix::test
