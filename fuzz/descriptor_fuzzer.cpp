/*
 * Parses the input once as a descriptor and once as a manifest, and holds both parsers to the same
 * promises. The lists and the name are checked after a failed parse as well.
 */
#include "fuzz/require.h"
#include "package/byte_text.h"
#include "package/status.h"
#include "package/suite_properties.h"

#include <cstdint>

using namespace plix;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = byteText({data, qsizetype(size)});
    for (const auto parse : {&J2ME_PLIX_SuiteProperties::parseJadContent,
                             &J2ME_PLIX_SuiteProperties::parseManifestContent}) {
        // Made anew for each parser, so that nothing the first one stored can count for the
        // second.
        J2ME_PLIX_SuiteProperties properties;
        const int status = (properties.*parse)(text);
        require(status == Status::Ok || status == Status::InvalidDescriptor ||
                status == Status::InvalidJar);

        // Callers index the lists by the counts, and write the names into files of lines.
        require(properties.midletCount == properties.midlets.size());
        require(properties.pushCount == properties.pushes.size());
        require(properties.certificateCount == properties.certificates.size());
        require(!properties.name.contains(u'\n') && !properties.name.contains(u'\0'));
    }
    return 0;
}
