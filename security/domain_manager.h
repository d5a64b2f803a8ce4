#pragma once

#include "package/export.h"
#include "security/domain.h"
#include "security/domain_type.h"
#include "security/permission.h"

#include <QString>

#include <memory>

/// The protection domains against which signed suites are authenticated: those of the SIM's roots,
/// then those of the device policy, `$J2ME_POLICY_DIR/.policy/_devdomain.txt`.
///
/// The list is kept in `$J2ME_SECURITY_DIR/.policy` as the internal policy, with a keyed digest
/// that guards it and the SIM's refresh time. The timestamp is the last file that a rebuild writes,
/// and without it the other two are not used.
class PLIX_EXPORT J2ME_SEC_DomainManager {
public:
    enum Result {
        Ok = 0,
        Failed = -1,
        BadFile = 1, ///< a digest that does not match, or a file that cannot be written
    };

    /// For each function group, the mask of allowed levels followed by the default level.
    using GroupTable = char[2 * J2ME_SEC_Permission::numPermGroup];
    static const GroupTable Manufacturer, Operator, ThirdParty, Untrusted;

    /// By domain type, each closed by a null pointer.
    static const char* const domains[plix::DomainType::Count + 1];
    static const char* const domainNames[plix::DomainType::Count + 1];

    /// The key of the digest: `$J2ME_DIGEST_KEY` as it was when the library was loaded, or a
    /// built-in text.
    static const char* const hmacKey;

    /// Fills `list`: from the internal policy, or, when that is missing or older than the SIM's
    /// certificates, by rebuilding it. BadFile means that the internal policy was tampered with,
    /// which lasts until the next rebuild. After Failed in a rebuild the next call rebuilds again.
    int initiate();

    /// Works out the four paths and makes the internal directory. All that follows needs them.
    int genPathname();

    /// 1 when there is no internal policy to read.
    [[nodiscard]] int isDeviceDomainChanged() const;
    /// 1 when there is no timestamp, or the SIM's certificates are newer.
    [[nodiscard]] int isCardDomainChanged() const;
    /// Ok when the stored digest is that of the internal policy, else BadFile.
    [[nodiscard]] int checkDomainRegHmac() const;

    /// Appends the SIM's roots to the list.
    int mapCardDomain();
    /// Appends the device policy's domains; Failed when it is missing or malformed.
    int mapDeviceDomain();

    /// Writes the list, without the domains that lack their root, and then the digest. With
    /// `append` 1 the records follow those in the file; any value but 0 and 1 is Failed.
    [[nodiscard]] int writeInternalPolicy(int append) const;
    [[nodiscard]] int writeHmacFile() const;
    /// Stores the SIM's refresh time, if it has one.
    int writeTimestamp() const;

    /// Always 0: nothing stays mapped between two checks.
    [[nodiscard]] int deviceDomainMapped() const { return 0; }
    [[nodiscard]] int cardDomainMapped() const { return 0; }

    std::unique_ptr<J2ME_SEC_Domain> list;
    QString devicePolicyPath;
    QString internalPolicyPath;
    QString digestPath;
    QString timestampPath;

private:
    int loadInternalPolicy();
    int rebuild();
    void appendDomains(std::unique_ptr<J2ME_SEC_Domain> head);
};
