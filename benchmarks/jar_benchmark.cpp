// Inflates class files against zlib, verifies a JAR against unzip's test of it, and shows how time
// and memory grow with the archive.

#include "benchmarks/class_corpus.h"
#include "benchmarks/comparison.h"
#include "package/inflate.h"
#include "package/jar_reader.h"
#include "package/limits.h"
#include "tests/support/files.h"
#include "tests/support/zip_writer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <malloc.h>

using namespace plix;
using bench::Clock;

namespace {

using Entries = QList<test::ZipEntry>;
using Inflater = bool (*)(QByteArrayView stream, unsigned char* output, unsigned size);

bool inflateOurs(QByteArrayView stream, unsigned char* output, unsigned size)
{
    // Hands out the stream piece by piece. With 10 bytes left and 4096 asked for, it copies 10 and
    // returns 10, and from then on 0. The view behind the handle is the function's own copy, so
    // moving it on leaves the caller's stream alone.
    const auto read = [](char* buffer, int count, void* handle) {
        auto& rest = *static_cast<QByteArrayView*>(handle);
        count = std::min(count, int(rest.size()));
        std::memcpy(buffer, rest.data(), count);
        rest = rest.sliced(count);
        return count;
    };
    return _JAR_inflateData(&stream, read, int(stream.size()), &output, size);
}

bool inflateWithZlib(QByteArrayView stream, unsigned char* output, unsigned size)
{
    // Its fastest way: one state for all streams, and each stream in one piece.
    static z_stream zlib;
    // The first call finds the state still zeroed, so the reset fails and the state is set up;
    // later calls only reset it. Negative window bits mean raw deflate data, without zlib's header
    // and checksum.
    if (inflateReset(&zlib) != Z_OK)
        inflateInit2(&zlib, -MAX_WBITS);
    zlib.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    zlib.avail_in = stream.size();
    zlib.next_out = output;
    zlib.avail_out = size;
    // The end of the stream must be reached in this one call; a stream that needs more than `size`
    // bytes of output fails.
    return inflate(&zlib, Z_FINISH) == Z_STREAM_END;
}

qsizetype largestOf(const Entries& entries)
{
    qsizetype largest = 0;
    for (const test::ZipEntry& entry : entries)
        largest = std::max(largest, entry.content.size());
    return largest;
}

bench::Contender inflating(const Entries& classes, Inflater inflater)
{
    // Compressed here, before any timing starts.
    QByteArrayList streams;
    for (const test::ZipEntry& entry : classes)
        streams << test::deflated(entry.content);

    // One buffer, as large as the largest class, serves all streams, so allocating it is not timed
    // either. The lambda is mutable because it writes into its own copy.
    return bench::repeated([=, output = std::vector<unsigned char>(largestOf(classes))]() mutable {
        for (qsizetype i = 0; i < streams.size(); ++i) {
            if (!inflater(streams.at(i), output.data(), classes[i].content.size()))
                return false;
        }
        return true;
    });
}

bool verifies(const QString& jar)
{
    // A new reader each time, so opening the archive is timed too.
    return J2ME_PLIX_JarReader(qUtf8Printable(jar)).verifyJar() == 0;
}

bench::Contender verifying(const QString& jar)
{
    return bench::repeated([=] { return verifies(jar); });
}

long peakKilobytes()
{
    const QByteArray status = test::contentOf("/proc/self/status");
    // The line looks like "VmHWM:    5120 kB"; atol skips the blanks and stops at the unit.
    return std::atol(status.constData() + status.indexOf("VmHWM:") + std::strlen("VmHWM:"));
}

void showMemory(const QString& directory, const Entries& entries)
{
    const QString jar = test::putFile(directory + "/memory.jar", test::zipOf(entries));
    // Hands freed heap memory back to the system before the peak is reset. Otherwise the check
    // could reuse pages that already count as resident, and the growth would look too small.
    malloc_trim(0);
    test::putFile("/proc/self/clear_refs", "5"); // resets the peak
    const long before = peakKilobytes();
    if (!verifies(jar))
        std::exit(EXIT_FAILURE);
    std::printf(
        "verifyJar, archive of %lld kB, largest entry %lld kB: peak memory grows by %ld kB\n",
        QFileInfo(jar).size() / 1024, qint64(largestOf(entries)) / 1024, peakKilobytes() - before);
}

/// The class grown to `size` bytes by one more attribute. Its last one is its source file's name.
test::ZipEntry enlarged(test::ZipEntry entry, qint64 size)
{
    // Two bytes of name index, four of length and two of content. The attribute count stands just
    // before them, and its low byte becomes 2 below: this requires that the class had this one
    // attribute.
    constexpr qsizetype kSourceFileSize = 8;
    const QByteArray header = QByteArray::fromHex("0002 00000000");
    entry.content[entry.content.size() - kSourceFileSize - 1] = 2;
    // The content takes what the class and the six-byte header leave. For a class of 3,000 bytes
    // and a size of 10,000 that is 6,994. The size must be at least the class and header together,
    // since the length is unsigned.
    const auto length = quint32(size - entry.content.size() - header.size());
    QByteArray attribute = header + QByteArray(length, '\0');
    // Class files store numbers with the high byte first; the length follows the two-byte name
    // index.
    qToBigEndian(length, attribute.data() + 2);
    entry.content += attribute;
    return entry;
}

} // namespace

int main(int argc, char** argv)
{
    bench::initialize(argc, argv);
    const QCoreApplication application(argc, argv);
    const QTemporaryDir directory;
    if (!directory.isValid())
        return 1;

    const Entries classes = bench::compileClassCorpus(directory.path());
    Entries tenfold;
    for (int copy = 0; copy < 10; ++copy)
        tenfold += classes;
    const QString jar = test::putFile(directory.filePath("1.jar"), test::zipOf(classes));
    const QString largeJar = test::putFile(directory.filePath("10.jar"), test::zipOf(tenfold));

    qint64 total = 0;
    for (const test::ZipEntry& entry : classes)
        total += entry.content.size();
    std::printf("%lld classes, %lld kB; processor time\n", qint64(classes.size()), total / 1024);

    bench::compare("inflate", inflating(classes, inflateOurs), "zlib",
                   inflating(classes, inflateWithZlib), Clock::Processor);
    const auto unzip = [&] {
        return test::outputOf({"unzip", "-tq", jar}).startsWith("No errors");
    };
    // The processor clock includes finished child processes, so unzip's work counts although it
    // runs outside this one.
    bench::compare("verifyJar", verifying(jar), "unzip -t", bench::repeated(unzip),
                   Clock::Processor);
    // A ratio near 10 means that the time grows in step with the number of entries.
    bench::compare("verifyJar, ten times the entries", verifying(largeJar), "the first JAR",
                   verifying(jar), Clock::Processor);

    // The second archive has ten times the entries but the same largest one; the third has one
    // entry more than the first, but a huge one. Together they tell whether memory follows the
    // number of entries or the size of the largest.
    showMemory(directory.path(), classes);
    showMemory(directory.path(), tenfold);
    showMemory(directory.path(), classes + Entries{enlarged(classes[0], kMaxClassBytes)});
}
