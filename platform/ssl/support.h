#pragma once

#include "platform/ssl/der.h"

#include <openssl/err.h>
#include <openssl/x509.h>

#include <memory>
#include <vector>

// What the sources of this library share.
namespace uqx {

template <auto release>
struct Releaser {
    template <typename T>
    void operator()(T* object) const
    {
        release(object);
    }
};

/// Owns an OpenSSL object.
template <typename T, auto release>
using Owned = std::unique_ptr<T, Releaser<release>>;

/// Keeps the errors that bad input provokes out of the queue that the calling program sees.
class ErrorScope {
public:
    ErrorScope() { ERR_set_mark(); }
    ~ErrorScope() { ERR_pop_to_mark(); }
    Q_DISABLE_COPY_MOVE(ErrorScope)
};

inline const unsigned char* unsignedBytes(QByteArrayView bytes)
{
    return reinterpret_cast<const unsigned char*>(bytes.data());
}

/// Runs one of OpenSSL's decoders. Null unless it takes all the bytes.
template <auto release, typename T>
Owned<T, release> decodeWhole(T* (*decoder)(T**, const unsigned char**, long), QByteArrayView der)
{
    const ErrorScope errors;
    const unsigned char* position = unsignedBytes(der);
    Owned<T, release> object(decoder(nullptr, &position, static_cast<long>(der.size())));
    if (position != unsignedBytes(der) + der.size())
        object.reset();
    return object;
}

inline Owned<X509, X509_free> decodeCertificate(QByteArrayView der)
{
    return decodeWhole<X509_free>(d2i_X509, der);
}

/// An element together with the offset of its tag.
struct Element : cert_DERInfo {
    qsizetype start = 0;

    [[nodiscard]] QByteArrayView wholeIn(QByteArrayView der) const
    {
        return der.sliced(start, end() - start);
    }
};

/// The elements inside the one at `offset`; none when any of them is malformed.
std::vector<Element> elementsInside(QByteArrayView der, qsizetype offset);

} // namespace uqx
