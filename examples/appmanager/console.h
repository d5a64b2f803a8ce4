#pragma once

#include <QString>

/// The program's output, which is UTF-8 whatever the locale says.
namespace appmanager {

/// Wrong usage, or a file or folder that cannot be used. It ends the program with exit code 2.
struct UsageError {
    QString message;
};

/// Writes the text and a line break to standard output.
void print(const QString& text);

/// Writes the message to standard error, after the program's name.
void complain(const QString& message);

/// Returns `succeeded`, and complains if it is false.
bool orComplain(bool succeeded, const QString& message);

/// The text with a blank for each control character, so that a name from a package can neither
/// split a line or a field nor steer the terminal, and with each format character written out as
/// its code, "<U+202E>", so that none can reorder or hide what follows it.
QString printable(const QString& text);

} // namespace appmanager
