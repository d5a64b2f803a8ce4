#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <span>

namespace appmanager {

/// What the command line asks for. Whatever is wrong with it is thrown as a UsageError.
struct Request {
    /// Takes the arguments of main(), as UTF-8.
    static Request parse(std::span<char*> arguments);

    /// Operand `n` as the path of a regular file that can be read.
    [[nodiscard]] QString file(int n) const;

    /// The first operand as a suite identifier.
    [[nodiscard]] int suiteId() const;

    bool help = false;
    bool yes = false;
    QString root;
    std::optional<QString> screens;
    std::optional<QString> to;
    QString command;
    QStringList operands;
};

} // namespace appmanager
