// The smallest caller: installs the suite that a descriptor names onto the phone, silently.

#include "javapm/java_package_manager.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    const QApplication application(argc, argv);
    const QString descriptor = QApplication::arguments().value(1);
    constexpr short kSilentlyOntoThePhone = 0x0100;

    J2ME_PLIX_PackageManager manager;
    const bool installed = manager.install({}, descriptor, kSilentlyOntoThePhone);

    std::printf("status %d, suite %d\n", manager.lastStatus(), manager.lastSuiteId());
    return installed ? 0 : 1;
}
