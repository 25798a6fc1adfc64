#include "app/StatusBar.h"

#include <QLabel>
#include <QProgressBar>

#include <algorithm>

namespace app {

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent)
{
    setObjectName(QStringLiteral("StatusBar"));
    setSizeGripEnabled(false);
    setFixedHeight(19);
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setIndent(2);
        label->setTextFormat(Qt::PlainText); // file names are never markup
        panels_[i] = label;
    }
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("LoadProgress"));
    progress_->setTextVisible(false);
    progress_->hide();
    StatusBarResize();
}

void TStatusBar::showProgress(qint64 done, qint64 total)
{
    // The bar counts in thousandths: row counts beyond an int are no rarity for a huge picture.
    if (total > 0) {
        progress_->setRange(0, 1000);
        progress_->setValue(int(std::clamp<qint64>(done * 1000 / total, 0, 1000)));
    } else {
        progress_->setRange(0, 0);
    }
    if (!progress_->isVisible()) {
        progress_->show();
        progress_->raise();
    }
}

void TStatusBar::hideProgress() { progress_->hide(); }

void TStatusBar::setTexts(const StatusTexts& texts)
{
    if (texts.bold != bold_) {
        bold_ = texts.bold;
        QFont f = font();
        f.setBold(bold_);
        for (QLabel* label : panels_)
            label->setFont(f);
    }
    for (std::size_t i = 0; i < panels_.size(); ++i)
        panels_[i]->setText(texts.panel[i]);
    updateToolTips();
}

void TStatusBar::updateToolTips()
{
    // The panels keep their classic widths; a text that a larger font does not fit into them
    // (a long file name, "10000x10000, True color") is still there in full under the mouse.
    for (QLabel* label : panels_) {
        const int room = label->contentsRect().width() - label->indent();
        const bool clipped = label->fontMetrics().horizontalAdvance(label->text()) > room;
        label->setToolTip(clipped ? label->text() : QString());
    }
}

QString TStatusBar::text(int panel) const { return panels_.at(std::size_t(panel))->text(); }

int TStatusBar::panelWidth(int panel) const { return panels_.at(std::size_t(panel))->width(); }

void TStatusBar::resizeEvent(QResizeEvent* event)
{
    QStatusBar::resizeEvent(event);
    StatusBarResize();
}

void TStatusBar::StatusBarResize()
{
    const std::array<int, 4> w = StatusPanelWidths(width());
    int x = 0;
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        panels_[i]->setGeometry(x, 1, w[i], height() - 1);
        x += w[i];
    }
    const int barWidth = std::min(160, w[0]);
    progress_->setGeometry(w[0] - barWidth, 3, barWidth, height() - 5);
    updateToolTips();
}

} // namespace app
