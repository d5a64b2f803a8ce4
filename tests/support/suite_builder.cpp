#include "tests/support/suite_builder.h"

#include "tests/support/files.h"

namespace plix::test {

namespace {

using Attributes = SuiteBuilder::Attributes;

QList<QByteArray> linesOf(const SuiteBuilder& suite, Attributes all, const Attributes& own,
                          const QStringList& leftOut)
{
    all.insert({{"MIDlet-Name", suite.name},
                {"MIDlet-Vendor", suite.vendor},
                {"MIDlet-Version", suite.version},
                {"MicroEdition-Profile", "MIDP-2.0"},
                {"MicroEdition-Configuration", "CLDC-1.1"}});
    for (qsizetype i = 0; i < suite.midlets.size(); ++i)
        all[QString("MIDlet-%1").arg(i + 1)] = suite.midlets[i];
    all.insert(suite.attributes);
    all.insert(own);

    QList<QByteArray> lines;
    for (const auto& [name, value] : all.asKeyValueRange()) {
        if (!leftOut.contains(name))
            lines << (name + ": " + value).toUtf8();
    }
    return lines;
}

/// Cuts anywhere, also inside a character, except next to a blank, which the reader would drop.
QByteArray folded(QByteArray line)
{
    constexpr qsizetype kWidth = 70;
    QByteArray text;
    while (line.size() > kWidth) {
        qsizetype cut = kWidth;
        while (cut < line.size() && (line[cut - 1] == ' ' || line[cut] == ' '))
            ++cut;
        text += line.first(cut) + "\r\n ";
        line.remove(0, cut);
    }
    return text + line + "\r\n";
}

QByteArray jarOf(const SuiteBuilder& suite)
{
    QByteArray manifest = "Manifest-Version: 1.0\r\n";
    for (const QByteArray& line : linesOf(suite, {}, suite.manifestAttributes, suite.notInManifest))
        manifest += folded(line);

    QList<ZipEntry> entries = {{"META-INF/MANIFEST.MF", manifest},
                               {"games/Chess.class", classFileOf("games/Chess")}};
    entries += suite.entries;
    if (suite.padding > 0)
        entries += {"padding.bin", QByteArray(suite.padding, 'x'), false};
    return zipOf(entries);
}

QByteArray jadOf(const SuiteBuilder& suite, qsizetype jarSize)
{
    const Attributes jar = {{"MIDlet-Jar-URL", suite.baseName + ".jar"},
                            {"MIDlet-Jar-Size", QString::number(jarSize)}};
    return linesOf(suite, jar, suite.jadAttributes, suite.notInJad).join('\n') + '\n';
}

} // namespace

SuiteFiles SuiteBuilder::writeTo(const QString& directory) const
{
    const QString base = directory + (directory.endsWith('/') ? "" : "/") + baseName;
    const QByteArray jar = jarOf(*this);
    return {putFile(base + ".jar", jar),
            withJad ? putFile(base + ".jad", jadOf(*this, jar.size())) : QString()};
}

QByteArray classFileOf(const QByteArray& className)
{
    const auto utf8 = [](const QByteArray& text) {
        return QByteArray("\1") + char(text.size() >> 8) + char(text.size()) + text;
    };
    const QByteArray version45 = QByteArray::fromHex("cafebabe 0003 002d");
    const QByteArray pool =
        QByteArray::fromHex("0005 07 0003 07 0004") + utf8(className) + utf8("java/lang/Object");
    const QByteArray publicThisAndSuper = QByteArray::fromHex("0021 0001 0002");
    const QByteArray emptyTables = QByteArray::fromHex("0000 0000 0000 0000");
    return version45 + pool + publicThisAndSuper + emptyTables;
}

} // namespace plix::test
