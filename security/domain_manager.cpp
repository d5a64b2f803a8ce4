#include "security/domain_manager.h"

#include "package/byte_text.h"
#include "platform/base/beneath.h"
#include "platform/base/phone_path.h"
#include "platform/base/shared_folder.h"
#include "platform/sim/certificate_store.h"
#include "security/digest.h"
#include "storage/file_io.h"

#include <QByteArray>
#include <QScopeGuard>
#include <QtEndian>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>

using namespace plix;

namespace {

constexpr char kPolicyDirectory[] = "/.policy";
constexpr char kDevicePolicyName[] = "/_devdomain.txt";
constexpr char kInternalPolicyName[] = "/._policy.txt";
constexpr char kDigestName[] = "/._hmac.txt";
constexpr char kTimestampName[] = "/.timestamp";

constexpr int kMaxPathLength = 255;
constexpr mode_t kDirectoryMode = 0770;
constexpr mode_t kFileMode = 0660;

using RefreshTime = quint32;

/// Nothing when the variable is unset, or leaves no room for the longest file name.
std::optional<QString> policyDirectoryBelow(const char* variable)
{
    const QString base = uqx::environmentText(variable);
    const QString directory = base + kPolicyDirectory;
    if (base.isEmpty() || fileSystemBytes(directory + kDevicePolicyName).size() > kMaxPathLength)
        return std::nullopt;
    return directory;
}

/// How often the policy's folder is made anew while someone else keeps putting something there.
constexpr int kMakeAttempts = 4;

/// Whether the folder at `name` in `dir` may hold the policy in force: one of root's own that
/// nobody else may write. The security directory is open to everyone, who may make the name first.
bool isPolicyFolder(int dir, const char* name)
{
    const uqx::UniqueFd folder = uqx::openIn(dir, name, O_RDONLY | O_DIRECTORY);
    struct stat status {};
    return folder && ::fstat(folder.get(), &status) == 0 && uqx::isOwnFolder(status);
}

// Whatever the umask: the group can replace the files only if it may write to the directory.
bool makePolicyFolderIn(int dir, const char* name)
{
    if (::mkdirat(dir, name, kDirectoryMode) != 0)
        return false;
    const uqx::UniqueFd made = uqx::openIn(dir, name, O_RDONLY | O_DIRECTORY);
    struct stat status {};
    return made && ::fstat(made.get(), &status) == 0 &&
           ::fchmod(made.get(), kDirectoryMode | (status.st_mode & S_ISGID)) == 0;
}

/// Makes the policy's folder, or keeps the one there when it may hold the policy; anything else at
/// its name, a link or another user's folder, is removed first.
bool makePolicyDirectory(const QString& path)
{
    const std::optional<uqx::Parent> parent = uqx::openParent(path);
    if (!parent)
        return false;
    const int dir = parent->dir.get();
    const char* name = parent->name.constData();
    for (int attempt = 0; attempt < kMakeAttempts; ++attempt) {
        if (isPolicyFolder(dir, name))
            return true;
        if (!uqx::removeIn(dir, name))
            return false;
        if (makePolicyFolderIn(dir, name))
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

int writePolicyFile(const QString& path, QByteArrayView bytes)
{
    // The mode is given before the file takes its name, which the group may then point elsewhere.
    const bool written = uqx::replaceFileWith(path, bytes, [](int fd) {
                             return ::fchmod(fd, kFileMode) == 0;
                         }) == uqx::Replaced::Yes;
    return written ? J2ME_SEC_DomainManager::Ok : J2ME_SEC_DomainManager::BadFile;
}

/// Null when the file cannot be read.
std::unique_ptr<J2ME_SEC_String> keyedDigestOf(const QString& path)
{
    const char* key = J2ME_SEC_DomainManager::hmacKey;
    std::unique_ptr<J2ME_SEC_String> digest;
    J2ME_SEC_SHA1(digest, fileSystemBytes(path).constData(), key,
                  static_cast<int>(std::strlen(key)));
    return digest;
}

std::optional<RefreshTime> simRefreshTime()
{
    unsigned long time = 0;
    if (TAPI_SIM_GetCertificateRefreshTime(&time) == TAPI_NotAvailable)
        return std::nullopt;
    return static_cast<RefreshTime>(time);
}

/// Null when the entry is not a root or cannot be read.
std::unique_ptr<J2ME_SEC_Domain> simDomainAt(unsigned char index)
{
    unsigned char entryType = 0;
    unsigned short oidLength = 0;
    unsigned short length = 0;
    if (TAPI_SIM_GetCertificateEntryInfo(&entryType, &oidLength, &length, index) != TAPI_Ok ||
        (entryType != TAPI_SIM_OperatorRoot && entryType != TAPI_SIM_ThirdPartyRoot))
        return nullptr;

    QByteArray der(length, '\0');
    auto* buffer = reinterpret_cast<unsigned char*>(der.data());
    if (TAPI_SIM_GetCertificateData(buffer, length, index) != TAPI_Ok)
        return nullptr;
    return std::make_unique<J2ME_SEC_Domain>(
        entryType == TAPI_SIM_OperatorRoot ? DomainType::Operator : DomainType::SimThirdParty,
        new J2ME_SEC_DomainRootCert(der.constData(), length, J2ME_SEC_Base64String::PLAIN));
}

/// The records of a list, gathered in memory so that the file can be replaced in one step.
std::optional<QByteArray> internalRecordsOf(const J2ME_SEC_Domain* list)
{
    char* buffer = nullptr;
    std::size_t size = 0;
    const auto release = qScopeGuard([&buffer] { std::free(buffer); });
    FILE* stream = ::open_memstream(&buffer, &size);
    if (!stream)
        return std::nullopt;

    bool complete = true;
    for (const J2ME_SEC_Domain* domain = list; domain && complete; domain = domain->next.get())
        complete = domain->save(stream) != J2ME_SEC_Domain::Failed;
    if (std::fclose(stream) != 0 || !complete)
        return std::nullopt;
    return QByteArray(buffer, static_cast<qsizetype>(size));
}

/// Null when the file is missing or malformed.
std::unique_ptr<J2ME_SEC_Domain> domainsIn(const QString& path, J2ME_SEC_Domain::Format format)
{
    auto head = std::make_unique<J2ME_SEC_Domain>(fileSystemBytes(path).constData(), format);
    if (head->status != J2ME_SEC_Domain::Ok)
        return nullptr;
    return head;
}

} // namespace

int J2ME_SEC_DomainManager::initiate()
{
    list.reset();
    if (genPathname() != Ok)
        return Failed;
    return isDeviceDomainChanged() || isCardDomainChanged() ? rebuild() : loadInternalPolicy();
}

int J2ME_SEC_DomainManager::loadInternalPolicy()
{
    if (checkDomainRegHmac() != Ok)
        return BadFile;
    // The file is empty when no domain had a root.
    if (!hasContent(internalPolicyPath))
        return Ok;
    list = domainsIn(internalPolicyPath, J2ME_SEC_Domain::InternalPolicy);
    return list ? Ok : Failed;
}

int J2ME_SEC_DomainManager::rebuild()
{
    // Without a timestamp every check rebuilds, so nothing left by a failure here is ever loaded.
    removeFile(timestampPath);
    const auto timeOfReading = simRefreshTime();
    mapCardDomain();
    if (mapDeviceDomain() != Ok || writeInternalPolicy(/*append=*/0) != Ok)
        return Failed;
    if (simRefreshTime() == timeOfReading)
        writeTimestamp();
    return Ok;
}

int J2ME_SEC_DomainManager::genPathname()
{
    const auto device = policyDirectoryBelow("J2ME_POLICY_DIR");
    const auto internal = policyDirectoryBelow("J2ME_SECURITY_DIR");
    if (!device || !internal || !makePolicyDirectory(*internal))
        return Failed;

    devicePolicyPath = *device + kDevicePolicyName;
    internalPolicyPath = *internal + kInternalPolicyName;
    digestPath = *internal + kDigestName;
    timestampPath = *internal + kTimestampName;
    return Ok;
}

int J2ME_SEC_DomainManager::isDeviceDomainChanged() const
{
    return !openRegularFile(internalPolicyPath);
}

int J2ME_SEC_DomainManager::isCardDomainChanged() const
{
    const QByteArray stored = readFile(timestampPath).value_or(QByteArray());
    if (stored.size() < qsizetype{sizeof(RefreshTime)})
        return 1;
    const auto current = simRefreshTime();
    return current && *current > qFromLittleEndian<RefreshTime>(stored.constData());
}

int J2ME_SEC_DomainManager::checkDomainRegHmac() const
{
    const auto digest = keyedDigestOf(internalPolicyPath);
    const auto stored = readFile(digestPath);
    return digest && stored && stored->startsWith(digest->view()) ? Ok : BadFile;
}

int J2ME_SEC_DomainManager::mapCardDomain()
{
    unsigned char count = 0;
    TAPI_SIM_GetCertificateCount(&count);
    for (unsigned char index = 0; index < count; ++index)
        appendDomains(simDomainAt(index));
    return Ok;
}

int J2ME_SEC_DomainManager::mapDeviceDomain()
{
    auto head = domainsIn(devicePolicyPath, J2ME_SEC_Domain::DevicePolicy);
    if (!head)
        return Failed;
    appendDomains(std::move(head));
    return Ok;
}

void J2ME_SEC_DomainManager::appendDomains(std::unique_ptr<J2ME_SEC_Domain> head)
{
    std::unique_ptr<J2ME_SEC_Domain>* end = &list;
    while (*end)
        end = &(*end)->next;
    *end = std::move(head);
}

int J2ME_SEC_DomainManager::writeInternalPolicy(int append) const
{
    if (append != 0 && append != 1)
        return Failed;
    const auto kept = append ? readForRewrite(internalPolicyPath) : QByteArray();
    const auto records = internalRecordsOf(list.get());
    if (!kept || !records || writePolicyFile(internalPolicyPath, *kept + *records) != Ok)
        return BadFile;
    if (writeHmacFile() == Ok)
        return Ok;
    // Left beside the old digest it would look tampered with, and never be rebuilt.
    removeFile(internalPolicyPath);
    return BadFile;
}

int J2ME_SEC_DomainManager::writeHmacFile() const
{
    const auto digest = keyedDigestOf(internalPolicyPath);
    return digest ? writePolicyFile(digestPath, digest->view()) : BadFile;
}

int J2ME_SEC_DomainManager::writeTimestamp() const
{
    const auto time = simRefreshTime();
    if (!time)
        return Ok;
    char bytes[sizeof(RefreshTime)];
    qToLittleEndian(*time, bytes);
    return writePolicyFile(timestampPath, QByteArrayView::fromArray(bytes));
}
