#pragma once

#include "platform/base/export.h"

#include <QByteArray>

#include <cstdint>

// The certificates on the SIM card. The card is the phone's folder /sim: an entry is a file
// `<index>.<type>.der`, and `refresh-time` holds a decimal number.

enum TAPI_Result {
    TAPI_Ok = 0,
    TAPI_NotAvailable = 1,
};

/// Entries of any other type are not roots.
enum TAPI_SIM_CertificateType : unsigned char {
    TAPI_SIM_OperatorRoot = 0,
    TAPI_SIM_ThirdPartyRoot = 1,
};

extern "C" {

/// When the certificates last changed, as a 32-bit number that only grows.
UQX_EXPORT int TAPI_SIM_GetCertificateRefreshTime(unsigned long* time);

/// Without a card the count is 0.
UQX_EXPORT int TAPI_SIM_GetCertificateCount(unsigned char* count);

/// The entries of this store carry no object identifier, so `*oidLength` is 0.
UQX_EXPORT int TAPI_SIM_GetCertificateEntryInfo(unsigned char* entryType, unsigned short* oidLength,
                                                unsigned short* dataLength, unsigned char index);

/// The entry's object identifier; `oidLength` must be the one reported.
UQX_EXPORT int TAPI_SIM_GetCertificateOid(unsigned char* buffer, unsigned short oidLength,
                                          unsigned char index);

/// The entry's DER; `dataLength` must be the one reported.
UQX_EXPORT int TAPI_SIM_GetCertificateData(unsigned char* buffer, unsigned short dataLength,
                                           unsigned char index);
}

/// What the operator does to a card. False when the file cannot be written.
namespace uqx {

[[nodiscard]] UQX_EXPORT bool addSimCertificate(unsigned char entryType, const QByteArray& der);
[[nodiscard]] UQX_EXPORT bool setSimRefreshTime(std::uint32_t time);

} // namespace uqx
