#include "security/keys.h"

#include "security/domain_manager.h"
#include "security/scrambler.h"

#include <cstdlib>
#include <functional>
#include <numeric>
#include <string>

namespace {

std::string keyFrom(const char* variable, const char* builtIn)
{
    const char* value = std::getenv(variable);
    return value && *value ? value : builtIn;
}

// Files on phones depend on these values. The keys are read once, so that the exported symbols
// always show the ones in force.
const std::string kDisguiseKey = keyFrom("J2ME_DISGUISE_KEY", "w4Rk9zLe2TqB");
const std::string kInternalKey = keyFrom("J2ME_INTERNAL_KEY", "Jd7uXp2Qm9VbK4sYe6NcH1tZg8RwL3");
const std::string kDigestKey = keyFrom("J2ME_DIGEST_KEY", "f5GnT8aWq3ZxM6yCk1Pv");
constexpr char kCheckConstant = 0x5A;

} // namespace

const char* const J2ME_PLIX_ENCRYPT_INTERNAL_KEY = kInternalKey.c_str();
const char* const J2ME_SEC_DomainManager::hmacKey = kDigestKey.c_str();

namespace plix {

std::string_view disguiseKey()
{
    return kDisguiseKey;
}

void applyKey(std::span<char> bytes, std::string_view key)
{
    if (key.empty())
        return;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ key[i % key.size()]);
}

char checkByteOf(std::span<const char> bytes)
{
    return std::accumulate(bytes.begin(), bytes.end(), kCheckConstant, std::bit_xor<char>());
}

} // namespace plix
