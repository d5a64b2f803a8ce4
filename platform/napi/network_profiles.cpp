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

} // namespace

int NAPI_ListAllProfile(char* names, int* count)
{
    if (!count || (names && *count < 0))
        return -1;
    const QStringList profiles = openProfiles().readListEntry(kGroup, kKey, kSeparator);
    *count = names ? std::min(*count, int(profiles.size())) : int(profiles.size());
    for (qsizetype i = 0; names && i < *count; ++i) {
        const QByteArray slot =
            profiles[i].toUtf8().leftJustified(NAPI_PROFILE_NAME_SIZE, '\0', true);
        std::ranges::copy(slot, names + i * NAPI_PROFILE_NAME_SIZE);
    }
    return 0;
}

bool uqx::setNetworkProfiles(const QStringList& names)
{
    UConfig profiles = openProfiles();
    return profiles.writeEntry(kGroup, kKey, names, kSeparator) && profiles.flush();
}
