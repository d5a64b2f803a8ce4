#include "security/permission_file.h"

#include "package/byte_text.h"
#include "package/status.h"
#include "platform/base/unique_fd.h"
#include "security/scrambler.h"
#include "storage/file_io.h"

#include <QByteArray>
#include <QtEndian>

#include <algorithm>

#include <unistd.h>

namespace plix {
namespace {

constexpr int kLevelCount = J2ME_SEC_Permission::numPermission;

// The plaintext. Its two integers are 32 bits wide and little-endian.
constexpr int kPushDefaultAt = 0;
constexpr int kCountAt = 1;
constexpr int kLevelsAt = 5;
constexpr int kReservedAt = kLevelsAt + kLevelCount;
constexpr int kPlainSize = kReservedAt + 4;

constexpr int kReadLimit = 1024;
constexpr char kKeyMarker[] = "MIDlet";

/// Empty when the identifier yields none.
QByteArray keyOf(const QString& skipvaneId)
{
    int size = static_cast<int>(skipvaneId.size()) + 1;
    QByteArray buffer(size, '\0');
    if (J2ME_PLIX_GenerateKey(skipvaneId, buffer.data(), &size, kKeyMarker) != ScramblerResult::Ok)
        return {};
    return buffer.constData();
}

/// Runs J2ME_PLIX_Encrypt or J2ME_PLIX_Decrypt. Empty when it fails.
QByteArray run(decltype(J2ME_PLIX_Encrypt)* scrambler, const QByteArray& key, const QByteArray& in)
{
    int size = static_cast<int>(in.size()) + 1;
    QByteArray out(size, '\0');
    const int length =
        scrambler(key.constData(), static_cast<int>(key.size()),
                  reinterpret_cast<const unsigned char*>(in.constData()),
                  static_cast<int>(in.size()), reinterpret_cast<unsigned char*>(out.data()), &size);
    return out.first(std::max(length, 0));
}

std::optional<QByteArray> plaintextOf(const QByteArray& stored, const QByteArray& key)
{
    const QByteArray plain = run(J2ME_PLIX_Decrypt, key, stored);
    if (plain.size() < kLevelsAt + kLevelCount ||
        qFromLittleEndian<qint32>(plain.constData() + kCountAt) != kLevelCount)
        return std::nullopt;
    return plain;
}

LevelSpan levelsIn(QByteArray& plain)
{
    return LevelSpan(plain.data() + kLevelsAt, kLevelCount);
}

std::optional<QByteArray> readStored(const uqx::UniqueFd& file)
{
    return file ? readUpTo(file.get(), kReadLimit) : std::nullopt;
}

int replaceStored(const QString& path, const QString& skipvaneId, const QByteArray& plain)
{
    const QByteArray stored = run(J2ME_PLIX_Encrypt, keyOf(skipvaneId), plain);
    return ioStatus(!stored.isEmpty() && replaceFile(path, stored) == uqx::Replaced::Yes);
}

/// The new bytes are on the medium before a change is reported done.
bool overwrite(const uqx::UniqueFd& file, const QByteArray& bytes)
{
    return ::lseek(file.get(), 0, SEEK_SET) == 0 && writeAll(file.get(), bytes) &&
           ::fsync(file.get()) == 0;
}

} // namespace

QString permissionFilePath(const QString& javaHome, const QString& skipvaneId)
{
    return javaHome + '/' + decodeByteText(skipvaneId) + ".ss";
}

int writePermissionFile(const QString& path, const QString& skipvaneId, char pushDefault,
                        ConstLevelSpan levels, std::int32_t reserved)
{
    QByteArray plain(kPlainSize, '\0');
    plain[kPushDefaultAt] = pushDefault;
    qToLittleEndian<qint32>(kLevelCount, plain.data() + kCountAt);
    std::ranges::copy(levels, levelsIn(plain).begin());
    qToLittleEndian<qint32>(reserved, plain.data() + kReservedAt);
    return replaceStored(path, skipvaneId, plain);
}

int rekeyPermissionFile(const QString& path, const QString& oldSkipvaneId,
                        const QString& newSkipvaneId)
{
    const auto stored = readStored(openRegularFile(path, Links::Refuse));
    if (!stored)
        return isMissing(path) ? Status::Ok : Status::IoError;
    const auto plain = plaintextOf(*stored, keyOf(oldSkipvaneId));
    return plain ? replaceStored(path, newSkipvaneId, *plain) : Status::Ok;
}

int readPermissionFile(const QString& path, const QString& skipvaneId,
                       std::optional<J2ME_SEC_Permission::Levels>& levels)
{
    levels.reset();
    const auto stored = readStored(openRegularFile(path));
    const QByteArray key = keyOf(skipvaneId);
    if (!stored || key.isEmpty())
        return Status::IoError;
    if (auto plain = plaintextOf(*stored, key))
        std::ranges::copy(levelsIn(*plain), levels.emplace().begin());
    return Status::Ok;
}

// In place, because the callers run as several users and not all may write to the directory.
int updatePermissionFile(const QString& path, const QString& skipvaneId,
                         const std::function<void(LevelSpan)>& change)
{
    uqx::UniqueFd file = openForUpdate(path);
    const auto stored = readStored(file);
    const QByteArray key = keyOf(skipvaneId);
    auto plain = stored ? plaintextOf(*stored, key) : std::nullopt;
    if (!plain)
        return Status::IoError;

    change(levelsIn(*plain));
    if (overwrite(file, run(J2ME_PLIX_Encrypt, key, *plain)) && file.close())
        return Status::Ok;
    // A write that stopped half-way would leave the check byte wrong, and so every level lost.
    overwrite(file, *stored);
    return Status::IoError;
}

} // namespace plix
