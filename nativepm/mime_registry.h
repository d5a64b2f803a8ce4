#pragma once

#include <QString>
#include <QUuid>

/// Which applications open which content. Each MIME type is a group: "AppList" holds the uuids of
/// its applications, and "AppID" the one that the application manager has picked.
namespace plix {

/// Lists the application last for each of the ";"-separated types. False when the write fails.
[[nodiscard]] bool addToMimeRegistry(const QUuid& application, const QString& mimeTypes);

/// Takes the application's first entry, with one separator, off every list that names it, and
/// leaves the rest of the list as it stands. Where it was the one picked, the first of the others
/// takes over; a type without any application is dropped. False when the write fails.
bool removeFromMimeRegistry(const QUuid& application);

/// Whether any list names the application; also true when the registry cannot be read.
bool isInMimeRegistry(const QUuid& application);

} // namespace plix
