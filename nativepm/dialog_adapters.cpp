/*
 * Puts the toolkit's message and progress dialogs behind the interfaces that a package manager
 * calls. Each class inherits an interface and a dialog, and its overrides pass their arguments on
 * to the dialog. The calls name the base class because an unqualified call to a function of the
 * same name would find the override again and recurse without end.
 */
#include "nativepm/dialog_adapters.h"

namespace {

constexpr int kNeverDismiss = -1;

} // namespace

// This base constructor is given no type, so the body sets it. Any nonzero `modal` makes the box
// modal.
AM_MsgBoxImpl::AM_MsgBoxImpl(QWidget* parent, const char* name, int modal, unsigned int flags)
    : UMessageDlg(parent, name, modal != 0, flags)
{
    UMessageDlg::setType(UMessageDlg::Information);
}

// The instruction text starts empty and has to come through setInstructText(). The icon is set in
// the body, as it is not among the base constructor's arguments.
AM_MsgBoxImpl::AM_MsgBoxImpl(QWidget* parent, const QString& title, const QPixmap& icon,
                             const QString& /*key1*/, const QString& /*key2*/,
                             const QString& /*key3*/, const char* name, int modal,
                             unsigned int flags, int autoDismissTime)
    : UMessageDlg(title, {}, UMessageDlg::Information, autoDismissTime, parent, name, modal != 0,
                  flags)
{
    UPopup::setTitleIcon(icon);
}

void AM_MsgBoxImpl::setType(MsgBoxType type)
{
    // The cast relies on both enums having the same numbers, such as 2 for Information. If one
    // were renumbered, this would still compile but select another type.
    UMessageDlg::setType(static_cast<MessageDlgType>(type));
}

void AM_MsgBoxImpl::setTitle(const QString& title)
{
    UPopup::setTitle(title);
}

void AM_MsgBoxImpl::setInstructText(const QString& text)
{
    UPopup::setInstructText(text);
}

void AM_MsgBoxImpl::setTitleIcon(const QPixmap& icon)
{
    UPopup::setTitleIcon(icon);
}

void AM_MsgBoxImpl::setKeyText(const QString& left, const QString& right, const QString& /*third*/)
{
    UPopup::setSoftkeyText(left, right);
}

void AM_MsgBoxImpl::setAutoDismissTime(int milliseconds)
{
    UPopup::setAutoDismissTime(milliseconds);
}

int AM_MsgBoxImpl::exec()
{
    // The result is passed on unchanged, so the interface's 1 or 0 has to come from the dialog
    // itself.
    return UMessageDlg::exec();
}

AM_ProgressDlgImpl::AM_ProgressDlgImpl(QWidget* parent, const char* name, bool modal,
                                       unsigned int flags)
    : UProgressDlg(parent, name, modal, flags)
{}

AM_ProgressDlgImpl::AM_ProgressDlgImpl(const QString& title, const QString& text,
                                       const QString& /*cancelText*/, int totalSteps,
                                       QWidget* parent, const char* name, bool modal,
                                       unsigned int flags)
    : UProgressDlg(title, text, totalSteps, kNeverDismiss, parent, name, modal, flags)
{}

void AM_ProgressDlgImpl::setTitle(const QString& title)
{
    UPopup::setTitle(title);
}

void AM_ProgressDlgImpl::setInstructText(const QString& text)
{
    UPopup::setInstructText(text);
}

void AM_ProgressDlgImpl::setProgressTotalStep(int totalSteps)
{
    UProgressDlg::setProgressTotalStep(totalSteps);
}

void AM_ProgressDlgImpl::setProgress(int step)
{
    UProgressDlg::setProgress(step);
}

void AM_ProgressDlgImpl::setAutoReset(bool on)
{
    UProgressDlg::setAutoReset(on);
}

// The interface declares this pure virtual, so the class needs a body here to be instantiable.
void AM_ProgressDlgImpl::setCancelButtonText(const QString& /*text*/) {}

void AM_ProgressDlgImpl::show()
{
    UProgressDlg::show();
}

void AM_ProgressDlgImpl::hide()
{
    UProgressDlg::hide();
}
