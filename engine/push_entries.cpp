#include "engine/push_entries.h"

#include "engine/push_client.h"
#include "engine/push_request.h"
#include "engine/suite_layout.h"
#include "package/byte_text.h"
#include "package/status.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <tuple>

namespace plix {

namespace {

using Permission = J2ME_SEC_Permission;

constexpr int kMaxPort = 65535;

/// The phone's own services listen on these.
constexpr int kReservedSmsPorts[] = {2805, 2923, 2948, 2949, 5502, 5503, 5508,  5511,
                                     5512, 9200, 9201, 9202, 9203, 9207, 49996, 49999};

struct Scheme {
    const char* name;
    int permission;
    std::span<const int> reservedPorts;
};

constexpr Scheme kSchemes[] = {
    {"datagram", Permission::kDatagramReceiver, {}},
    {"sms", Permission::kSmsConnector, kReservedSmsPorts},
};

using Pieces = std::array<QString, 3>;

/// The stripped pieces, if there are exactly three and none is blank.
std::optional<Pieces> threePieces(const QString& text, QChar separator)
{
    const QStringList split = text.split(separator);
    Pieces pieces;
    if (split.size() != std::ssize(pieces))
        return std::nullopt;
    std::ranges::transform(split, pieces.begin(), stripped);
    return std::ranges::any_of(pieces, &QString::isEmpty) ? std::nullopt : std::optional(pieces);
}

/// Only the server form "scheme://:port" can be pushed to.
int checkConnection(const Pieces& url, const Permission::Levels& granted)
{
    const auto& [name, slashes, portText] = url;
    const int port = parseInt(portText).value_or(-1);
    const Scheme* const scheme = std::ranges::find(kSchemes, name.toLower(), &Scheme::name);
    if (slashes != "//" || port < 0 || port > kMaxPort || scheme == std::end(kSchemes))
        return Status::PushRegistrationFailure;
    if (granted[scheme->permission] == Permission::NEVER)
        return Status::AuthorizationFailure;
    if (std::ranges::count(scheme->reservedPorts, port) > 0)
        return Status::PushRegistrationFailure;
    return Status::Ok;
}

int checkEntry(const QString& entry, const QList<J2ME_PLIX_MidletInfo>& midlets,
               const Permission::Levels& granted, PushEntries& entries)
{
    const std::optional<Pieces> parts = threePieces(entry, ',');
    if (!parts)
        return Status::PushRegistrationFailure;

    const auto& [connection, midletClass, filter] = *parts;
    const std::optional<Pieces> url = threePieces(connection, ':');
    if (!url || std::ranges::count(midlets, midletClass, &J2ME_PLIX_MidletInfo::className) == 0)
        return Status::PushRegistrationFailure;
    if (const int status = checkConnection(*url, granted); status != Status::Ok)
        return status;

    const QString normalUrl = QStringList(url->begin(), url->end()).join(':');
    entries.append(bytesOf(midletClass + '\n' + normalUrl + '\n' + filter));
    return Status::Ok;
}

} // namespace

int checkPushEntries(const J2ME_PLIX_SuiteProperties* descriptor, const Permission::Levels& granted,
                     PushEntries& entries)
{
    if (!descriptor || descriptor->pushes.isEmpty())
        return Status::Ok;
    if (granted[Permission::kPushRegistry] == Permission::NEVER)
        return Status::AuthorizationFailure;

    for (const QString& entry : descriptor->pushes) {
        if (const int status = checkEntry(entry, descriptor->midlets, granted, entries);
            status != Status::Ok)
            return status;
    }
    return Status::Ok;
}

int registerPushEntries(int suiteId, const PushEntries& entries)
{
    const bool registered = std::ranges::all_of(
        entries, [&](const QByteArray& entry) { return requestPushRegistration(suiteId, entry); });
    return registered ? Status::Ok : Status::PushRegistrationFailure;
}

void restorePushEntries(int suiteId)
{
    J2ME_PLIX_SuiteProperties descriptor;
    if (const auto files = registeredFilesOf(suiteId); files && QFileInfo(files->jad).isFile())
        descriptor.parseFile(files->jad);

    // The permissions were settled when the suite was installed.
    Permission::Levels granted;
    granted.fill(Permission::ALLOW);

    const PushExchanges exchanges;
    unRegPush(suiteId);
    if (PushEntries entries; checkPushEntries(&descriptor, granted, entries) == Status::Ok) {
        for (const QByteArray& entry : entries)
            std::ignore = requestPushRegistration(suiteId, entry);
    }
}

} // namespace plix
