#pragma once

#include "platform/base/export.h"

#include <QByteArrayView>

// Walking DER (ITU-T X.690). An element is known by its offset in a buffer, and no call reads
// outside that buffer.

/// What every call of this library answers.
enum SSLResult {
    SSL_Ok = 0,
    SSL_Truncated = 1010, ///< an element runs past the end of what holds it
    SSL_EndOfList = 1020,
    SSL_Malformed = 1030,
    SSL_Unsupported = 1040, ///< an algorithm, key size or critical extension
    SSL_BadSignature = 1050,
    SSL_Failed = 1060, ///< the cryptographic provider gave up
};

/// First bytes of elements.
enum cert_DERTag {
    DER_Boolean = 0x01,
    DER_Integer = 0x02,
    DER_BitString = 0x03,
    DER_OctetString = 0x04,
    DER_ObjectIdentifier = 0x06,
    DER_Sequence = 0x30,
};

/// An element's tag and the place of its content.
struct cert_DERInfo {
    int tag = 0;
    qsizetype offset = 0;
    qsizetype length = 0;

    [[nodiscard]] qsizetype end() const { return offset + length; }
    [[nodiscard]] QByteArrayView contentIn(QByteArrayView der) const
    {
        return der.sliced(offset, length);
    }
};

/// A place in the list of elements inside a constructed element.
struct cert_DERIterator {
    QByteArrayView der; ///< the buffer, cut off where the list ends
    qsizetype offset = 0;
};

/// Describes the element at `offset`. On success its content lies wholly inside `der`.
UQX_EXPORT int cert_DERGetInfo(QByteArrayView der, qsizetype offset, cert_DERInfo* info);

/// Goes to the first element inside `list`; SSL_EndOfList when there is none.
UQX_EXPORT int cert_DERStartIteration(QByteArrayView der, const cert_DERInfo& list,
                                      cert_DERIterator* iterator);

/// Goes to the next element; SSL_EndOfList after the last one.
UQX_EXPORT int cert_DERIterate(cert_DERIterator* iterator);
