#include "engine/saved_data.h"

#include "engine/suite_layout.h"
#include "package/byte_text.h"
#include "package/status.h"
#include "storage/file_utils.h"
#include "storage/process.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include <unistd.h>

namespace plix {

namespace {

bool isRealDirectory(const QString& path)
{
    const QFileInfo file(path);
    return file.isDir() && !file.isSymLink();
}

bool copyRecordStores(const QString& fromHome, const QString& toHome)
{
    const QString stores = fromHome + kRecordStoreDir;
    return !isRealDirectory(stores) || runTool({"cp", "-r", asOperand(stores), asOperand(toHome)});
}

bool copyDatabaseFiles(const QString& fromHome, const QString& toHome)
{
    const QDir files(fromHome + kFilesDir);
    if (!isRealDirectory(files.path()))
        return true;

    const QStringList names = files.entryList(
        {"*.db", "*.idx"}, QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::CaseSensitive);
    return std::ranges::all_of(names, [&](const QString& name) {
        return J2ME_PLIX_CopyFile(fileSystemBytes(files.filePath(name)),
                                  fileSystemBytes(toHome + kFilesDir + '/' + name)) == Status::Ok;
    });
}

} // namespace

bool copySavedData(const QString& fromHome, const QString& toHome)
{
    if (!copyRecordStores(fromHome, toHome) || !copyDatabaseFiles(fromHome, toHome))
        return false;
    sync();
    return true;
}

} // namespace plix
