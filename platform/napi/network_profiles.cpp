/*
 * Stores the profile names as one entry, separated by line feeds, and lists them in fixed-size
 * slots. Reader and writer share the file, group, key and separator.
 */
#include "platform/napi/network_profiles.h"

#include "platform/base/phone_path.h"
#include "platform/config/uconfig.h"

#include <algorithm>

namespace {

constexpr char kGroup[] = "Profiles";
constexpr char kKey[] = "Names";
constexpr QChar kSeparator = u'\n';

UConfig openProfiles()
{
    return UConfig(uqx::phonePath("/etc/uqx/network"));
}

/// The name, cut at a whole character if need be, and at least one zero.
QByteArray slotFor(const QString& name)
{
    const QByteArray bytes = name.toUtf8();
    const auto continuesCharacter = [](char byte) { return (byte & 0xC0) == 0x80; };
    qsizetype length = std::min<qsizetype>(bytes.size(), NAPI_PROFILE_NAME_SIZE - 1);
    // The first byte cut off may not be one that continues a character: with a two-byte character
    // at 62 and 63, length goes from 63 to 62 and the whole character is dropped.
    while (length < bytes.size() && continuesCharacter(bytes[length]))
        --length;
    return bytes.left(length).leftJustified(NAPI_PROFILE_NAME_SIZE, '\0');
}

} // namespace

int NAPI_ListAllProfile(char* names, int* count)
{
    if (!count || (names && *count < 0))
        return -1;
    const QStringList profiles = openProfiles().readListEntry(kGroup, kKey, kSeparator);
    *count = names ? std::min(*count, int(profiles.size())) : int(profiles.size());
    // With null names nothing is copied, and count keeps the full number.
    for (qsizetype i = 0; names && i < *count; ++i)
        std::ranges::copy(slotFor(profiles[i]), names + i * NAPI_PROFILE_NAME_SIZE);
    return 0;
}

bool uqx::setNetworkProfiles(const QStringList& names)
{
    UConfig profiles = openProfiles();
    return profiles.writeEntry(kGroup, kKey, names, kSeparator) && profiles.flush();
}
