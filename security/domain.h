#pragma once

#include "package/export.h"
#include "security/byte_string.h"
#include "security/certificate.h"
#include "security/domain_type.h"
#include "security/permission.h"

#include <cstdio>
#include <memory>

/// One protection domain, and the head of a list of them. It reads the records of both policy
/// files and writes those of the internal one:
///
///     device policy                    internal policy
///
///     domain: <any text>               domain: <CA name>
///     type: <0 to 4>                   <type>
///     <ignored lines>                  <certStatus>
///     rootcert: <Base64 of DER>        <Base64 of 50 granted and 50 starting levels>
///                                      <Base64 of the root's DER; not when Untrusted>
///                                      <empty line>
class PLIX_EXPORT J2ME_SEC_Domain {
public:
    enum Result {
        Ok = 0,
        MalformedPolicy = -1, ///< the status after a bad record of the device policy
        ReadFailed = 1,
        Failed = 2, ///< a malformed record, or a file that cannot be opened or written
        UnknownType = 3,
        NoRoot = 4,
        NoName = 5,
    };

    enum Format { DevicePolicy = 0, InternalPolicy = 2 };

    /// The values of `certStatus`.
    enum RootStatus { RootNotExamined = 0, RootValid = 1, RootNotValid = 2 };

    static constexpr char domain[] = "domain: ";
    static constexpr char type[] = "type: ";
    static constexpr char rootcert[] = "rootcert: ";
    static constexpr char untrusted[] = "untrusted";

    /// A domain with the built-in permissions of its type. Takes over `root`, which may be null.
    J2ME_SEC_Domain(int type, J2ME_SEC_DomainRootCert* root);
    /// Reads a whole file of that Format: the first record into this object, the others into its
    /// list. A bad record ends the reading and gives this object its status.
    J2ME_SEC_Domain(const char* path, int mode);
    /// Reads one record of that Format.
    J2ME_SEC_Domain(J2ME_SEC_String& record, int mode);
    /// Copies the domain without its list.
    J2ME_SEC_Domain(const J2ME_SEC_Domain& other);
    J2ME_SEC_Domain& operator=(const J2ME_SEC_Domain&) = delete;
    ~J2ME_SEC_Domain();

    /// Derives `certStatus` and `caName` from the root. The Untrusted domain needs and keeps none.
    int initiate();

    /// The text from the next "domain: " line up to the one after it; empty when there is none.
    static int readDomain(FILE* file, std::unique_ptr<J2ME_SEC_String>& record);
    /// Takes a record of the device policy. NoRoot still leaves a usable domain.
    int parse(J2ME_SEC_String& record);
    /// Takes a record of the internal policy as it stands, unless it is short or out of range.
    int load(J2ME_SEC_String& record);
    /// Writes a record of the internal policy; nothing, with NoRoot, when the root is missing.
    int save(FILE* file) const;

    // The getters hand out copies, and leave `out` alone when there is nothing to copy.
    int getCA(std::unique_ptr<J2ME_SEC_String>& out) const;
    int getName(std::unique_ptr<J2ME_SEC_String>& out) const;
    int getRootCert(std::unique_ptr<J2ME_SEC_DomainRootCert>& out) const;
    int getPermission(std::unique_ptr<J2ME_SEC_Permission>& out) const;
    [[nodiscard]] int getType() const { return m_type; }
    [[nodiscard]] int getStatus() const { return certStatus; }

    int status = Ok;
    std::unique_ptr<J2ME_SEC_Domain> next;
    std::unique_ptr<J2ME_SEC_String> caName;
    std::unique_ptr<J2ME_SEC_DomainRootCert> rootCert;
    std::unique_ptr<J2ME_SEC_Permission> permission;
    int certStatus = RootNotExamined;

private:
    int readRecord(J2ME_SEC_String& record, int mode);
    int readRecords(FILE* file, int mode);

    int m_type = plix::DomainType::Untrusted;
};
