#include "storage/folder_watch.h"

#include "platform/base/directory_listing.h"
#include "platform/base/unique_fd.h"

#include <QByteArrayView>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace plix {
namespace {

/// A folder of more entries than this is watched rather than listed again.
constexpr qsizetype kWatchedFolderEntries = 64;

/// Beyond this many hidden names, which anyone may make in a shared folder, a folder is listed
/// again rather than its names remembered.
constexpr size_t kMaxRememberedNames = 4096;

constexpr uint32_t kAddedNames = IN_CREATE | IN_MOVED_TO;

/// Room for some hundreds of events at each read.
constexpr std::size_t kEventBufferSize = std::size_t{16} * 1024;

bool isHidden(QByteArrayView name)
{
    return name.startsWith('.') && name != "." && name != "..";
}

struct Listing {
    std::vector<QByteArray> hiddenNames;
    qsizetype entries = 0;
};

std::optional<Listing> listingOf(int folder)
{
    // The walk may pass through the folder on a descriptor that cannot list it.
    const uqx::DirectoryListing stream = uqx::listingOf(folder);
    if (!stream)
        return std::nullopt;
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
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }

private:
    struct Folder {
        std::vector<QByteArray> added = {};
        bool isLost = false;
    };

    /// Whether this process can watch folders; a copy made by fork() starts afresh, for what it
    /// took from the watches that it shares with its original would be lost to that.
    bool canWatch();
    void takeEvents();
    void take(const inotify_event& event);
    static void remember(Folder& folder, std::vector<QByteArray> names);
    int watchOf(int folder);
    void watchIfLarge(int watch, qsizetype entries);

    std::mutex m_mutex;
    uqx::UniqueFd m_events;
    pid_t m_owner = 0;
    /// By the kernel's watch, which tells a folder by the kernel's own object for it: two folders
    /// may show the same numbers, on a card put in for another say.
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
    if ((event.mask & IN_IGNORED) != 0) {
        m_folders.erase(found);
        return;
    }
    const char* name = event.name;
    if ((event.mask & kAddedNames) != 0 && event.len > 0 && isHidden(name))
        remember(found->second, {QByteArray(name)});
}

void Watches::remember(Folder& folder, std::vector<QByteArray> names)
{
    if (folder.isLost)
        return;
    folder.added.insert(folder.added.end(), std::make_move_iterator(names.begin()),
                        std::make_move_iterator(names.end()));
    folder.isLost = folder.added.size() > kMaxRememberedNames;
}

void Watches::takeEvents()
{
    alignas(inotify_event) std::array<char, kEventBufferSize> buffer{};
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

/// The folder's watch: the one it has, or else a new one.
int Watches::watchOf(int folder)
{
    // by path: the process's own name for the open folder, which no link can divert
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(folder);
    return ::inotify_add_watch(m_events.get(), self.constData(), kAddedNames | IN_ONLYDIR);
}

void Watches::watchIfLarge(int watch, qsizetype entries)
{
    if (entries > kWatchedFolderEntries) {
        m_folders.insert_or_assign(watch, Folder{});
    } else {
        m_folders.erase(watch);
        ::inotify_rm_watch(m_events.get(), watch);
    }
}

std::optional<std::vector<QByteArray>> Watches::hiddenNamesToSweep(int folder)
{
    const std::scoped_lock lock(m_mutex);
    int watch = -1;
    if (canWatch()) {
        takeEvents();
        watch = watchOf(folder);
        if (const auto known = m_folders.find(watch);
            known != m_folders.end() && !known->second.isLost)
            return std::exchange(known->second.added, {});
    }
    std::optional<Listing> listing = listingOf(folder);
    if (watch >= 0)
        watchIfLarge(watch, listing ? listing->entries : 0);
    return listing ? std::optional(std::move(listing->hiddenNames)) : std::nullopt;
}

void Watches::sweepAgainLater(int folder, std::vector<QByteArray> names)
{
    const std::scoped_lock lock(m_mutex);
    // A folder that is not watched, or no longer, is listed whole by the next sweep anyway.
    if (!canWatch())
        return;
    const int watch = watchOf(folder);
    if (const auto known = m_folders.find(watch); known != m_folders.end())
        remember(known->second, std::move(names));
    else if (watch >= 0)
        ::inotify_rm_watch(m_events.get(), watch);
}

/// Never destroyed, as another thread may still sweep while the process exits. A copy made by
/// fork() while another thread held the lock would wait for it for ever: the lock is taken across
/// every fork, and given back on both sides.
Watches& watches()
{
    static Watches& instance = []() -> Watches& {
        auto* made = new Watches;
        ::pthread_atfork([] { watches().lock(); }, [] { watches().unlock(); },
                         [] { watches().unlock(); });
        return *made;
    }();
    return instance;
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
