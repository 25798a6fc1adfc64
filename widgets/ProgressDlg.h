#pragma once
// The progress window of a long file operation: its title, the file at work, a bar and Cancel.
// Cancel (or Esc, or closing the window) asks once for the work to stop; the window stays until
// its owner closes it, when the work has ended.
#include <QDialog>

#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;

namespace widgets {

class TProgressForm : public QDialog {
    Q_OBJECT
public:
    TProgressForm(QWidget* parent, const QString& title);
    void setText(const QString& text);
    void setProgress(std::int64_t done, std::int64_t total);
    bool cancelRequested() const { return cancelRequested_; }
    QPushButton* cancelButton() const { return cancel_; }
    QProgressBar* bar() const { return bar_; }

    void reject() override; // the work decides when the window goes

signals:
    void CancelRequested();

private:
    QLabel* text_;
    QProgressBar* bar_;
    QPushButton* cancel_;
    bool cancelRequested_ = false;
};

} // namespace widgets
