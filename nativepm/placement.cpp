#include "nativepm/placement.h"

#include "package/byte_text.h"
#include "storage/file_io.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace plix {
namespace {

/// Gives the entry its new name, even in another directory of the same file system. A failure is
/// reported through `perror`.
bool move(const std::optional<uqx::Parent>& from, const std::optional<uqx::Parent>& to)
{
    if (from && to &&
        ::renameat(from->dir.get(), from->name.constData(), to->dir.get(), to->name.constData()) ==
            0)
        return true;
    std::perror("");
    return false;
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
    return move(parentOf(from), parentOf(to));
}

bool moveDirectoryDurably(const QString& from, const QString& to)
{
    const std::optional<uqx::Parent> source = parentOf(from);
    const std::optional<uqx::Parent> target = parentOf(to);
    // A file system flush is the one way to reach every file of a tree that a package made.
    return source && ::syncfs(source->dir.get()) == 0 && move(source, target) &&
           uqx::syncDirectory(target->dir.get());
}

LeftoverSweeper::LeftoverSweeper(const QString& directory)
    : m_directory(uqx::openDirectory(directory)), m_kept(entries())
{}

LeftoverSweeper::~LeftoverSweeper()
{
    for (const QByteArray& entry : gained())
        uqx::removeIn(m_directory.get(), entry.constData());
}

std::vector<QByteArray> LeftoverSweeper::entries() const
{
    return m_directory ? entryNamesIn(m_directory.get()).value_or(std::vector<QByteArray>{})
                       : std::vector<QByteArray>{};
}

std::vector<QByteArray> LeftoverSweeper::gained() const
{
    std::vector<QByteArray> entries;
    std::ranges::set_difference(this->entries(), m_kept, std::back_inserter(entries));
    return entries;
}

bool LeftoverSweeper::hasGainedOneEntry() const
{
    return gained().size() == 1;
}

} // namespace plix
