#pragma once

#include "package/export.h"

#include <QByteArrayView>

#include <memory>
#include <string_view>

/// The bytes that the security classes pass around, with a cursor for reading them line by line.
/// Operations that answer an `int` give 0, or -1 for a bad position or a lack of memory.
class PLIX_EXPORT J2ME_SEC_String {
public:
    /// What ends a line: a line feed, despite the name.
    static constexpr char CR = '\n';

    J2ME_SEC_String() = default;
    /// Copies `len` bytes; fewer than one give the empty string.
    J2ME_SEC_String(const char* bytes, int len);
    explicit J2ME_SEC_String(QByteArrayView bytes);
    /// Copies the bytes; the cursor starts at 0.
    J2ME_SEC_String(const J2ME_SEC_String& other);
    /// Copies the bytes; the cursor stays.
    J2ME_SEC_String& operator=(const J2ME_SEC_String& other);

    [[nodiscard]] QByteArrayView view() const { return {data.get(), length}; }
    [[nodiscard]] std::string_view text() const { return {data.get(), data.get() + length}; }

    /// Replaces the content by `length` fresh bytes. A failure leaves the string empty.
    int memalloc();
    /// Replaces the content by `n` fresh bytes; does nothing when `n` is less than 1.
    int resize(int n);
    int erase(int pos, int n);
    int append(const char* bytes, int n);

    J2ME_SEC_String& operator+=(const J2ME_SEC_String& other);
    J2ME_SEC_String& operator+=(char byte);
    bool operator==(const J2ME_SEC_String& other) const;
    /// Points to byte `i`, or to byte 0 when there is no such byte.
    char* operator[](int i);

    /// Reads up to the next line feed, which is dropped. At the end `line` stays as it is.
    int getln(std::unique_ptr<J2ME_SEC_String>& line);
    int seek(int pos);
    /// 1 when nothing is left to read.
    [[nodiscard]] int end() const;

    std::unique_ptr<char[]> data; ///< `length` bytes and a closing zero; null when empty
    int length = 0;
    int cursor = 0;

protected:
    /// Replaces the content by `head` followed by `tail`, either of which may lie inside it.
    int assign(QByteArrayView head, QByteArrayView tail = {});
};
