#include "examples/appmanager/request.h"

#include "examples/appmanager/console.h"
#include "package/status.h"
#include "storage/devices.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace appmanager {
namespace {

constexpr char kDefaultRoot[] = "phone";

QStringList decoded(std::span<char*> arguments)
{
    QStringList texts;
    for (const char* argument : arguments) {
        texts << QString::fromUtf8(argument);
        // Decoded with replacement characters, a path would name some other file.
        if (texts.last().toUtf8() != argument)
            throw UsageError{texts.last() + ": not valid UTF-8"};
    }
    return texts;
}

/// A zero byte cannot come from the command line, so it marks an operand that the parser would
/// take for an option: a negative number, such as a wrong suite identifier.
constexpr QChar kOperandMark = QChar::Null;

bool looksLikeNegativeNumber(const QString& word)
{
    static const QRegularExpression negativeNumber("^-[0-9]+$");
    return negativeNumber.match(word).hasMatch();
}

QStringList markedOperands(QStringList words)
{
    for (QString& word : words) {
        if (looksLikeNegativeNumber(word))
            word.prepend(kOperandMark);
    }
    return words;
}

QString unmarked(QString word)
{
    return word.startsWith(kOperandMark) ? word.sliced(1) : word;
}

QStringList unmarked(QStringList words)
{
    for (QString& word : words)
        word = unmarked(word);
    return words;
}

std::optional<QString> valueOf(const QCommandLineParser& parser, const QString& option)
{
    if (!parser.isSet(option))
        return std::nullopt;
    if (parser.value(option).isEmpty())
        throw UsageError{"--" + option + " needs a value"};
    return unmarked(parser.value(option));
}

} // namespace

Request Request::parse(std::span<char*> arguments)
{
    QCommandLineParser parser;
    parser.addOption(QCommandLineOption(QStringList{"h", "help"}));
    parser.addOption(QCommandLineOption("yes"));
    for (const char* option : {"root", "screens", "to"})
        parser.addOption({option, {}, "value"});
    if (!parser.parse(markedOperands(decoded(arguments))))
        throw UsageError{parser.errorText() + " Try --help."};

    const QStringList words = unmarked(parser.positionalArguments());
    return {.help = parser.isSet("help"),
            .yes = parser.isSet("yes"),
            .root = valueOf(parser, "root").value_or(kDefaultRoot),
            .screens = valueOf(parser, "screens"),
            .to = valueOf(parser, "to"),
            .command = words.value(0),
            .operands = words.mid(1)};
}

QString Request::file(int n) const
{
    const QString& name = operands.at(n);
    // Qt takes a path that begins with a colon for one of its built-in resources.
    QString path = name.startsWith(':') ? "./" + name : name;
    const QFileInfo info(path);
    if (!info.isFile())
        throw UsageError{name + (info.exists() ? ": not a regular file" : ": no such file")};
    if (QFile file(path); !file.open(QIODevice::ReadOnly))
        throw UsageError{name + ": " + file.errorString()};
    return path;
}

int Request::suiteId() const
{
    // Only decimal digits: a number reader would also take a sign or blanks around them.
    static const QRegularExpression digits("^[0-9]+$");
    bool isNumber = digits.match(operands.first()).hasMatch();
    const int id = isNumber ? operands.first().toInt(&isNumber) : 0;
    AM_Global::Device device = AM_Global::NoDevice;
    if (!isNumber || J2ME_PLIX_GetDeviceById(id, device) != plix::Status::Ok)
        throw UsageError{operands.first() + ": not a suite identifier; \"list\" shows them"};
    return id;
}

} // namespace appmanager
