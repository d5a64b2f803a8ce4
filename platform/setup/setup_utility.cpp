/*
 * Reads and writes the operator's integer settings in one configuration file. The public functions
 * choose group and key; readSetting() and writeSetting() open the file anew for each call, so
 * nothing is kept in between.
 */
#include "platform/setup/setup_utility.h"

#include "platform/base/phone_path.h"
#include "platform/config/uconfig.h"

namespace {

constexpr char kSwitchGroup[] = "FlexBits";
constexpr char kJavaGroup[] = "Java";
constexpr char kOtaTimeoutKey[] = "OTATimeout";

UConfig openSettings()
{
    return UConfig(uqx::phonePath("/etc/uqx/setup"));
}

int readSetting(const QString& group, const QString& key, int& value)
{
    // A missing key, a value that is no number and a negative one all end up below 0, so they look
    // the same to the caller.
    const int stored = openSettings().readNumEntry(group, key, -1);
    if (stored < 0)
        return -1;
    value = stored;
    return 0;
}

bool writeSetting(const QString& group, const QString& key, int value)
{
    // One object must do both the write and the flush, since it alone holds the change until then.
    UConfig settings = openSettings();
    return settings.writeEntry(group, key, value) && settings.flush();
}

} // namespace

int getFlexBit(int number, int* value)
{
    return value ? readSetting(kSwitchGroup, QString::number(number), *value) : -1;
}

int SETUP_Utility::getFlexBit(int number, int* value)
{
    return ::getFlexBit(number, value);
}

int SETUP_Utility::getJavaOTATimeout(int& timeout)
{
    return readSetting(kJavaGroup, kOtaTimeoutKey, timeout);
}

bool uqx::setFlexBit(int number, bool on)
{
    return writeSetting(kSwitchGroup, QString::number(number), on ? 1 : 0);
}

bool uqx::setJavaOtaTimeout(int timeout)
{
    return writeSetting(kJavaGroup, kOtaTimeoutKey, timeout);
}
