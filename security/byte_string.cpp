#include "security/byte_string.h"

#include <algorithm>
#include <climits>
#include <new>

namespace {

constexpr int kOk = 0;
constexpr int kFailed = -1;

/// `size` zero bytes and a closing one; null when `size` is not positive or memory runs out.
std::unique_ptr<char[]> allocate(qint64 size)
{
    if (size < 1 || size >= INT_MAX)
        return nullptr;
    return std::unique_ptr<char[]>(new (std::nothrow) char[static_cast<size_t>(size) + 1]());
}

} // namespace

J2ME_SEC_String::J2ME_SEC_String(const char* bytes, int len)
{
    append(bytes, len);
}

J2ME_SEC_String::J2ME_SEC_String(QByteArrayView bytes)
{
    assign(bytes);
}

J2ME_SEC_String::J2ME_SEC_String(const J2ME_SEC_String& other) : J2ME_SEC_String(other.view()) {}

J2ME_SEC_String& J2ME_SEC_String::operator=(const J2ME_SEC_String& other)
{
    if (this != &other)
        assign(other.view());
    return *this;
}

int J2ME_SEC_String::assign(QByteArrayView head, QByteArrayView tail)
{
    const qint64 size = qint64{head.size()} + tail.size();
    std::unique_ptr<char[]> bytes = allocate(size);
    if (bytes)
        std::ranges::copy(tail, std::ranges::copy(head, bytes.get()).out);
    data = std::move(bytes);
    length = data ? static_cast<int>(size) : 0;
    return length == size ? kOk : kFailed;
}

int J2ME_SEC_String::memalloc()
{
    data = allocate(length);
    if (data || length == 0)
        return kOk;
    length = 0;
    return kFailed;
}

int J2ME_SEC_String::resize(int n)
{
    if (n < 1)
        return kOk;
    length = n;
    return memalloc();
}

int J2ME_SEC_String::erase(int pos, int n)
{
    if (pos < 0 || pos >= length || n < 0 || n > length - pos)
        return kFailed;
    return n == 0 ? kOk : assign(view().first(pos), view().sliced(pos + n));
}

int J2ME_SEC_String::append(const char* bytes, int n)
{
    return !bytes || n < 1 ? kOk : assign(view(), {bytes, n});
}

J2ME_SEC_String& J2ME_SEC_String::operator+=(const J2ME_SEC_String& other)
{
    append(other.data.get(), other.length);
    return *this;
}

J2ME_SEC_String& J2ME_SEC_String::operator+=(char byte)
{
    append(&byte, 1);
    return *this;
}

bool J2ME_SEC_String::operator==(const J2ME_SEC_String& other) const
{
    return view() == other.view();
}

char* J2ME_SEC_String::operator[](int i)
{
    return i >= 0 && i < length ? &data[i] : data.get();
}

int J2ME_SEC_String::getln(std::unique_ptr<J2ME_SEC_String>& line)
{
    if (end())
        return kOk;
    const QByteArrayView rest = view().sliced(cursor);
    const int lineLength = static_cast<int>(std::ranges::find(rest, CR) - rest.begin());
    cursor = std::min(cursor + lineLength + 1, length);
    line = std::make_unique<J2ME_SEC_String>(rest.first(lineLength));
    return kOk;
}

int J2ME_SEC_String::seek(int pos)
{
    if (pos < 0 || pos > length)
        return kFailed;
    cursor = pos;
    return kOk;
}

int J2ME_SEC_String::end() const
{
    return cursor >= length;
}
