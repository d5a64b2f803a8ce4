#include "examples/appmanager/console.h"

#include <algorithm>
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

QString printable(QString text)
{
    const auto isControl = [](QChar c) {
        return c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
               c == QChar::ParagraphSeparator;
    };
    std::replace_if(text.begin(), text.end(), isControl, QChar(' '));
    return text;
}

} // namespace appmanager
