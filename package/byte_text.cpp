/*
 * Moves text between bytes and QString through Latin-1, which maps each byte to the character of
 * the same number, so byte text keeps bytes that are not valid UTF-8 too. UTF-8 comes in only
 * where text is decoded or encoded.
 */
#include "package/byte_text.h"

namespace plix {

namespace {

bool isAsciiSpace(QChar c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

} // namespace

QString byteText(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes);
}

QByteArray bytesOf(const QString& byteText)
{
    return byteText.toLatin1();
}

QString decodeByteText(const QString& byteText)
{
    return QString::fromUtf8(bytesOf(byteText));
}

QString encodeByteText(const QString& decodedText)
{
    // One decoded "é" becomes two characters here, 0xC3 and 0xA9.
    return byteText(decodedText.toUtf8());
}

QByteArray fileSystemBytes(const QString& path)
{
    return path.toUtf8();
}

QString pathFromBytes(QByteArrayView bytes)
{
    return QString::fromUtf8(bytes);
}

QString stripped(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isAsciiSpace(text[begin]))
        ++begin;
    // The first loop leaves begin == end for a text of nothing but white space, so this one stops
    // at once.
    while (begin < end && isAsciiSpace(text[end - 1]))
        --end;
    return end - begin == text.size() ? text : text.sliced(begin, end - begin);
}

std::optional<int> parseInt(const QString& text)
{
    const QString number = stripped(text);
    // toInt() would pass over the bytes 0x85 and 0xA0 as white space too.
    if (number != number.trimmed())
        return std::nullopt;
    bool ok = false;
    const int value = number.toInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace plix
