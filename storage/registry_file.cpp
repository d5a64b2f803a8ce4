#include "storage/registry_file.h"

#include "package/byte_text.h"
#include "package/status.h"
#include "storage/file_io.h"
#include "storage/registry.h"
#include "storage/suite_index.h"

#include <QDir>
#include <QHash>

#include <algorithm>
#include <optional>

namespace plix {

namespace {

/// A real registry has a few hundred bytes; parsing one takes a multiple of its size.
constexpr qsizetype kMaxRegistrySize = qsizetype{1024} * 1024;

namespace Key {
constexpr char JarPath[] = "Jar-Path";
constexpr char JadPath[] = "Jad-Path";
constexpr char PermPath[] = "Perm-Path";
constexpr char SuiteIcon[] = "Suite-Icon";
constexpr char IsTrusted[] = "Is-Trusted";
constexpr char JarUrl[] = "Jar-URL";
constexpr char Description[] = "Description";
constexpr char Domain[] = "Domain";
constexpr char SignerName[] = "Signer-Name";
constexpr char HeapSize[] = "Qon-JavaVM-Heapsize";
constexpr char DeleteNotify[] = "Delete-Notify";
constexpr char MidletCount[] = "Num-MIDlets";
constexpr char InfoUrl[] = "MIDlet-Info-URL";
constexpr char DataNetwork[] = "Qon-Data-Network";
constexpr char ConnectionProfile[] = "Connection-Profile";
constexpr char AutoLaunch[] = "AutoLaunchMode";
constexpr char DeleteConfirm[] = "MIDlet-Delete-Confirm";
constexpr char MidletUrl[] = "Qon-Midlet-URL";
constexpr char PreferConnectionProfile[] = "Prefer-Connection-Profile";
constexpr char ProtectMode[] = "ProtectMode";
constexpr char ProgramSpace[] = "Qon-Program-Space-Requirement";
constexpr char DataSpace[] = "Qon-Data-Space-Requirement";
constexpr char BackgroundCapable[] = "BackgroundCapable";

QByteArray midlet(qsizetype number)
{
    return "MIDlet-" + QByteArray::number(number);
}
} // namespace Key

/// The entries that a rewrite of the settings takes out of the file.
constexpr QByteArrayView kSettingKeys[] = {Key::ConnectionProfile, Key::PreferConnectionProfile,
                                           Key::BackgroundCapable, Key::ProtectMode};

bool isContinuation(QByteArrayView line)
{
    return line.startsWith(' ');
}

/// What precedes the line's first colon; empty without one.
QByteArrayView keyOf(QByteArrayView line)
{
    return line.first(std::max<qsizetype>(line.indexOf(':'), 0));
}

/// The values of a registry by key. Of two entries with one key the first counts.
class Entries {
public:
    explicit Entries(const QByteArray& content)
    {
        QByteArray* value = nullptr;
        for (const QByteArrayView line : Lines(content)) {
            if (!isContinuation(line))
                value = beginEntry(line);
            else if (value)
                value->append(line.trimmed());
        }
    }

    [[nodiscard]] QByteArray bytes(const QByteArray& key) const
    {
        return m_values.value(key).trimmed();
    }
    [[nodiscard]] QString text(const QByteArray& key) const { return byteText(bytes(key)); }
    [[nodiscard]] QString decoded(const QByteArray& key) const { return decodeByteText(text(key)); }
    [[nodiscard]] int number(const QByteArray& key) const
    {
        return parseInt(text(key)).value_or(0);
    }

private:
    QByteArray* beginEntry(QByteArrayView line)
    {
        const QByteArray key = keyOf(line).toByteArray();
        if (key.isEmpty() || m_values.contains(key))
            return nullptr;
        return &*m_values.insert(key, line.sliced(key.size() + 1).toByteArray());
    }

    QHash<QByteArray, QByteArray> m_values;
};

/// Composes entries, each on exactly one line.
class EntryWriter {
public:
    explicit EntryWriter(const char* separator) : m_separator(separator) {}

    void add(const QByteArray& key, const QByteArray& value)
    {
        m_content += key + m_separator + onOneLine(value) + '\n';
    }

    void addIfSet(const QByteArray& key, const QByteArray& value)
    {
        if (!value.isEmpty())
            add(key, value);
    }

    [[nodiscard]] QByteArray content() const { return m_content; }

private:
    const char* m_separator;
    QByteArray m_content;
};

QByteArray midletValue(const J2ME_PLIX_MidletInfo& midlet)
{
    return bytesOf(midlet.name) + ", " + fileSystemBytes(midlet.icon) + ", " +
           bytesOf(midlet.className);
}

QList<J2ME_PLIX_MidletInfo> midletsIn(const Entries& entries)
{
    QList<J2ME_PLIX_MidletInfo> midlets;
    while (true) {
        const QString value = entries.text(Key::midlet(midlets.size() + 1));
        if (value.isEmpty())
            return midlets;
        const QString rest = stripped(value.section(',', 1));
        midlets.emplaceBack().setValue(value.section(',', 0, 0), rest.section(',', 0, 0),
                                       stripped(rest.section(',', 1)));
    }
}

QByteArray withoutSettings(const QByteArray& content)
{
    QByteArray kept;
    bool inSetting = false;
    for (const QByteArrayView line : Lines(content)) {
        if (!isContinuation(line))
            inSetting = std::ranges::find(kSettingKeys, keyOf(line)) != std::end(kSettingKeys);
        if (!inSetting)
            kept.append(line).append('\n');
    }
    return kept;
}

/// Whether every file that the registry names lies in the suite's home, once ".." is resolved.
bool namesOnlyFilesIn(const QByteArray& content, const QString& home)
{
    const Entries entries(content);
    QList<QByteArray> files;
    for (const char* key : {Key::JarPath, Key::JadPath, Key::PermPath, Key::SuiteIcon})
        files.append(entries.bytes(key));
    for (const J2ME_PLIX_MidletInfo& midlet : midletsIn(entries))
        files.append(bytesOf(midlet.icon));
    // The home is cleaned too: a Java home may be named with a closing slash.
    const QString inside = QDir::cleanPath(home) + '/';
    return std::ranges::all_of(files, [&inside](const QByteArray& file) {
        return file.isEmpty() || QDir::cleanPath(pathFromBytes(file)).startsWith(inside);
    });
}

uqx::Replaced store(const QString& path, const QByteArray& content, const QString& stagingName = {})
{
    return content.size() <= kMaxRegistrySize ? replaceFile(path, content, stagingName)
                                              : uqx::Replaced::No;
}

} // namespace

QString registryPathIn(const QString& suiteHome)
{
    return suiteHome.isEmpty() ? QString() : suiteHome + "/registry.txt";
}

bool writeRegistryFile(const QString& path, const RegistryRecord& record)
{
    EntryWriter out(": ");
    out.add(Key::JarPath, fileSystemBytes(record.jarPath));
    out.add(Key::JadPath, fileSystemBytes(record.jadPath));
    out.add(Key::PermPath, fileSystemBytes(record.permPath));
    out.add(Key::SuiteIcon, fileSystemBytes(record.suiteIcon));
    out.add(Key::IsTrusted, record.trusted ? "1" : "0");
    out.add(Key::JarUrl, bytesOf(record.jarUrl));
    out.add(Key::Description, bytesOf(record.description));
    out.add(Key::Domain, bytesOf(record.domain));
    out.add(Key::SignerName, bytesOf(record.signerName));
    out.add(Key::HeapSize, QByteArray::number(record.heapSize));
    out.add(Key::DeleteNotify, bytesOf(record.deleteNotify));
    out.add(Key::MidletCount, QByteArray::number(record.midlets.size()));
    for (qsizetype i = 0; i < record.midlets.size(); ++i)
        out.add(Key::midlet(i + 1), midletValue(record.midlets[i]));

    // The info URL and the confirmation are byte texts encoded once more, as readers expect them.
    out.addIfSet(Key::InfoUrl, record.infoUrl.toUtf8());
    out.addIfSet(Key::DataNetwork, record.dataNetwork.toUtf8());
    out.addIfSet(Key::ConnectionProfile, record.dataNetwork.toUtf8());
    out.addIfSet(Key::AutoLaunch, record.autoLaunch ? "1" : "");
    out.addIfSet(Key::DeleteConfirm, record.deleteConfirm.toUtf8());
    out.addIfSet(Key::MidletUrl, bytesOf(record.midletUrl));
    return store(path, out.content()) == uqx::Replaced::Yes;
}

bool relocateRegistry(const QString& oldHome, const QString& newHome)
{
    const QString path = registryPathIn(newHome);
    const auto content = readFile(path, Links::Refuse, kMaxRegistrySize);
    if (!content)
        return false;

    const QByteArray from = fileSystemBytes(oldHome);
    const QByteArray to = fileSystemBytes(newHome);
    QByteArray relocated;
    for (const QByteArrayView original : Lines(*content)) {
        QByteArray line = original.toByteArray();
        if (const qsizetype position = line.lastIndexOf(from); position >= 0)
            line.replace(position, from.size(), to);
        relocated += line + '\n';
    }
    return namesOnlyFilesIn(relocated, newHome) && store(path, relocated) == uqx::Replaced::Yes;
}

bool writeRegistrySettings(const QString& suiteHome, const J2ME_PLIX_Registry& model)
{
    const QString path = registryPathIn(suiteHome);
    const auto content = readFile(path, Links::Refuse, kMaxRegistrySize);
    if (!content)
        return false;

    EntryWriter settings(":");
    settings.addIfSet(Key::ConnectionProfile, model.connectionProfile.toUtf8());
    settings.addIfSet(Key::PreferConnectionProfile, model.preferConnectionProfile.toUtf8());
    settings.addIfSet(Key::ProtectMode, model.protectMode ? "1" : "");
    // Once in place the settings are stored: nothing else waits for them to reach the medium.
    return store(path, withoutSettings(*content) + settings.content(), "registry.new") !=
           uqx::Replaced::No;
}

int readRegistryFile(const QString& path, J2ME_PLIX_Registry& model)
{
    const auto content = readFile(path, Links::Refuse, kMaxRegistrySize);
    if (!content)
        return Status::IoError;

    const Entries entries(*content);
    model.jarPath = entries.text(Key::JarPath);
    model.jadPath = entries.text(Key::JadPath);
    model.permPath = entries.text(Key::PermPath);
    model.suiteIcon = entries.text(Key::SuiteIcon);
    model.isTrusted = entries.text(Key::IsTrusted);
    model.jarUrl = entries.text(Key::JarUrl);
    model.description = entries.text(Key::Description);
    model.domain = entries.text(Key::Domain);
    model.signerName = entries.text(Key::SignerName);
    model.deleteNotify = entries.text(Key::DeleteNotify);
    model.midletUrl = entries.text(Key::MidletUrl);
    model.deleteConfirm = entries.decoded(Key::DeleteConfirm);

    const std::optional<int> declaredCount = parseInt(entries.text(Key::MidletCount));
    if (!declaredCount)
        return Status::Failed;

    model.infoUrl = entries.text(Key::InfoUrl);
    model.programSpace = entries.number(Key::ProgramSpace);
    model.dataSpace = entries.number(Key::DataSpace);
    model.dataNetwork = entries.decoded(Key::DataNetwork);
    model.connectionProfile = entries.decoded(Key::ConnectionProfile);
    model.preferConnectionProfile = entries.decoded(Key::PreferConnectionProfile);
    model.autoLaunch = entries.number(Key::AutoLaunch) != 0;
    model.protectMode = entries.number(Key::ProtectMode) != 0;
    model.heapSize = entries.number(Key::HeapSize);
    model.midlets = midletsIn(entries);
    model.midletCount =
        model.midlets.isEmpty() ? *declaredCount : static_cast<int>(model.midlets.size());
    return Status::Ok;
}

QByteArray registryValue(const QByteArray& content, const QByteArray& key)
{
    return Entries(content).bytes(key);
}

int loadInstalledRegistry(J2ME_PLIX_Registry& model)
{
    const QString path = registryPathIn(J2ME_PLIX_GetSuiteHome(model.suiteId));
    return hasContent(path) ? readRegistryFile(path, model) : Status::NotFound;
}

} // namespace plix
