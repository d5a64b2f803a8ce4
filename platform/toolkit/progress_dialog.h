#pragma once

#include "platform/base/export.h"
#include "platform/toolkit/popup.h"

#include <QString>

namespace uqx {
class ProgressBar;
}

/// A progress bar with a percentage and "Cancel" on the right soft key.
///
/// The dialog appears only through `show()` and processes no events itself. Cancelling, by the soft
/// key or the clear key, leaves it on the screen: its owner asks `wasCancelled()` and decides.
class UQX_EXPORT UProgressDlg : public UPopup {
    Q_OBJECT

public:
    explicit UProgressDlg(QWidget* parent = nullptr, const char* name = nullptr, bool modal = true,
                          unsigned int flags = 0);
    UProgressDlg(const QString& title, const QString& text, int totalSteps,
                 int autoDismissTime = -1, QWidget* parent = nullptr, const char* name = nullptr,
                 bool modal = true, unsigned int flags = 0);

    void setProgressTotalStep(int totalSteps);
    [[nodiscard]] int totalSteps() const;

    /// Values outside 0 to `totalSteps()` count as the nearer end.
    void setProgress(int step);
    [[nodiscard]] int progress() const;

    /// Whether reaching the last step hides the dialog and resets it. On at first.
    void setAutoReset(bool on);

    /// Whether the percentage is shown below the bar. On at first.
    void setAutoPercentFlag(bool on);

    /// Where the percentage stands, as Qt::Alignment: 1 left, 2 right, 4 centre (at first).
    void setMMAlign(int alignment);

    [[nodiscard]] bool wasCancelled() const { return m_cancelled; }

    /// Forgets a cancellation, so that the work can go on from where the bar stands.
    void reset();

    /// Notes the cancellation.
    void reject() override;

signals:
    /// Emitted by every `setProgress`.
    void progressChanged(int step);

private:
    uqx::ProgressBar* m_bar;
    bool m_autoReset = true;
    bool m_cancelled = false;
};
