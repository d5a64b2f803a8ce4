#include "storage/info_record.h"

#include <QtEndian>

#include <algorithm>
#include <utility>

namespace plix {

namespace {

constexpr qint32 kEmptyCount = -1;
constexpr qsizetype kCountSize = sizeof(qint32);
constexpr qsizetype kUnitSize = sizeof(quint16);

} // namespace

QByteArray infoCount(qint32 count)
{
    QByteArray bytes(kCountSize, Qt::Uninitialized);
    qToLittleEndian(count, bytes.data());
    return bytes;
}

QByteArray infoRecord(const QString& text)
{
    if (text.isEmpty())
        return infoCount(kEmptyCount);
    QByteArray units(text.size() * kUnitSize, Qt::Uninitialized);
    qToLittleEndian<quint16>(text.constData(), text.size(), units.data());
    return infoCount(static_cast<qint32>(text.size())) + units;
}

QString takeInfoString(QByteArrayView& bytes)
{
    QByteArrayView rest = std::exchange(bytes, {});
    if (rest.size() < kCountSize)
        return {};
    const qint32 count = std::max(qFromLittleEndian<qint32>(rest.data()), 0);
    rest = rest.sliced(kCountSize);
    if (count > rest.size() / kUnitSize)
        return {};

    QString text(count, Qt::Uninitialized);
    qFromLittleEndian<quint16>(rest.data(), count, text.data());
    bytes = rest.sliced(count * kUnitSize);
    return text;
}

} // namespace plix
