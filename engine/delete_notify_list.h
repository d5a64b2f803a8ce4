#pragma once

#include <QList>
#include <QString>

/// The MIDlet-Delete-Notify URLs of removed suites, as byte texts, oldest first, each kept to one
/// line of printable text. They wait on the phone until the next install hands them to a caller
/// that can post them.
namespace plix {

/// False when the list cannot be written. One that cannot even be opened is passed over.
[[nodiscard]] bool queueDeleteNotification(const QString& url);

/// Every line of the list; none when it is missing or unreadable.
QList<QString> queuedDeleteNotifications();

[[nodiscard]] bool clearDeleteNotifications();

} // namespace plix
