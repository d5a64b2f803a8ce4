#pragma once

#include "platform/am/am_global.h"
#include "tests/support/suite_builder.h"

#include <QList>
#include <QString>

/// The library's two entry functions, with their many outputs gathered in one value.
namespace plix::test {

/// What J2ME_PLIX_Install_New hands back. A preload fills in only what it knows.
struct Outcome {
    AM_Global::Device device = AM_Global::NoDevice;
    QString group = {};
    bool updating = false;
    int id = 0;
    int oldId = 0;
    int folderSize = 0;
    QString name = {};
    QString home = {};
    QString icon = {};
    int status = 0;
    QString notifyUrl = {};
    int timeout = 0;
    QList<QString> deleteNotifyUrls = {};
    QString nextUrl = {};
};

Outcome tryInstall(const SuiteFiles& files, AM_Global::Device device = AM_Global::Phone,
                   bool showUi = false, const QString& callerInfo = {},
                   const QString& midletUrl = {});

/// A silent install that must succeed. Returns the suite's identifier.
int install(const SuiteFiles& files, AM_Global::Device device = AM_Global::Phone);

/// The identifier is -1 unless the suite was recorded.
Outcome preload(const SuiteFiles& files, AM_Global::Device device = AM_Global::Phone);

} // namespace plix::test
