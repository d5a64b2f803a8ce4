#include "engine/saved_data.h"

#include "engine/suite_layout.h"
#include "package/byte_text.h"
#include "package/status.h"
#include "storage/file_io.h"
#include "storage/file_utils.h"
#include "storage/process.h"

#include <algorithm>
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
        const std::string name = entry->path().filename();
        if ((name.ends_with(".db") || name.ends_with(".idx")) &&
            fs::is_regular_file(entry->symlink_status(error)))
            files.push_back(entry->path());
        if (!error)
            entry.increment(error);
    }
    return error ? std::nullopt : std::optional(files);
}

bool copyRecordStores(const QString& fromHome, const QString& toHome)
{
    const QString stores = fromHome + kRecordStoreDir;
    return !isRealDirectory(stores) || runTool({"cp", "-r", asOperand(stores), asOperand(toHome)});
}

bool copyDatabaseFiles(const QString& fromHome, const QString& toHome)
{
    const auto files = databaseFilesIn(fromHome);
    return files && std::ranges::all_of(*files, [&](const fs::path& file) {
               const fs::path copy = nativePath(toHome + kFilesDir) / file.filename();
               return J2ME_PLIX_CopyFile(file.c_str(), copy.c_str()) == Status::Ok;
           });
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

bool copySavedData(const QString& fromHome, const QString& toHome)
{
    return copyRecordStores(fromHome, toHome) && copyDatabaseFiles(fromHome, toHome);
}

} // namespace plix
