/*
 * Takes a suite from its descriptor and manifest to a domain and a set of permission levels. In
 * verify(), authenticate() tells signed suites from unsigned ones and compares the two property
 * sets, initiate() prepares the signature, the requests and the certificate chains, and
 * verifyCertificate() finds the domain and the signer. With these, verifySignature() checks the
 * JAR and grantPermission() weighs the requests against the domain. The steps pass their results
 * on in members, so their order matters, and the first failure ends the run.
 */
#include "security/suite.h"

#include "package/suite_properties.h"
#include "security/cert_path.h"
#include "security/certificate.h"
#include "security/domain.h"
#include "security/domain_manager.h"
#include "security/permission_tables.h"
#include "security/signature.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <optional>
#include <tuple>
#include <vector>

using namespace plix;

namespace {

using Properties = J2ME_PLIX_SuiteProperties;
using Permission = J2ME_SEC_Permission;

/// The signature covers only the JAR, so the descriptor may not contradict the manifest in these.
constexpr QString Properties::*kSharedTexts[] = {
    &Properties::permissions,   &Properties::permissionsOpt, &Properties::profile,
    &Properties::configuration, &Properties::description,    &Properties::icon,
    &Properties::infoUrl,       &Properties::installNotify,  &Properties::deleteNotify,
    &Properties::deleteConfirm,
};

/// A value that only one side has is no contradiction.
template <typename Value>
bool agree(const Value& one, const Value& other)
{
    // Absent means equal to a default-built value; for a QString, null and empty text both count.
    return one == Value() || other == Value() || one == other;
}

bool textsAgree(const Properties& jad, const Properties& manifest)
{
    return std::ranges::all_of(kSharedTexts,
                               [&](auto text) { return agree(jad.*text, manifest.*text); });
}

bool midletsAgree(const Properties& jad, const Properties& manifest)
{
    const auto fields = [](const J2ME_PLIX_MidletInfo& midlet) {
        return std::tie(midlet.name, midlet.icon, midlet.className);
    };
    // The lists are compared in order up to the end of the shorter one, so a descriptor with two
    // MIDlets agrees with a manifest that has the same two and a third. A difference before that
    // leaves both iterators short of their ends.
    const auto stop = std::ranges::mismatch(jad.midlets, manifest.midlets, {}, fields, fields);
    return stop.in1 == jad.midlets.end() || stop.in2 == manifest.midlets.end();
}

bool otherAttributesAgree(const Properties& jad, const Properties& manifest)
{
    for (const auto& [key, value] : jad.attributes.asKeyValueRange()) {
        // A key that the manifest lacks falls back to the descriptor's own value and so passes.
        // Keys that only the manifest has are not visited.
        if (manifest.attributes.value(key, value) != value)
            return false;
    }
    return true;
}

struct CertificateEntry {
    int pathNo;
    int certNo;
    QByteArray base64;
};

/// Reads "<chain>-<position>: <value>", where both numbers count from 1.
std::optional<CertificateEntry> parseCertificateEntry(const QString& entry)
{
    static const QRegularExpression head(R"(^([0-9]+)-([0-9]+): *)");
    const QRegularExpressionMatch match = head.match(entry);
    // Without a match, or for a number too large for an int, toInt() gives 0, which the test below
    // rejects. "2-1: abc" becomes pathNo 1, certNo 0 and the text "abc".
    const int chain = match.capturedView(1).toInt();
    const int position = match.capturedView(2).toInt();
    if (chain < 1 || position < 1)
        return std::nullopt;
    return CertificateEntry{chain - 1, position - 1, entry.sliced(match.capturedEnd()).toUtf8()};
}

void copyName(QByteArrayView name, char* out)
{
    // One byte is kept for the closing zero, so a longer name is cut to 255 bytes.
    const qsizetype length = std::min<qsizetype>(name.size(), J2ME_SEC_Suite::kNameSize - 1);
    *std::copy_n(name.begin(), length, out) = '\0';
}

} // namespace

J2ME_SEC_Suite::J2ME_SEC_Suite(const Properties* jad, const Properties* manifest,
                               const char* jarPath)
    : jad(jad), manifest(manifest), jarPath(jarPath)
{}

// Defined here because the header only forward-declares most of the types that the unique_ptr
// members must delete.
J2ME_SEC_Suite::~J2ME_SEC_Suite() = default;

int J2ME_SEC_Suite::verify(int force)
{
    // The levels are set up front because a forced suite returns before grantPermission() or
    // setUntrusted() could set them.
    if (force) {
        forced = 1;
        permission = std::make_unique<Permission>();
        permission->granted.fill(Permission::ALLOW);
        permission->current = permission->defaults = permission->granted;
    }
    if (const int result = authenticate(); result != Ok)
        return result;
    // Up to here `trusted` says only that a signature is present. A forced suite without one is
    // finished at this point, with no chain to look for.
    if (!trusted) {
        trusted = forced;
        return forced ? Ok : setUntrusted();
    }

    if (const int result = initiate(); result != Ok)
        return result;
    if (const int result = verifyCertificate(force); result != Ok || forced)
        return result;
    if (const int result = verifySignature(); result != Ok)
        return result;
    return grantPermission();
}

int J2ME_SEC_Suite::verifyJAD()
{
    if (!jad)
        return MissingInput;
    return genPermSelector(jad->permissions.toUtf8(), jad->permissionsOpt.toUtf8());
}

int J2ME_SEC_Suite::authenticate()
{
    if (!manifest || !jarPath)
        return MissingInput;
    trusted = jad && !jad->jarRsaSha1.isEmpty();
    if (!trusted)
        return Ok;
    return jad->certificates.isEmpty() ? NoCertificate : checkSuiteAttr();
}

int J2ME_SEC_Suite::checkSuiteAttr() const
{
    const bool consistent = textsAgree(*jad, *manifest) &&
                            agree(jad->dataSize, manifest->dataSize) &&
                            midletsAgree(*jad, *manifest) && otherAttributesAgree(*jad, *manifest);
    return consistent ? Ok : AttributeMismatch;
}

int J2ME_SEC_Suite::initiate()
{
    const QByteArray base64 = jad->jarRsaSha1.toUtf8();
    signature = std::make_unique<J2ME_SEC_Signature>(
        base64.constData(), static_cast<int>(base64.size()), J2ME_SEC_Base64String::CIPHER,
        J2ME_SEC_Signature::kRsaWithSha1);

    const auto listed = [this](QString Properties::*list) {
        // The manifest's list wins, and the descriptor's fills in where it is empty. The choice is
        // made separately for the required and the optional list; where both sides have one,
        // checkSuiteAttr() has already found them equal.
        return ((manifest->*list).isEmpty() ? jad->*list : manifest->*list).toUtf8();
    };
    const int result =
        genPermSelector(listed(&Properties::permissions), listed(&Properties::permissionsOpt));
    return result == Ok ? genCertPath() : result;
}

int J2ME_SEC_Suite::genPermSelector(const char* required, const char* optional)
{
    requested.fill(Permission::NotRequested);
    if (checkPermName(required, Permission::Required) != 0)
        return PermissionDenied;
    // The count of unknown names is ignored here, so an unknown optional permission does not stop
    // the suite.
    checkPermName(optional, Permission::Optional);
    return Ok;
}

/// Marks the permissions of a comma list as requested and returns the number of unknown names.
int J2ME_SEC_Suite::checkPermName(const char* list, int kind)
{
    QByteArray names(list);
    names.removeIf([](char character) { return character == ' ' || character == '\t'; });

    int unknown = 0;
    // Empty pieces, as from a trailing comma or an empty list, do not count as unknown. The list
    // "javax.microedition.io.PushRegistry, foo," marks index 10 and gives 1.
    for (const QByteArray& name : names.split(',')) {
        if (const auto index = permissionIndexOf(name.constData()))
            requested[*index] = static_cast<char>(kind);
        else if (!name.isEmpty())
            ++unknown;
    }
    return unknown;
}

int J2ME_SEC_Suite::genCertPath()
{
    std::vector<CertificateEntry> entries;
    for (const QString& text : jad->certificates) {
        const auto entry = parseCertificateEntry(text);
        // The first malformed entry ends the reading; those before it are kept.
        if (!entry)
            break;
        entries.push_back(*entry);
    }
    // In this order each one goes to the front of its list, however many a descriptor holds.
    std::ranges::stable_sort(entries, {}, [](const CertificateEntry& entry) {
        // Entries 1-1, 1-2 and 2-1 come out as 2-1, 1-1, 1-2: the last chain first, but positions
        // rising within each chain.
        return std::tuple(-entry.pathNo, entry.certNo);
    });

    certPath = std::make_unique<J2ME_SEC_CertPath>(0);
    for (const auto& [pathNo, certNo, base64] : entries) {
        certPath->addCert({base64.constData(), static_cast<int>(base64.size()),
                           J2ME_SEC_Base64String::CIPHER, pathNo, certNo});
    }
    return Ok;
}

int J2ME_SEC_Suite::verifyCertificate(int force)
{
    manager = std::make_unique<J2ME_SEC_DomainManager>();
    if (manager->initiate() != J2ME_SEC_DomainManager::Ok)
        return NoPolicy;

    // On Ok, `domain` and `signer` are filled in, and the later steps dereference them without
    // another test.
    switch (certPath->getTrustedCert(manager->list.get(), domain, signer, force)) {
    case J2ME_SEC_CertPath::Ok:
        return Ok;
    case J2ME_SEC_CertPath::OutsideValidity:
        return OutsideValidity;
    default:
        return NoTrustedChain;
    }
}

int J2ME_SEC_Suite::verifySignature()
{
    // The signature keeps its own copy, so getSignerName() can release this signer later.
    signature->setCert(*signer);
    // Each kind of failure, an unreadable JAR included, is reported as BadSignature.
    return signature->verify(jarPath) == J2ME_SEC_Signature::Ok ? Ok : BadSignature;
}

int J2ME_SEC_Suite::grantPermission()
{
    permission = std::make_unique<Permission>(*domain->permission, requested.data());
    return permission->status == Permission::Ok ? Ok : PermissionDenied;
}

int J2ME_SEC_Suite::setUntrusted()
{
    permission = std::make_unique<Permission>(DomainType::Untrusted);
    // Here `granted` takes whole masks instead of single levels. Indexes 0 and 1 belong to no
    // group and get 0.
    for (int index = 0; index < Permission::numPermission; ++index)
        permission->granted[index] = ruleForPermission(DomainType::Untrusted, index).mask;
    return Ok;
}

int J2ME_SEC_Suite::getDomainName(char* out) const
{
    // Applies when no chain has led to a domain, as for an unsigned suite.
    const int withoutChain = forced ? DomainType::Manufacturer : DomainType::Untrusted;
    copyName(J2ME_SEC_DomainManager::domainNames[domain ? domain->getType() : withoutChain], out);
    return Ok;
}

int J2ME_SEC_Suite::getDomainCA(char* out) const
{
    copyName(domain && domain->caName ? domain->caName->view() : QByteArrayView(), out);
    return Ok;
}

int J2ME_SEC_Suite::getSignerName(char* out)
{
    const int result = getCertInfo(out);
    signer.reset();
    return result;
}

int J2ME_SEC_Suite::getCertInfo(char* out) const
{
    copyName(signer ? signer->subjectText() : QByteArray(), out);
    return Ok;
}

int J2ME_SEC_Suite::getValidDate(unsigned long* notBefore, unsigned long* notAfter) const
{
    J2ME_SEC_DomainRootCert* root = domain ? domain->rootCert.get() : nullptr;
    // The dates are asked for only once the root has proved valid now; without a domain, or with
    // an expired root, the result is NoDates.
    const bool known = root && root->isValid(/*ignoreDates=*/0) == J2ME_SEC_Certificate::Ok &&
                       root->getValidDate(notBefore, notAfter) == J2ME_SEC_Certificate::Ok;
    return known ? Ok : NoDates;
}

int J2ME_SEC_Suite::getPerm(char* out) const
{
    // Until verify() has set levels, `permission` is null and the answer is PermissionDenied.
    return permission ? permission->getPerm(out) : PermissionDenied;
}

int J2ME_SEC_Suite::getDefault(char* out) const
{
    return permission ? permission->getDefault(out) : PermissionDenied;
}
