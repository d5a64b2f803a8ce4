/*
 * Draws a progress bar beneath the text of a pop-up and tracks how far the work has come. The bar
 * widget holds step, total and look as plain fields, which the dialog writes before it asks for a
 * repaint. Only `setProgress` also emits a signal and can hide the dialog. Cancelling sets a flag
 * that the owner has to poll.
 */
#include "platform/toolkit/progress_dialog.h"

#include "platform/toolkit/theme.h"

#include <QPainter>

#include <algorithm>

namespace uqx {

class ProgressBar : public QWidget {
public:
    int step = 0;
    int totalSteps = 0;
    bool showPercentage = true;
    Qt::Alignment alignment = Qt::AlignHCenter;

    ProgressBar() { setFixedHeight(kHeight); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Rounds down, so 199 of 200 steps give 99, and 100 appears only at the last step. The
        // 64-bit product cannot overflow, and a total of 0 gives 0 instead of a division by zero.
        const qint64 percent = qint64{100} * step / std::max(totalSteps, 1);
        const QRect area = rect() - theme::kTextMargins;
        QRectF bar(area.topLeft(), QSizeF(area.width(), kBarHeight));

        QPainter painter(this);
        painter.fillRect(rect(), theme::kPaper);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::kRule);
        painter.drawRoundedRect(bar, kBarHeight / 2, kBarHeight / 2);
        bar.setWidth(bar.width() * static_cast<qreal>(percent) / 100);
        painter.setBrush(theme::kAccent);
        painter.drawRoundedRect(bar, kBarHeight / 2, kBarHeight / 2);

        if (showPercentage) {
            painter.setPen(theme::kInk);
            painter.setFont(theme::font());
            painter.drawText(area, QString::number(percent) + '%', alignment | Qt::AlignBottom);
        }
    }

private:
    static constexpr int kHeight = 52;
    static constexpr qreal kBarHeight = 10;
};

} // namespace uqx

namespace {
constexpr int kDefaultSteps = 100;
}

UProgressDlg::UProgressDlg(QWidget* parent, const char* name, bool modal, unsigned int flags)
    : UProgressDlg({}, {}, kDefaultSteps, -1, parent, name, modal, flags)
{}

UProgressDlg::UProgressDlg(const QString& title, const QString& text, int totalSteps,
                           int autoDismissTime, QWidget* parent, const char* name, bool modal,
                           unsigned int flags)
    : UPopup(parent, name, modal, flags), m_bar(new uqx::ProgressBar)
{
    setTitle(title);
    setInstructText(text);
    // The empty left label leaves that key without effect, so Cancel is the only default answer.
    setDefaultSoftkeyText({}, tr("TXT_RID_SOFTKEY_CANCEL", "Cancel"));
    setAutoDismissTime(autoDismissTime);
    setProgressTotalStep(totalSteps);
    addFooter(m_bar);
}

void UProgressDlg::setProgressTotalStep(int totalSteps)
{
    // A total of at least 0 keeps the bounds of the clamp in `setProgress` in order. Lowering it
    // pulls the step along, so 80 of 100 becomes 50 of 50, without a signal or an automatic reset.
    m_bar->totalSteps = std::max(totalSteps, 0);
    m_bar->step = std::min(m_bar->step, m_bar->totalSteps);
    m_bar->update();
}

int UProgressDlg::totalSteps() const
{
    return m_bar->totalSteps;
}

void UProgressDlg::setProgress(int step)
{
    m_bar->step = std::clamp(step, 0, totalSteps());
    m_bar->update();
    emit progressChanged(progress());
    // Reads both values afresh, because a slot connected to the signal may have changed them. The
    // reset leaves the step alone, so the bar stays full until the next `setProgress`.
    if (m_autoReset && progress() == totalSteps()) {
        hide();
        reset();
    }
}

int UProgressDlg::progress() const
{
    return m_bar->step;
}

void UProgressDlg::setAutoReset(bool on)
{
    m_autoReset = on;
}

void UProgressDlg::setAutoPercentFlag(bool on)
{
    m_bar->showPercentage = on;
    m_bar->update();
}

void UProgressDlg::setMMAlign(int alignment)
{
    // Painting adds the bottom alignment itself, so vertical bits are dropped: 0x84 becomes 4.
    m_bar->alignment = Qt::Alignment::fromInt(alignment) & Qt::AlignHorizontal_Mask;
    m_bar->update();
}

void UProgressDlg::reset()
{
    m_cancelled = false;
}

void UProgressDlg::reject()
{
    // The base class is deliberately not called: QDialog would hide the dialog and end `exec()`.
    m_cancelled = true;
}
