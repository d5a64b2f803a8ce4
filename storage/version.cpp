/*
 * Turns each version into a list of ints and lets the vectors' lexicographic comparison decide, so
 * 1.10 ranks above 1.9.
 */
#include "storage/version.h"

#include "package/byte_text.h"

#include <QStringList>

#include <vector>

namespace {

std::vector<int> numbersOf(const QString& version)
{
    std::vector<int> numbers;
    // Empty parts are dropped, not counted as 0: "1..2" equals "1.2".
    for (const QString& part : version.split('.', Qt::SkipEmptyParts))
        numbers.push_back(plix::parseInt(part).value_or(0));
    return numbers;
}

} // namespace

int J2ME_PLIX_CompareVersion(const QString& a, const QString& b)
{
    const std::vector<int> first = numbersOf(a);
    const std::vector<int> second = numbersOf(b);
    if (first == second)
        return 0;
    return first > second ? 1 : -1;
}
