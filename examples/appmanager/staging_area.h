#pragma once

#include "platform/simulator/phone_folder.h"

#include <QString>
#include <QTemporaryDir>

namespace appmanager {

/// The phone has no room for a file. That is a refusal, and no fault of the command line.
struct PhoneFull {
    QString message;
};

/// A new folder in phone memory for copies of the user's files, since an install deletes its
/// sources. It goes away with the object, along with whatever is left in it.
class StagingArea {
public:
    explicit StagingArea(const uqx::PhoneFolder& phone);

    /// Removes the folders that a killed command left behind, with the copies in them. Only to be
    /// called while no other command runs on the phone.
    static void sweepLeftovers(const uqx::PhoneFolder& phone);

    /// Copies the file in, under its own name, and returns the path of the copy.
    /// Throws PhoneFull or UsageError when that fails.
    QString add(const QString& file) const;

private:
    QTemporaryDir m_folder;
};

} // namespace appmanager
