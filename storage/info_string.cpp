#include "storage/info_string.h"

#include "package/status.h"
#include "storage/info_record.h"

#include <algorithm>
#include <new>

unsigned short* J2ME_PLIX_ToUnicode(const QString& s)
{
    auto* units = new (std::nothrow) unsigned short[static_cast<size_t>(s.size()) + 1];
    if (units)
        std::copy_n(s.utf16(), s.size() + 1, units);
    return units;
}

int J2ME_PLIX_WriteInfoString(const QString& s, FILE* f)
{
    const QByteArray record = plix::infoRecord(s);
    return plix::ioStatus(std::fwrite(record.data(), static_cast<size_t>(record.size()), 1, f) ==
                          1);
}
