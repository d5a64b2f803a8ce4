#include "examples/appmanager/user.h"

#include "examples/appmanager/console.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <csignal>
#include <utility>

namespace appmanager {
namespace {

constexpr char kNoDisplay[] = "offscreen";

/// The Qt platforms to try, in order. The last one always starts.
QByteArray platformsFor(const Request& request)
{
    if (request.yes)
        return kNoDisplay;
    QByteArrayList platforms;
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        platforms << qgetenv("QT_QPA_PLATFORM");
    else if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        platforms << "xcb";
    else if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        platforms << "wayland";
    return (platforms << kNoDisplay).join(';');
}

/// Leaves out what Qt says about having no desktop.
void showQtMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (!message.contains("XDG_RUNTIME_DIR") && !message.contains("runtime directory") &&
        !message.startsWith("This plugin does not support"))
        complain(message);
}

std::unique_ptr<QApplication> startGui(const Request& request)
{
    // Qt would take some of the real arguments for its own.
    static char name[] = "appmanager";
    static char* arguments[] = {name, nullptr};
    static int count = 1;

    qInstallMessageHandler(showQtMessage);
    qputenv("QT_QPA_PLATFORM", platformsFor(request));
    return std::make_unique<QApplication>(count, arguments);
}

bool hasDisplay()
{
    return QApplication::platformName() != kNoDisplay && QApplication::platformName() != "minimal";
}

/// A name such as "007-choose-location.png", numbered after the pictures that are already there.
QString nextPictureIn(const QDir& folder, const QString& title)
{
    constexpr int kDigits = 3;
    constexpr int kLongestTitle = 40;
    static const QRegularExpression accents("\\p{Mn}");
    static const QRegularExpression separators("[^a-z0-9]+");

    qlonglong last = 0;
    for (const QString& name : folder.entryList({"*.png"}))
        last = std::max<qlonglong>(last, name.section(separators, 0, 0).toInt());
    const QString plain = title.normalized(QString::NormalizationForm_D).remove(accents).toLower();
    QStringList words = plain.left(kLongestTitle).split(separators, Qt::SkipEmptyParts);
    words.prepend(QString::number(last + 1).rightJustified(kDigits, '0'));
    return folder.filePath(words.join('-') + ".png");
}

} // namespace

User::User(const Request& request)
    : m_screens(request.screens), m_application(startGui(request)), m_automatic(!hasDisplay())
{
    if (m_screens && !QDir().mkpath(*m_screens))
        throw UsageError{"cannot make the folder " + *m_screens};
    // Dialogs are printed in the middle of an install, which a reader that leaves must not cut off.
    std::signal(SIGPIPE, [](int) {});

    if (m_automatic)
        m_driver.acceptAll();
    else
        m_driver.leaveToUser();
    m_driver.watch([this](const uqx::Screen& screen) { notice(screen); });
}

bool User::visit(QWidget* window)
{
    const uqx::Screen screen(window);
    if (!screen.isOpen())
        return false;

    const int tabCount = screen.read().tabCount;
    for (int tab = 1; tab < tabCount; ++tab) {
        screen.press(uqx::Key::Next);
        record(screen);
    }
    for (int tab = 1; tab < tabCount; ++tab)
        screen.press(uqx::Key::Previous);

    if (m_automatic)
        window->hide();
    while (screen.isOpen())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return true;
}

void User::notice(const uqx::Screen& screen)
{
    // The driver also reports each step of a progress bar, which adds nothing to its transcript.
    const qsizetype seen = m_driver.transcript().size();
    if (std::exchange(m_screensSeen, seen) != seen)
        record(screen);
}

void User::record(const uqx::Screen& screen) const
{
    const uqx::Shown shown = screen.read();
    if (m_automatic) {
        for (const QString& line : uqx::describe(shown).split('\n'))
            print(printable(line));
    }
    if (m_screens) {
        const QString path =
            nextPictureIn(*m_screens, shown.title.isEmpty() ? shown.text : shown.title);
        orComplain(screen.picture().save(path), "cannot write " + path);
    }
}

} // namespace appmanager
