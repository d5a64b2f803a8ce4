/*
 * Writes to the two standard streams as UTF-8. complain() passes its message through printable(),
 * whereas print() writes its text as it comes, so a caller runs foreign text through printable()
 * first.
 */
#include "examples/appmanager/console.h"

#include <QList>

#include <iostream>

namespace appmanager {

void print(const QString& text)
{
    std::cout << text.toStdString() << std::endl;
}

void complain(const QString& message)
{
    std::cerr << "appmanager: " << printable(message).toStdString() << std::endl;
}

bool orComplain(bool succeeded, const QString& message)
{
    if (!succeeded)
        complain(message);
    return succeeded;
}

QString printable(const QString& text)
{
    const auto isControl = [](char32_t c) {
        return QChar::category(c) == QChar::Other_Control || c == QChar::LineSeparator ||
               c == QChar::ParagraphSeparator;
    };
    QString shown;
    shown.reserve(text.size());
    // Goes by code points, not UTF-16 units, so a character made of a surrogate pair is classified
    // as a whole. "a\tb" becomes "a b".
    for (const char32_t c : text.toUcs4()) {
        if (isControl(c))
            shown += ' ';
        else if (QChar::category(c) == QChar::Other_Format)
            shown += QString("<U+%1>").arg(static_cast<uint>(c), 4, 16, QChar('0')).toUpper();
        else
            shown += QString::fromUcs4(&c, 1);
    }
    return shown;
}

} // namespace appmanager
