/*
 * Turns the text notation of a ClassSource into the bytes of a class file. A recursive reader
 * consumes the text from the front, emits bytes and appends each quoted constant to the pool as it
 * meets it. The pool is therefore complete only after the body has been read.
 */
#include "tests/package/class_assembler.h"

#include <QList>

#include <algorithm>

namespace plix::test {

namespace {

QByteArray u2(qsizetype value)
{
    // Big-endian, keeping the low 16 bits: 300 gives 01 2c.
    return QByteArray(1, char(value >> 8)) + char(value);
}

class Assembler {
public:
    explicit Assembler(const QByteArray& pool)
    {
        // Reserves the numbered slots before reading them, so that constants quoted inside the
        // rows land behind. In "0c 'a' 0001" the row keeps index 1 and 'a' gets index 2.
        m_pool.resize(pool.isEmpty() ? 0 : pool.count('|') + 1);
        const QList<QByteArray> first = rowsOf(pool);
        std::ranges::copy(first, m_pool.begin());
    }

    QByteArray bytesOf(const QByteArray& source) { return rowsOf(source).join(); }
    [[nodiscard]] QByteArray pool() const { return u2(m_pool.size() + 1) + m_pool.join(); }

private:
    QList<QByteArray> rowsOf(const QByteArray& source)
    {
        m_rest = source + ']';
        return readRows();
    }

    QByteArray take(qsizetype count)
    {
        const QByteArray taken = m_rest.first(count);
        m_rest.remove(0, count);
        return taken;
    }

    QByteArray add(const QByteArray& constant)
    {
        m_pool << constant;
        return u2(m_pool.size());
    }

    QList<QByteArray> readRows()
    {
        QList<QByteArray> rows(1);
        for (char c = take(1)[0]; c != ']' && c != '}'; c = take(1)[0]) {
            if (c == '|')
                rows.emplace_back();
            else if (c != ' ')
                rows.last() += readItem(c);
        }
        // Makes [] a table of no rows, while "a |" still has two, the last one empty.
        return rows.size() == 1 && rows[0].isEmpty() ? QList<QByteArray>() : rows;
    }

    QByteArray readItem(char first)
    {
        switch (first) {
        case '\'': {
            const QByteArray text = take(m_rest.indexOf('\'') + 1).chopped(1);
            return add('\1' + u2(text.size()) + text);
        }
        case '@':
            return add('\7' + readItem(take(1)[0]));
        case '[': {
            const QList<QByteArray> rows = readRows();
            return u2(rows.size()) + rows.join();
        }
        case '{': {
            const QByteArray body = readRows().join();
            // u2() drops the higher bits, so the two calls split the length into halves.
            return u2(body.size() >> 16) + u2(body.size()) + body;
        }
        default:
            return QByteArray::fromHex(first + take(1));
        }
    }

    QList<QByteArray> m_pool;
    QByteArray m_rest;
};

} // namespace

QByteArray ClassSource::assemble() const
{
    Assembler assembler(pool);
    // Must run before pool(), since reading the body adds constants.
    const QByteArray body = assembler.bytesOf(flags + name + super + '[' + interfaces + "][" +
                                              fields + "][" + methods + "][" + attributes + ']');
    return QByteArray::fromHex(header) + assembler.pool() + body;
}

} // namespace plix::test
