#pragma once

#include <QByteArray>
#include <QString>

/// Info strings (see info_string.h) in memory.
namespace plix {

/// A count as the record files store it: 32 bits, little-endian.
QByteArray infoCount(qint32 count);

/// The record of one string.
QByteArray infoRecord(const QString& text);

/// Takes one record off the front of `bytes`. One that claims more than is there gives the empty
/// text and uses up the rest.
QString takeInfoString(QByteArrayView& bytes);

} // namespace plix
