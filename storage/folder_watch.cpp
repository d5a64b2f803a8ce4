#include "storage/folder_watch.h"

#include "platform/base/unique_fd.h"

#include <QByteArrayView>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plix {
namespace {

/// A folder of more entries than this is watched rather than listed again.
constexpr qsizetype kWatchedFolderEntries = 64;

/// Beyond this many hidden names, which anyone may make in a shared folder, a folder is listed
/// again rather than its names remembered.
constexpr size_t kMaxRememberedNames = 4096;

constexpr uint32_t kAddedNames = IN_CREATE | IN_MOVED_TO;

bool isHidden(QByteArrayView name)
{
    return name.startsWith('.') && name != "." && name != "..";
}

struct Listing {
    std::vector<QByteArray> hiddenNames;
    qsizetype entries = 0;
};

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

std::optional<Listing> listingOf(int folder)
{
    // The walk may pass through the folder on a descriptor that cannot list it.
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::unique_ptr<DIR, DirectoryCloser> stream(listed < 0 ? nullptr : ::fdopendir(listed));
    if (!stream) {
        if (listed >= 0)
            ::close(listed);
        return std::nullopt;
    }
    Listing listing;
    while (const dirent* entry = ::readdir(stream.get())) {
        ++listing.entries;
        if (isHidden(entry->d_name))
            listing.hiddenNames.emplace_back(entry->d_name);
    }
    return listing;
}

/// The folders that this process watches, by their watch descriptors.
class Watches {
public:
    std::optional<std::vector<QByteArray>> hiddenNamesToSweep(int folder);
    void sweepAgainLater(int folder, std::vector<QByteArray> names);

private:
    struct Folder {
        dev_t device;
        ino_t inode;
        std::vector<QByteArray> added = {};
        bool isLost = false;
    };

    /// Whether this process can watch folders; a copy made by fork() starts afresh, for what it
    /// took from the watches that it shares with its original would be lost to that.
    bool canWatch();
    void takeEvents();
    void take(const inotify_event& event);
    Folder* watched(const struct stat& folder);
    void watchIfLarge(int watch, const struct stat& folder, qsizetype entries);

    std::mutex m_mutex;
    uqx::UniqueFd m_events;
    pid_t m_owner = 0;
    std::map<int, Folder> m_folders;
};

bool Watches::canWatch()
{
    if (m_owner != ::getpid()) {
        m_owner = ::getpid();
        m_folders.clear();
        m_events = uqx::UniqueFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    }
    return static_cast<bool>(m_events);
}

void Watches::take(const inotify_event& event)
{
    if ((event.mask & IN_Q_OVERFLOW) != 0) {
        for (auto& [watch, folder] : m_folders)
            folder.isLost = true;
        return;
    }
    const auto found = m_folders.find(event.wd);
    if (found == m_folders.end())
        return;
    Folder& folder = found->second;
    if ((event.mask & IN_IGNORED) != 0) {
        m_folders.erase(found);
    } else if ((event.mask & kAddedNames) != 0 && event.len > 0 && isHidden(event.name) &&
               !folder.isLost) {
        folder.added.emplace_back(event.name);
        folder.isLost = folder.added.size() > kMaxRememberedNames;
    }
}

void Watches::takeEvents()
{
    alignas(inotify_event) std::array<char, 16 * 1024> buffer{};
    for (;;) {
        const ssize_t length = ::read(m_events.get(), buffer.data(), buffer.size());
        if (length <= 0)
            break;
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            take(*event);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

Watches::Folder* Watches::watched(const struct stat& folder)
{
    const auto found = std::ranges::find_if(m_folders, [&folder](const auto& watch) {
        return watch.second.device == folder.st_dev && watch.second.inode == folder.st_ino;
    });
    return found == m_folders.end() ? nullptr : &found->second;
}

void Watches::watchIfLarge(int watch, const struct stat& folder, qsizetype entries)
{
    if (entries > kWatchedFolderEntries) {
        m_folders.insert_or_assign(watch, Folder{folder.st_dev, folder.st_ino});
    } else {
        m_folders.erase(watch);
        ::inotify_rm_watch(m_events.get(), watch);
    }
}

std::optional<std::vector<QByteArray>> Watches::hiddenNamesToSweep(int folder)
{
    struct stat status {};
    if (::fstat(folder, &status) != 0)
        return std::nullopt;
    const std::scoped_lock lock(m_mutex);
    const bool canWatch = this->canWatch();
    if (canWatch) {
        takeEvents();
        if (Folder* known = watched(status); known && !known->isLost)
            return std::exchange(known->added, {});
    }
    // by path: the process's own name for the open folder, which no link can divert
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(folder);
    const int watch =
        canWatch ? ::inotify_add_watch(m_events.get(), self.constData(), kAddedNames | IN_ONLYDIR)
                 : -1;
    std::optional<Listing> listing = listingOf(folder);
    if (watch >= 0)
        watchIfLarge(watch, status, listing ? listing->entries : 0);
    return listing ? std::optional(std::move(listing->hiddenNames)) : std::nullopt;
}

void Watches::sweepAgainLater(int folder, std::vector<QByteArray> names)
{
    struct stat status {};
    if (names.empty() || ::fstat(folder, &status) != 0)
        return;
    const std::scoped_lock lock(m_mutex);
    // A folder that is not watched is listed whole at its next sweep anyway.
    Folder* known = canWatch() ? watched(status) : nullptr;
    if (!known || known->isLost)
        return;
    known->added.insert(known->added.end(), std::make_move_iterator(names.begin()),
                        std::make_move_iterator(names.end()));
    known->isLost = known->added.size() > kMaxRememberedNames;
}

Watches& watches()
{
    static Watches watches;
    return watches;
}

} // namespace

std::optional<std::vector<QByteArray>> hiddenNamesToSweep(int folder)
{
    return watches().hiddenNamesToSweep(folder);
}

void sweepAgainLater(int folder, std::vector<QByteArray> names)
{
    watches().sweepAgainLater(folder, std::move(names));
}

} // namespace plix
