#pragma once

#include "engine/undo_log.h"
#include "platform/am/am_global.h"
#include "storage/index_file.h"

#include <QString>

namespace plix {

/// Builds a copy of a downloaded suite under a new identifier on another device. Call the steps in
/// order, and stop at the first that fails. Unless keep() is called, the destructor takes back
/// everything they did. The copy gets its index line only once it is complete.
class SuiteCopy {
public:
    SuiteCopy(int suiteId, AM_Global::Device source, AM_Global::Device target);
    ~SuiteCopy();
    Q_DISABLE_COPY_MOVE(SuiteCopy)

    /// Checks the original and picks the identifier and the directory. Writes nothing.
    [[nodiscard]] bool plan();
    /// Names the copy in the install marker, so that what a power cut leaves of it is cleared away
    /// later. Only for the holder of the busy lock.
    [[nodiscard]] bool mark();
    [[nodiscard]] bool copyFiles();
    [[nodiscard]] bool adaptRegistry();
    [[nodiscard]] bool adaptPermissions();
    /// Advances the target's last identifier, and prepares a device that has never held a suite.
    [[nodiscard]] bool takeId();
    [[nodiscard]] bool enterInIndex();

    /// Adds to what the destructor undoes, the latest first.
    void onUndo(UndoLog::Step step);
    /// To be called before `path` may be created, with any missing parents. Those that are missing
    /// now are removed on undo.
    void removeOnUndoIfNew(const QString& path);

    /// Also keeps the marker, which the caller removes once the original is gone.
    void keep();

    /// The copy's identifier and directory, once planned.
    [[nodiscard]] int id() const { return m_copy.id; }
    [[nodiscard]] QString home() const { return m_copy.home; }

private:
    [[nodiscard]] bool prepareFirstUse();

    int m_suiteId;
    AM_Global::Device m_source;
    AM_Global::Device m_target;
    IndexEntry m_original;
    IndexEntry m_copy;
    UndoLog m_undo;
    bool m_marked = false;
};

} // namespace plix
