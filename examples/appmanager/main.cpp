// Plays the phone's application manager: each command hands its arguments to libplix.

#include "examples/appmanager/commands.h"
#include "examples/appmanager/console.h"
#include "examples/appmanager/request.h"
#include "examples/appmanager/staging_area.h"

#include <algorithm>
#include <cstddef>
#include <iostream>

namespace appmanager {
namespace {

enum ExitCode { Success = 0, Refusal = 1, WrongUsage = 2 };

struct Command {
    const char* name;
    const char* operands;
    // Both bounds count the words after the command's name; options are not among them.
    int fewestOperands;
    int mostOperands;
    bool (*run)(const Request&);
    const char* summary;

    [[nodiscard]] QString synopsis() const
    {
        // Trimming drops the blank that an empty operand text leaves behind: "list " becomes
        // "list".
        return QString("%1 %2").arg(name, operands).trimmed();
    }
};

// The one list behind both the help and the lookup: a new row is at once callable and documented.
// The bounds matter to the functions as well, which read their operands by position without
// counting them again.
constexpr Command kCommands[] = {
    {"install", "FILE [--to phone|card1|card2]", 1, 1, install,
     "install a .jad, .jar, hand-over package or .j2me.tar"},
    {"ota", "JAD JAR", 2, 2, installOverTheAir, "preview and install as a download"},
    {"check", "JAR [JAD]", 1, 2, check, "only validate a suite; needs no phone and no GUI"},
    {"list", "", 0, 0, list, "per suite: id, name, vendor, version; tab-separated"},
    {"uninstall", "ID", 1, 1, uninstall, "remove a suite and its data"},
    {"move", "ID phone|card1", 2, 2, move, "move a suite, which gives it a new id"},
    {"preload", "", 0, 0, preload, "install the factory suites, or repair that"},
    {"send", "ID", 1, 1, send, "make a hand-over package in DIR/diska/outbox; prints path=FILE"},
    {"bundle", "ID", 1, 1, bundle, "make a .j2me.tar bundle; prints path=FILE"},
    {"permissions", "ID", 1, 1, showPermissions, "show an untrusted suite's permissions"},
    {"properties", "ID", 1, 1, showProperties, "show a suite's properties and certificate"},
    {"settings", "ID", 1, 1, showSettings, "show a suite's data connection and protection"},
    {"splash", "", 0, 0, showSplash, "show the splash screen"},
    {"install-native", "FILE", 1, 1, installNative, "install a native package; prints key=APPKEY"},
    {"uninstall-native", "APPKEY", 1, 1, uninstallNative, "remove a native application"},
    {"install-theme", "FILE", 1, 1, installTheme, "install a theme package"},
};

constexpr char kIntroduction[] = R"(Usage: appmanager [--root DIR] [--yes] [--screens DIR] COMMAND

Installs and manages Java ME suites and native packages on a phone in a folder.

Commands:)";

constexpr char kDetails[] = R"(
Options:
  --root DIR      the phone's folder, laid out on first use (default: ./phone)
  --yes           accept each dialog and print its title and text; print the rows of each window
                  and close it without a change. Implied without a display
  --screens DIR   save each dialog, and every tab of a window, as a numbered PNG
  --to DEVICE     install silently on this device
  --help          show this text

With a display the dialogs appear and you answer them, with the mouse or with the keys: F1 and F2
are the soft keys, Return is the centre key and Escape the clear key.

An install deletes its sources, so they are copied onto the phone first; your files are never
touched. The JAR that a .jad names must lie beside it. The factory suites are those listed in
DIR/usr/data_resource/preloadapps/javaapps/JavaDB, one "n||name||JAR||JAD||folder uuid||0" a line.

install, ota and check end with the line "status=N", followed by " id=N" after a successful
install. Success is 900, and 0 for check. The usual refusals:
  901 no room              906 invalid descriptor     910 not authorized
  902 declined             907 invalid JAR            911 push registration failed
  904 wrong JAR size       908 incompatible           956 a newer version is installed
  905 attributes differ    909 invalid certificate    999 any other failure

A command that changes the phone waits for another one that does, but at most 10 seconds.

Exit code: 0 for success, 1 for a refusal, 2 for wrong usage, a missing file or a busy phone.)";

void printHelp()
{
    // Padding never cuts a text, so a longer synopsis would push its summary to the right. The
    // longest, that of install, has 37 characters and still leaves three blanks.
    constexpr int kSummaryColumn = 40;
    print(kIntroduction);
    for (const Command& command : kCommands)
        print("  " + command.synopsis().leftJustified(kSummaryColumn) + command.summary);
    print(kDetails);
}

const Command& commandOf(const Request& request)
{
    // Request::parse() leaves the command empty when there is no positional argument, so this case
    // gets a message of its own.
    if (request.command.isEmpty())
        throw UsageError{"no command given. Try --help."};
    // The projection compares each row's name with the whole word, case included: "List" or "inst"
    // finds nothing and ends up at std::end.
    const Command* command = std::ranges::find(kCommands, request.command, &Command::name);
    if (command == std::end(kCommands))
        throw UsageError{"unknown command '" + request.command + "'. Try --help."};

    const qsizetype count = request.operands.size();
    // --to is parsed for every command but has a meaning for install alone; the row is recognized
    // by its function, not by its name. "move 3" has one operand where two are needed, so it gets
    // the usage line of move.
    if (count < command->fewestOperands || count > command->mostOperands ||
        (request.to && command->run != install))
        throw UsageError{"usage: appmanager [OPTIONS] " + command->synopsis()};
    return *command;
}

ExitCode run(const Request& request)
{
    // Help comes before the lookup, so --help also works without a command or with an unknown one.
    if (request.help) {
        printHelp();
        return Success;
    }
    // commandOf() throws before the call, so no command starts with a wrong number of operands.
    const bool succeeded = commandOf(request).run(request);
    // print() flushes each line, so a write that failed during the command, as on a full disk, has
    // already marked the stream. The exit code is then 2 even if the command succeeded and has
    // changed the phone, because the caller may have missed its status or path.
    if (!std::cout)
        throw UsageError{"cannot write to standard output"};
    return succeeded ? Success : Refusal;
}

} // namespace
} // namespace appmanager

int main(int argc, char** argv)
{
    using namespace appmanager;
    // Parsing is inside the block as well, since it reports wrong options by throwing UsageError.
    try {
        // The program's name stays in as the first argument: QCommandLineParser skips that one.
        return run(Request::parse({argv, static_cast<std::size_t>(argc)}));
    } catch (const UsageError& error) {
        complain(error.message);
        return WrongUsage;
    } catch (const PhoneFull& error) {
        // Commands that stage a file without runInstall(), such as install-native, let this
        // exception through to here. A full phone is exit code 1, not 2.
        complain(error.message);
        return Refusal;
    }
}
