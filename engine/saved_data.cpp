#include "engine/saved_data.h"

#include "engine/suite_layout.h"
#include "package/byte_text.h"
#include "storage/file_io.h"
#include "storage/tree_copy.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace plix {

namespace {

namespace fs = std::filesystem;

fs::path nativePath(const QString& path)
{
    return fileSystemBytes(path).toStdString();
}

/// Nothing when the directory cannot be read. Not QDir, which would call it empty.
std::optional<std::vector<fs::path>> databaseFilesIn(const QString& home)
{
    std::vector<fs::path> files;
    if (!isRealDirectory(home + kFilesDir))
        return files;

    std::error_code error;
    fs::directory_iterator entry(nativePath(home + kFilesDir), error);
    while (!error && entry != fs::directory_iterator()) {
        if (isDatabaseFile(entry->path().filename().native()) &&
            fs::is_regular_file(entry->symlink_status(error)))
            files.push_back(entry->path());
        if (!error)
            entry.increment(error);
    }
    return error ? std::nullopt : std::optional(files);
}

} // namespace

bool hasSavedData(const QString& home)
{
    const QString stores = home + kRecordStoreDir;
    std::error_code unreadable;
    if (isRealDirectory(stores) && !fs::is_empty(nativePath(stores), unreadable))
        return true;
    const auto files = databaseFilesIn(home);
    return !files || !files->empty();
}

bool isDatabaseFile(QByteArrayView name)
{
    return name.endsWith(".db") || name.endsWith(".idx");
}

std::vector<TreeCopy> savedDataTrees(const QString& fromHome, const QString& toHome, Origin origin)
{
    // Whoever may write the data could plant a link or a FIFO in it, which must not cost the
    // suite the rest of its data.
    return {
        {.from = fromHome + kRecordStoreDir,
         .to = toHome + kRecordStoreDir,
         .keepDirectoryOwnerAndMode = true,
         .origin = origin,
         .others = Others::Skip},
        {.from = fromHome + kFilesDir,
         .to = toHome + kFilesDir,
         .choose = isDatabaseFile,
         .origin = origin,
         .others = Others::Skip},
    };
}

int copySavedData(const QString& fromHome, const QString& toHome, Origin origin)
{
    return copyTrees(savedDataTrees(fromHome, toHome, origin));
}

} // namespace plix
