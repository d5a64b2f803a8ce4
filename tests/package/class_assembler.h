#pragma once

#include <QByteArray>

namespace plix::test {

/// A class file in a small notation, well-formed as it stands:
///
///     00ff        these bytes
///     'text'      the index of a new Utf8 constant
///     @'name'     the index of a new Class constant
///     [a | b]     a table: its two-byte count, then the rows
///     {a}         a four-byte length, then a
struct ClassSource {
    QByteArray header = "cafebabe 0003 002d";
    /// The first slots of the constant pool, from index 1, with "|" between them.
    QByteArray pool = {};
    QByteArray flags = "0021";
    QByteArray name = "@'A'";
    QByteArray super = "@'java/lang/Object'";
    // The rows of the four tables.
    QByteArray interfaces = {};
    QByteArray fields = {};
    QByteArray methods = {};
    QByteArray attributes = {};

    [[nodiscard]] QByteArray assemble() const;
};

} // namespace plix::test
