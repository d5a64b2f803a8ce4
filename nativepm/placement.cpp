#include "nativepm/placement.h"

#include "package/byte_text.h"
#include "storage/file_io.h"

#include <cstdio>

namespace plix {

QString freeNameIn(const QString& directory, const QString& base, const QStringList& reserved)
{
    QString name = base;
    for (int number = 2; reserved.contains(name) || statusOf(directory + '/' + name, Links::Refuse);
         ++number)
        name = base + QString::number(number);
    return name;
}

bool moveDirectory(const QString& from, const QString& to)
{
    if (std::rename(fileSystemBytes(from).constData(), fileSystemBytes(to).constData()) == 0)
        return true;
    std::perror("");
    return false;
}

} // namespace plix
