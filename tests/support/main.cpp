#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

// The real call flushes every file system of the machine, which makes parallel tests crawl.
extern "C" __attribute__((visibility("default"))) void sync() noexcept {}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A test forks while other threads run. GLib's allocator lock, held by one of them at that
    // moment, would stall every thread that the child then starts; Qt's own event loop has none.
    qputenv("QT_NO_GLIB", "1");
    const QTemporaryDir runtimeDirectory; // else Qt makes one of its own, and leaves it behind
    qputenv("XDG_RUNTIME_DIR", runtimeDirectory.path().toUtf8());
    const QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
