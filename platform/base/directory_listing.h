#pragma once

#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace uqx {

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

/// A listing of an open directory, which closes with it.
using DirectoryListing = std::unique_ptr<DIR, DirectoryCloser>;

/// Lists the open directory from its first entry, through a descriptor of the listing's own: the
/// directory's own descriptor may have been opened only to pass through, or listed before. Null
/// when the directory cannot be listed.
inline DirectoryListing listingOf(int directory)
{
    const int listed = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* stream = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!stream && listed >= 0)
        ::close(listed);
    return DirectoryListing(stream);
}

} // namespace uqx
