#include "nativepm/placement.h"

#include "package/byte_text.h"
#include "storage/file_io.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace plix {
namespace {

std::set<fs::path> entriesOf(const fs::path& directory)
{
    std::set<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator entry(directory, error), end; entry != end; entry.increment(error))
        entries.insert(entry->path());
    return entries;
}

} // namespace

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

bool moveDirectoryDurably(const QString& from, const QString& to)
{
    // A file system flush is the one way to reach every file of a tree that a package made.
    if (!flushFileSystem(from) || !moveDirectory(from, to))
        return false;
    const std::optional<uqx::Parent> target = parentOf(to);
    return target && uqx::syncDirectory(target->dir.get());
}

LeftoverSweeper::LeftoverSweeper(const QString& directory)
    : m_directory(fileSystemBytes(directory).toStdString()), m_kept(entriesOf(m_directory))
{}

LeftoverSweeper::~LeftoverSweeper()
{
    std::error_code ignored;
    for (const fs::path& entry : gained())
        fs::remove_all(entry, ignored);
}

std::vector<fs::path> LeftoverSweeper::gained() const
{
    std::vector<fs::path> entries;
    std::ranges::set_difference(entriesOf(m_directory), m_kept, std::back_inserter(entries));
    return entries;
}

bool LeftoverSweeper::hasGainedOneEntry() const
{
    return gained().size() == 1;
}

} // namespace plix
