#include "storage/registry.h"

#include "package/status.h"
#include "storage/device_layout.h"
#include "storage/file_io.h"
#include "storage/markers.h"
#include "storage/registry_file.h"
#include "storage/suite_index.h"

using namespace plix;

namespace {

template <typename Value>
void change(Value& setting, const Value& value, bool& modified)
{
    modified = modified || setting != value;
    setting = value;
}

/// Unlike loadInstalledRegistry(), this takes an empty file for a damaged one.
int loadExistingRegistry(J2ME_PLIX_Registry& model)
{
    const QString path = registryPathIn(J2ME_PLIX_GetSuiteHome(model.suiteId));
    return statusOf(path) ? readRegistryFile(path, model) : Status::NotFound;
}

template <typename Value>
int getValue(int suiteId, Value J2ME_PLIX_Registry::*member, Value& out,
             int (*load)(J2ME_PLIX_Registry&) = loadExistingRegistry)
{
    J2ME_PLIX_Registry model(suiteId);
    const int status = load(model);
    out = status == Status::Ok ? model.*member : Value();
    return status;
}

/// Anyone can write a card's index, and name the home of another suite in it.
bool mayWriteTo(int suiteId, const QString& home)
{
    const AM_Global::Device device = deviceOf(suiteId);
    const bool onCard = device == AM_Global::Card1 || device == AM_Global::Card2;
    return !onCard || isOwnSuiteHome(suiteId, home);
}

} // namespace

int J2ME_PLIX_Registry::parseRegistry()
{
    return readRegistryFile(registryPathIn(J2ME_PLIX_GetSuiteHome(suiteId)), *this);
}

void J2ME_PLIX_Registry::setConnectionProfile(const QString& profile)
{
    change(connectionProfile, profile, modified);
}

void J2ME_PLIX_Registry::setPreferConnectionProfile(const QString& profile)
{
    change(preferConnectionProfile, profile, modified);
}

void J2ME_PLIX_Registry::setProtectMode(bool on)
{
    change(protectMode, on, modified);
}

int J2ME_PLIX_Registry::updateRegistry()
{
    if (!modified)
        return 1;
    // A move or removal of the suite by another program comes wholly before or after the save, so
    // that the save reaches the suite that remains, or fails.
    const SettingsLock lock(suiteId);
    if (!lock.isHeld())
        return 0;
    const QString home = J2ME_PLIX_GetSuiteHome(suiteId);
    return mayWriteTo(suiteId, home) && writeRegistrySettings(home, *this) ? 1 : 0;
}

QString J2ME_PLIX_GetMatchingLine(const QString& text, const char* pattern)
{
    const QByteArray framedKey(pattern);
    if (!framedKey.startsWith('^') || !framedKey.endsWith(':'))
        return {};
    return QString::fromUtf8(registryValue(text.toUtf8(), framedKey.sliced(1).chopped(1)));
}

int J2ME_PLIX_GetDeleteNotify(int suiteId, QString& url)
{
    return getValue(suiteId, &J2ME_PLIX_Registry::deleteNotify, url);
}

int J2ME_PLIX_GetAutoLaunchMode(int suiteId, bool& on)
{
    return getValue(suiteId, &J2ME_PLIX_Registry::autoLaunch, on);
}

int J2ME_PLIX_GetProtectMode(int suiteId, bool& on)
{
    return getValue(suiteId, &J2ME_PLIX_Registry::protectMode, on);
}

int J2ME_PLIX_GetConnectionProfileFromReg(int suiteId, QString& profile)
{
    return getValue(suiteId, &J2ME_PLIX_Registry::connectionProfile, profile);
}

int J2ME_PLIX_GetPreferConnectionProfileFromReg(int suiteId, QString& profile)
{
    return getValue(suiteId, &J2ME_PLIX_Registry::preferConnectionProfile, profile);
}

int J2ME_PLIX_GetSecurityInfo(int suiteId, int& trusted, QString& signer, QString& jarUrl)
{
    J2ME_PLIX_Registry model(suiteId);
    const int status = loadExistingRegistry(model);
    const bool loaded = status == Status::Ok;
    trusted = loaded && model.isTrusted == "1" ? 1 : 0;
    signer = trusted ? model.signerName : QString();
    jarUrl = loaded ? model.jarUrl : QString();
    return status;
}

int J2ME_PLIX_GetJadConnectionProfileFromReg(int suiteId, QString& profile)
{
    return getValue(suiteId, &J2ME_PLIX_Registry::dataNetwork, profile);
}

int J2ME_PLIX_GetMidletJadUrl(int suiteId, QString& url)
{
    const int status = getValue(suiteId, &J2ME_PLIX_Registry::midletUrl, url);
    return status == Status::Ok && url.isEmpty() ? Status::NotFound : status;
}

int J2ME_PLIX_GetDeleteConfirm(int suiteId, QString& text)
{
    return getValue(suiteId, &J2ME_PLIX_Registry::deleteConfirm, text, loadInstalledRegistry);
}

int J2ME_PLIX_SetPreferConnectionProfileFromReg(int suiteId, const QString& profile)
{
    J2ME_PLIX_Registry model(suiteId);
    if (const int status = loadExistingRegistry(model); status != Status::Ok)
        return status;
    model.setPreferConnectionProfile(profile);
    return ioStatus(model.updateRegistry() != 0);
}
