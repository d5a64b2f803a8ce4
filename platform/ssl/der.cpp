#include "platform/ssl/der.h"

#include "platform/ssl/support.h"

#include <openssl/asn1.h>

namespace {

// Flags in the result of ASN1_get_object().
constexpr int kHeaderError = 0x80;
constexpr int kIndefiniteLength = 0x01;

int resultAt(const cert_DERIterator& iterator)
{
    return iterator.offset < iterator.der.size() ? SSL_Ok : SSL_EndOfList;
}

} // namespace

int cert_DERGetInfo(QByteArrayView der, qsizetype offset, cert_DERInfo* info)
{
    if (offset < 0 || offset >= der.size())
        return SSL_Truncated;

    const uqx::ErrorScope errors;
    const unsigned char* const bytes = uqx::unsignedBytes(der);
    const unsigned char* content = bytes + offset;
    long length = 0;
    int tagNumber = 0;
    int tagClass = 0;
    const int flags = ASN1_get_object(&content, &length, &tagNumber, &tagClass,
                                      static_cast<long>(der.size() - offset));
    if (flags & kHeaderError)
        return SSL_Truncated;
    if (flags & kIndefiniteLength)
        return SSL_Malformed;
    *info = {bytes[offset], content - bytes, length};
    return SSL_Ok;
}

int cert_DERStartIteration(QByteArrayView der, const cert_DERInfo& list, cert_DERIterator* iterator)
{
    if (list.end() > der.size())
        return SSL_Truncated;
    *iterator = {der.first(list.end()), list.offset};
    return resultAt(*iterator);
}

int cert_DERIterate(cert_DERIterator* iterator)
{
    cert_DERInfo current;
    if (const int result = cert_DERGetInfo(iterator->der, iterator->offset, &current))
        return result;
    iterator->offset = current.end();
    return resultAt(*iterator);
}

std::vector<uqx::Element> uqx::elementsInside(QByteArrayView der, qsizetype offset)
{
    cert_DERInfo list;
    if (cert_DERGetInfo(der, offset, &list) != SSL_Ok)
        return {};

    std::vector<Element> elements;
    for (qsizetype next = list.offset; next < list.end(); next = elements.back().end()) {
        elements.emplace_back().start = next;
        if (cert_DERGetInfo(der.first(list.end()), next, &elements.back()) != SSL_Ok)
            return {};
    }
    return elements;
}
