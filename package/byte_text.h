#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

/// Three forms of text meet in this library, and every conversion between them is here.
///
///  - *Decoded text* is an ordinary QString. Paths and everything shown to the user have this form.
///  - *Byte text* is a QString that holds UTF-8 bytes, one per character. Descriptor attributes and
///    most values read from the index and from registry.txt have this form.
///  - *File-system bytes* are the UTF-8 encoding of a path, whatever the locale says.
namespace plix {

/// Bytes to byte text, and back.
QString byteText(QByteArrayView bytes);
QByteArray bytesOf(const QString& byteText);

/// Byte text to decoded text, and back.
QString decodeByteText(const QString& byteText);
QString encodeByteText(const QString& decodedText);

/// A path to its file-system bytes, and back.
QByteArray fileSystemBytes(const QString& path);
QString pathFromBytes(QByteArrayView bytes);

/// The text without ASCII white space at either end. Use this, not QString::trimmed(), which takes
/// the bytes 0x85 and 0xA0 of a byte text for white space and so cuts characters in half.
QString stripped(const QString& text);

/// The whole text as a decimal `int`: an optional sign and digits, ASCII white space around them.
std::optional<int> parseInt(const QString& text);

} // namespace plix
