/*
 * Holds the certificate, signature and policy classes to promises that must survive whatever the
 * input is. A certificate that counts as valid goes through exercise, and the domains of a policy
 * that loads go through requireRoundTrip. LLVMFuzzerInitialize runs before the first input and
 * points UQX_ROOT at a temporary directory.
 */
#include "fuzz/require.h"
#include "platform/base/unique_fd.h"
#include "platform/base/whole_file.h"
#include "security/cert_path.h"
#include "security/domain.h"
#include "security/signature.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

using plix::fuzz::require;

namespace {

/// The path of a file in memory that holds the bytes until the next call.
QByteArray fileWith(const QByteArray& bytes)
{
    static const uqx::UniqueFd file(::memfd_create("policy", 0));
    // Emptied first, or the tail of a longer earlier input would follow a shorter one.
    require(::ftruncate(file.get(), 0) == 0 &&
            ::pwrite(file.get(), bytes.data(), bytes.size(), 0) == bytes.size());
    return "/proc/self/fd/" + QByteArray::number(file.get());
}

/// Has the certificate play every role: root, link of a chain and signer.
void exercise(J2ME_SEC_DomainRootCert& certificate)
{
    require(!certificate.subjectText().contains('\n'));
    require(plix::DomainType::isKnown(certificate.getTargetDomain(plix::DomainType::Operator)));

    J2ME_SEC_CertPath path(0);
    path.addCert(certificate);
    std::unique_ptr<J2ME_SEC_Certificate> signer;
    // The same certificate is in the path and handed to verifyPath, so where that succeeds, the
    // root check must accept it as well.
    if (path.verifyPath(certificate, signer, /*ignoreDates=*/1) == J2ME_SEC_CertPath::Ok)
        require(J2ME_SEC_VerifyRootCert(&certificate) == 0);

    // A fixed pattern, not made with a key, so no certificate may confirm it as the signature of
    // the text.
    const QByteArray forged(128, '\x01');
    J2ME_SEC_Signature signature(forged, 128, J2ME_SEC_Base64String::PLAIN,
                                 J2ME_SEC_Signature::kRsaWithSha1);
    signature.setCert(certificate);
    require(signature.verify(J2ME_SEC_String("data")) != J2ME_SEC_Signature::Ok);
}

/// What a domain writes must load as the same domain.
void requireRoundTrip(const J2ME_SEC_Domain& domain)
{
    char* buffer = nullptr;
    std::size_t size = 0;
    FILE* stream = ::open_memstream(&buffer, &size);
    const int result = domain.save(stream);
    // Must come before the buffer is read: closing flushes the stream and settles `buffer` and
    // `size`.
    std::fclose(stream);
    J2ME_SEC_String record(buffer, static_cast<int>(size));
    std::free(buffer);
    // A domain without a root must not leave half a record behind, and there is nothing to load.
    if (result == J2ME_SEC_Domain::NoRoot)
        return require(size == 0);

    // The record is read as InternalPolicy, whichever of the two formats the domain came from.
    const J2ME_SEC_Domain loaded(record, J2ME_SEC_Domain::InternalPolicy);
    require(loaded.status == J2ME_SEC_Domain::Ok && loaded.getType() == domain.getType() &&
            *loaded.caName == *domain.caName &&
            loaded.permission->granted == domain.permission->granted);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Static, so that the directory outlives this call and is there for the inputs that follow.
    static const QTemporaryDir phone;
    qputenv("UQX_ROOT", phone.path().toUtf8());
    QDir(phone.path()).mkdir("dev");
    require(uqx::replaceFile(phone.filePath("dev/mtd1"), "HANDSET1") == uqx::Replaced::Yes);
    return 0;
}

// Each input is taken as a certificate, as both kinds of policy file and as permission lines.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    J2ME_SEC_DomainRootCert certificate(bytes, int(size), J2ME_SEC_Base64String::PLAIN);
    if (certificate.isValid(/*ignoreDates=*/1) == J2ME_SEC_Certificate::Ok)
        exercise(certificate);

    const QByteArray file = fileWith(bytes);
    for (const int format : {J2ME_SEC_Domain::DevicePolicy, J2ME_SEC_Domain::InternalPolicy}) {
        const J2ME_SEC_Domain list(file, format);
        if (list.status != J2ME_SEC_Domain::Ok)
            continue;
        // A loaded policy is a linked list that starts with `list` itself.
        for (const J2ME_SEC_Domain* domain = &list; domain; domain = domain->next.get())
            requireRoundTrip(*domain);
    }

    J2ME_SEC_String lines(bytes);
    const J2ME_SEC_Permission permission(lines, J2ME_SEC_Permission::PolicyLines);
    // Nothing has changed a setting yet, so this must hold even for lines that make no sense.
    require(permission.current == permission.defaults);
    return 0;
}
