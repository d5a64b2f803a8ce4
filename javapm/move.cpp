// Moving a suite between the phone and memory card 1: a copy under a new identifier, then the
// removal of the original.

#include "engine/install_dialog.h"
#include "engine/menu_folders.h"
#include "engine/push_client.h"
#include "engine/questions.h"
#include "engine/recovery.h"
#include "engine/removal.h"
#include "engine/status_messages.h"
#include "javapm/app_database.h"
#include "javapm/interrupted_move.h"
#include "javapm/java_package_manager.h"
#include "javapm/suite_copy.h"
#include "package/status.h"
#include "platform/base/phone_path.h"
#include "platform/config/uconfig.h"
#include "platform/toolkit/message_dialog.h"
#include "platform/toolkit/progress_dialog.h"
#include "storage/device_layout.h"
#include "storage/devices.h"
#include "storage/index_file.h"
#include "storage/markers.h"
#include "storage/space_rule.h"
#include "storage/suite_queries.h"

#include <QCoreApplication>

#include <functional>
#include <optional>
#include <utility>

#include <unistd.h>

namespace plix {

/// All that differs between the two directions.
struct MoveRoute {
    struct Text {
        const char* resourceId;
        const char* english;
    };
    struct Wording {
        Text question;
        Text progress;
    };

    AM_Global::Device source;
    AM_Global::Device target;
    PLIX_MOVE_TYPE_T kind;
    Text questionTitle;
    Text progressTitle;
    Wording oneMidlet;
    Wording severalMidlets;
};

/// The progress dialog of a move.
class MoveProgress {
public:
    static constexpr int kOpened = 2;
    static constexpr int kOriginalRemoved = 45;
    static constexpr int kDone = 50;

    MoveProgress(const MoveRoute::Text& title, const MoveRoute::Text& text)
        : m_dialog(QString(), QString(), kDone)
    {
        m_dialog.setMMAlign(Qt::AlignHCenter);
        m_dialog.setAutoReset(false);
        m_dialog.setAutoPercentFlag(true);
        m_dialog.setLeftSoftkeyText({});
        m_dialog.setInstructText(QObject::tr(text.resourceId, text.english));
        m_dialog.setTitle(QObject::tr(title.resourceId, title.english));
        m_dialog.setProgress(0);
        m_dialog.show();
        reach(kOpened);
    }

    /// Moves the bar and lets the GUI run. False when the user has cancelled.
    bool reach(int value)
    {
        m_dialog.setProgress(value);
        QCoreApplication::processEvents();
        return !m_dialog.wasCancelled();
    }

private:
    UProgressDlg m_dialog;
};

} // namespace plix

using namespace plix;

namespace {

constexpr MoveRoute kToPhone{
    .source = AM_Global::Card1,
    .target = AM_Global::Phone,
    .kind = PLIX_MOVE_TO_PHONE,
    .questionTitle = {"TXT_RID_HEADER_MOVE_TO_PHONE", "Move to Phone"},
    .progressTitle = {"TXT_RID_HEADER_MOVING_TO_PHONE", "Moving to Phone"},
    .oneMidlet = {{"TXT_RID_INSTRUCTIONALTXT_WOULD_YOU_LIKE_TO_MOVE_THIS_APPLICATION_TO_THE_PHONE",
                   "Would do you like to move this application to the phone?"},
                  {"TXT_RID_INSTRUCTIONALTXT_THE_SELECTED_APPLICATION_IS_BEING_MOVED_TO_THE_PHONE",
                   "The selected application is being moved to the phone. Please wait."}},
    .severalMidlets =
        {{"TXT_RID_INSTRUCTIONALTXT_WOULD_YOU_LIKE_TO_MOVE_THIS_APPLICATION_SUITE_TO_THE_PHONE",
          "Would do you like to move this application suite to the phone?"},
         {"TXT_RID_INSTRUCTIONALTXT_THE_SELECTED_APPLICATION_SUITE_IS_BEING_MOVED_TO_THE_PHONE_PLEASE_WAIT",
          "The selected application suite is being moved to the phone. Please wait."}},
};

constexpr MoveRoute::Text kToCardQuestion{
    "TXT_RID_INSTRUCTIONALTXT_WOULD_YOU_LIKE_TO_MOVE_THIS_APPLICATION_TO_THE_REMOVABLE_MEMORY_CARD",
    "Would do you like to move this application to the removable memory card?"};

constexpr MoveRoute kToCard{
    .source = AM_Global::Phone,
    .target = AM_Global::Card1,
    .kind = PLIX_MOVE_TO_CARD,
    .questionTitle = {"TXT_RID_HEADER_MOVE_TO_CARD", "Move to Card"},
    .progressTitle = {"TXT_RID_HEADER_MOVING_TO_CARD", "Moving to Card"},
    .oneMidlet =
        {kToCardQuestion,
         {"TXT_RID_INSTRUCTIONALTXT_SELECTED_APPLICATION_IS_BEING_MOVED_TO_THE_REMOVABLE_MEMORY_CARD",
          "The selected application is being moved to the removable memory card. Please wait."}},
    .severalMidlets =
        {kToCardQuestion,
         {"TXT_RID_INSTRUCTIONALTXT_SELECTED_APPLICATION_SUITE_IS_BEING_MOVED_TO_THE_REMOVABLE_MEMORY_CARD",
          "The selected application suite is being moved to the removable memory "
          "card. Please wait."}},
};

struct MovableSuite {
    int sizeBytes = 0;
    int midletCount = 0;
};

std::optional<MovableSuite> examine(int suiteId, PLIX_MOVE_TYPE_T kind)
{
    MovableSuite suite;
    QString jadPath;
    QString jarPath;
    QString name;
    QList<QString> midlets;
    if (J2ME_PLIX_GetInstalledSuiteInformation(suiteId, suite.sizeBytes, jadPath, jarPath, name) !=
            Status::Ok ||
        !J2ME_PLIX_CheckMovable(suiteId, kind) || suiteId == J2ME_PLIX_GetRunningId())
        return std::nullopt;
    suite.midletCount = J2ME_PLIX_GetMIDlets(suiteId, midlets);
    return suite.midletCount > 0 ? std::optional(suite) : std::nullopt;
}

bool confirm(const MoveRoute::Text& title, const MoveRoute::Text& question)
{
    return ask(yesOrNo(UMessageDlg::tr(title.resourceId, title.english),
                       UMessageDlg::tr(question.resourceId, question.english)));
}

bool canReceive(AM_Global::Device device, const MovableSuite& suite)
{
    return isDevicePresent(device) && hasRoomFor(device, qint64{suite.sizeBytes} + kMinHeadroom) &&
           !uqx::environmentText(layoutOf(device)->homeVariable).isEmpty();
}

/// A card brings its own app keys, and one may be that of another application on the phone.
bool isAppKeyFree(AM_Global::Device device, const QString& appKey)
{
    return !UConfig(appDatabasePath(device), true).getGroupsKeyList().contains(appKey);
}

bool flushToMedia()
{
    ::sync();
    return true;
}

bool report(bool moved)
{
    J2ME_PLIX_Error_Message(moved ? Status::Moved : Status::NotMoved);
    return moved;
}

} // namespace

bool J2ME_PLIX_PackageManager::moveToPhone(int suiteId, AM_Global::Device target)
{
    return move(kToPhone, suiteId, target);
}

bool J2ME_PLIX_PackageManager::moveToCard(int suiteId, AM_Global::Device target)
{
    return move(kToCard, suiteId, target);
}

bool J2ME_PLIX_PackageManager::move(const MoveRoute& route, int suiteId, AM_Global::Device target)
{
    const std::optional<MovableSuite> suite = examine(suiteId, route.kind);
    if (!suite)
        return report(false);
    const MoveRoute::Wording& wording =
        suite->midletCount == 1 ? route.oneMidlet : route.severalMidlets;
    if (!confirm(route.questionTitle, wording.question))
        return false;

    bool moved = false;
    {
        MoveProgress progress(route.progressTitle, wording.progress);
        moved = target != route.target ||
                (canReceive(target, *suite) && relocate(route, suiteId, progress));
        if (moved)
            progress.reach(MoveProgress::kDone);
    }
    return report(moved);
}

bool J2ME_PLIX_PackageManager::relocate(const MoveRoute& route, int suiteId, MoveProgress& progress)
{
    // Inside another transaction of this process, the markers are that one's.
    const TransactionLock lock;
    int settledId = suiteId;
    if (!lock.isOutermost() || !settleLeftoverMarker(settledId))
        return false;
    // The move that the power cut stopped has just been finished.
    if (settledId != suiteId)
        return deviceOf(settledId) == route.target;
    const std::optional<Registration> old = findRegistration(suiteId);
    if (!old || old->device != route.source)
        return false;

    SuiteCopy copy(suiteId, route.source, route.target);
    // With each step, the progress that it leads to. All of it can be taken back.
    const std::pair<std::function<bool()>, int> steps[] = {
        {[&] { return isAppKeyFree(route.target, old->appKey); }, 5},
        {[&] { return copy.plan() && copy.mark(); }, 8},
        {[&] { return copy.copyFiles(); }, 15},
        {[&] { return copy.adaptRegistry(); }, 18},
        {[&] { return copy.adaptPermissions(); }, 20},
        {[&] { return copy.takeId(); }, 25},
        {[&] { return copy.enterInIndex(); }, 30},
        {[&] { return noteRegistrations(*old, suiteId, copy) && registerCopy(*old, copy); }, 35},
        {[&] { return unregisterOriginal(*old, suiteId, copy) && flushToMedia(); }, 40},
    };
    for (const auto& [step, value] : steps) {
        if (!step() || !progress.reach(value))
            return false;
    }

    // Once the original has lost its line, the copy is the suite, and the move is done. What a
    // power cut or a file that cannot be removed leaves of the original, the next transaction
    // removes under the marker.
    if (!writeRemovalMarker(suiteId))
        return false;
    const bool removed = J2ME_PLIX_Remove(suiteId) == Status::Ok;
    // A card taken out meanwhile may hold the original still, listed or half removed, whatever the
    // removal says: the copy is then the suite, and the marker waits for the card.
    const bool isSourceOut = !isDevicePresent(route.source);
    if (!removed && !isSourceOut && !isUnlisted(indexPathOf(route.source), suiteId)) {
        removeMarker(Marker::Removal);
        return false;
    }
    copy.keep();
    removeMoveNote();
    removeMarker(Marker::Install);
    if (removed && !isSourceOut)
        removeMarker(Marker::Removal);
    announceAnew(*old, route.target, MenuFolder::kJava);
    progress.reach(MoveProgress::kOriginalRemoved);
    return true;
}

/// Notes the original's registration before the copy's is written and the original's dropped. The
/// undo puts them back from the note, as what is on disk then asks: a write that reports failure
/// may have taken place, and the next transaction does the same for an undo that fails.
bool J2ME_PLIX_PackageManager::noteRegistrations(const Registration& old, int suiteId,
                                                 SuiteCopy& copy)
{
    const MoveNote note{suiteId, copy.id(),
                        SavedRegistration(appDatabasePath(old.device), old.appKey)};
    if (!note.write())
        return false;
    copy.onUndo([note] { return note.takeBack(); });
    return true;
}

/// Hands the push registrations to the copy and drops the original's group, both to be taken back
/// should the original keep its line: the registrations here, the group from the move's note.
bool J2ME_PLIX_PackageManager::unregisterOriginal(const Registration& old, int suiteId,
                                                  SuiteCopy& copy)
{
    if (!dropAppEntry(appDatabasePath(old.device), old.appKey))
        return false;
    J2ME_PLIX_MoveToPushRegistry(copy.id(), suiteId);
    copy.onUndo([suiteId, copyId = copy.id()] {
        J2ME_PLIX_MoveToPushRegistry(suiteId, copyId);
        return true;
    });
    return true;
}

bool J2ME_PLIX_PackageManager::registerCopy(Registration old, SuiteCopy& copy)
{
    const AppEntry entry = readAppEntry(old.device, old.appKey).movedTo(copy.id(), copy.home());
    const QString path = appDatabasePath(entry.device);
    copy.removeOnUndoIfNew(path);
    UConfig database(path, false);
    return writeEntry(database, JPM_REREGISTER, old.appKey, entry);
}
