/*
 * Puts the input into a file in memory and has four readers take it through one path: the entry
 * iterator, the member list, the class check and the suite check. Besides not crashing, they must
 * agree: a suite that validates must have passed the class check too.
 */
#include "fuzz/require.h"
#include "package/jar_contents.h"
#include "package/jar_reader.h"
#include "package/midlet_suite.h"
#include "platform/base/unique_fd.h"

#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

using namespace plix;
using fuzz::require;

namespace {

void readEntriesByName(const char* path)
{
    JarInfo jar;
    if (!JAR_openFile(path, &jar))
        return;

    constexpr int kEnoughEntries = 8;
    JAR_initializeIterator(&jar);
    char* name = nullptr;
    for (int i = 0; i < kEnoughEntries && JAR_getNextEntry(&jar, &name) == 0; ++i) {
        int size = 0;
        std::free(JAR_readEntry(name, &jar, &size));
        std::free(name);
    }
    JAR_closeFile(&jar);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Stays open until the last reader is done, since the path below leads through this
    // descriptor.
    const uqx::UniqueFd file(memfd_create("jar", 0));
    require(write(file.get(), data, size) == ssize_t(size));
    const QByteArray path = "/proc/self/fd/" + QByteArray::number(file.get());

    readEntriesByName(path.constData());
    listJarMembers(path);
    const int classStatus = J2ME_PLIX_JarReader(path.constData()).verifyJar();
    require(J2ME_PLIX_MidletSuite(path, {}).validateSuite() != 0 || classStatus == 0);
    return 0;
}
