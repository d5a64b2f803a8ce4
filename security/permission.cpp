#include "security/permission.h"

#include "platform/base/unique_fd.h"
#include "security/base64_string.h"
#include "security/domain_type.h"
#include "security/keys.h"
#include "security/permission_tables.h"
#include "storage/file_io.h"

#include <QByteArray>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include <fcntl.h>

using namespace plix;

namespace {

using Permission = J2ME_SEC_Permission;

constexpr int kDisguiseMode = 0;
constexpr mode_t kRecordFileMode = 0600;

constexpr std::pair<std::string_view, char> kLevelTokens[] = {
    {Permission::allow, Permission::ALLOW},
    {Permission::blanket, Permission::BLANKET},
    {Permission::session, Permission::SESSION},
    {Permission::oneshot, Permission::ONE_SHOT},
};

std::optional<char> levelAtStartOf(std::string_view text)
{
    for (const auto& [token, level] : kLevelTokens) {
        if (text.starts_with(token))
            return level;
    }
    return std::nullopt;
}

/// What follows the first `token` in the text.
std::optional<std::string_view> textAfter(std::string_view token, std::string_view text)
{
    const std::size_t position = text.find(token);
    if (position == std::string_view::npos)
        return std::nullopt;
    return text.substr(position + token.size());
}

void setNamedLevels(Permission& permission, std::string_view list, char level, char defaultLevel)
{
    for (std::optional rest = list; rest; rest = textAfter(Permission::comma, *rest)) {
        if (const auto index = permissionIndexOf(rest->substr(0, rest->find(Permission::comma)))) {
            permission.granted[*index] = level;
            permission.defaults[*index] = defaultLevel;
        }
    }
}

QByteArray joinedLevels(const Permission& permission)
{
    QByteArray bytes;
    for (const auto* levels : {&permission.granted, &permission.defaults, &permission.current})
        bytes.append(levels->data(), Permission::numPermission);
    return bytes;
}

/// Fills the arrays from consecutive bytes.
void splitLevels(const char* bytes, std::initializer_list<Permission::Levels*> arrays)
{
    for (Permission::Levels* levels : arrays) {
        std::copy_n(bytes, levels->size(), levels->begin());
        bytes += levels->size();
    }
}

} // namespace

J2ME_SEC_Permission::J2ME_SEC_Permission(int domainType)
{
    if (!DomainType::isKnown(domainType)) {
        status = Failed;
        return;
    }
    for (int index = 0; index < numPermission; ++index)
        granted[index] = ruleForPermission(domainType, index).defaultLevel;
    current = defaults = granted;
}

J2ME_SEC_Permission::J2ME_SEC_Permission(J2ME_SEC_String& text, int mode)
{
    text.seek(0);
    if (mode == PolicyLines)
        parse(text);
    else
        status = mode == StoredRecord ? decode(text) : Failed;
    current = defaults;
}

J2ME_SEC_Permission::J2ME_SEC_Permission(const J2ME_SEC_Permission& domainPerm,
                                         const char* requested)
    : granted(domainPerm.granted), defaults(domainPerm.defaults)
{
    for (int index = 0; index < numPermission; ++index) {
        if (requested[index] == NotRequested) {
            granted[index] = defaults[index] = NEVER;
        } else if (requested[index] == Required && granted[index] == NEVER) {
            status = NotGranted;
            return;
        }
    }
    current = defaults;
}

J2ME_SEC_Permission::J2ME_SEC_Permission(const J2ME_SEC_Permission& other)
    : granted(other.granted), defaults(other.defaults), current(other.current)
{}

J2ME_SEC_Permission& J2ME_SEC_Permission::operator=(const J2ME_SEC_Permission& other)
{
    granted = other.granted;
    defaults = other.defaults;
    current = other.current;
    return *this;
}

int J2ME_SEC_Permission::getPerm(char* out) const
{
    std::ranges::copy(granted, out);
    return Ok;
}

int J2ME_SEC_Permission::getDefault(char* out) const
{
    std::ranges::copy(current, out);
    return Ok;
}

int J2ME_SEC_Permission::save(const char* path) const
{
    J2ME_SEC_Permission record(*this);
    record.doDisguise(kDisguiseMode);
    record.doChecksum();

    const std::optional<uqx::Parent> parent = uqx::openParentOfBytes(path);
    uqx::UniqueFd file = parent ? uqx::openIn(parent->dir.get(), parent->name.constData(),
                                              O_WRONLY | O_CREAT | O_TRUNC, kRecordFileMode)
                                : uqx::UniqueFd();
    const bool written =
        file && writeAll(file.get(), joinedLevels(record) + record.m_checkByte) && file.close();
    return written ? Ok : Failed;
}

int J2ME_SEC_Permission::initiate()
{
    granted = defaults = current = {};
    return Ok;
}

int J2ME_SEC_Permission::parse(J2ME_SEC_String& text)
{
    initiate();
    std::unique_ptr<J2ME_SEC_String> line;
    while (!text.end()) {
        text.getln(line);
        const auto list = textAfter(colon, line->text());
        if (!list)
            break;
        const auto inBraces = textAfter(leftbrace, line->text());
        const auto level = levelAtStartOf(line->text());
        if (!level || (inBraces && !textAfter(rightbrace, line->text())))
            return Failed;
        setNamedLevels(*this, *list, *level,
                       levelAtStartOf(inBraces.value_or("")).value_or(*level));
    }
    return Ok;
}

int J2ME_SEC_Permission::decode(const J2ME_SEC_String& text)
{
    initiate();
    J2ME_SEC_Base64String record(text, J2ME_SEC_Base64String::CIPHER);
    if (record.translate() != J2ME_SEC_Base64String::Ok || record.length < 2 * numPermission)
        return Failed;
    splitLevels(record.data.get(), {&granted, &defaults});
    return Ok;
}

int J2ME_SEC_Permission::doDisguise(int mode)
{
    if (mode == kDisguiseMode) {
        QByteArray bytes = joinedLevels(*this);
        applyKey(bytes, disguiseKey());
        splitLevels(bytes.constData(), {&granted, &defaults, &current});
    }
    return Ok;
}

void J2ME_SEC_Permission::doChecksum()
{
    m_checkByte = checkByteOf(joinedLevels(*this));
}
