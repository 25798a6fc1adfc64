#pragma once
// The main window's status bar: 19 high, four sunken text panels, panel 0 taking what panels
// 1 to 3 (125, 60, 255) leave. Bold text marks a load error. A QStatusBar, so that it is the
// main window's status bar, but its panels are placed by StatusBarResize, not by its layout.
#include "app/StatusText.h"

#include <QStatusBar>

#include <array>

class QLabel;
class QProgressBar;

namespace app {

class TStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit TStatusBar(QWidget* parent = nullptr);

    void setTexts(const StatusTexts& texts);
    QString text(int panel) const;
    bool bold() const { return bold_; }
    int panelWidth(int panel) const;

    // The bar of a long load, over the right of the first panel: done of total rows, or a
    // moving bar while total is 0 (the reader cannot tell).
    void showProgress(qint64 done, qint64 total);
    void hideProgress();
    QProgressBar* progressBar() const { return progress_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void StatusBarResize();
    void updateToolTips();

    std::array<QLabel*, 4> panels_{};
    QProgressBar* progress_ = nullptr;
    bool bold_ = false;
};

} // namespace app
