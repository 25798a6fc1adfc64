#pragma once
// The quick filter dialog: a mask typed in, or picked from the history shown under the field.
#include <QDialog>
#include <QStringList>

class QLineEdit;
class QListWidget;

namespace browser {

class TQuickFilterForm : public QDialog {
    Q_OBJECT
public:
    explicit TQuickFilterForm(QWidget* parent = nullptr);

    // The history becomes the field's list.
    void SetHistory(const QStringList& history);
    QStringList History() const;
    QString Text() const;

    QLineEdit* FilterCombo() const { return edit_; }
    QListWidget* FilterComboList() const { return list_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* edit_;
    QListWidget* list_;
};

// Runs the dialog with the history; on OK text is the field's text and the field's list goes
// back to history (the dialog adds nothing to it). Cancel changes neither.
bool RunQuickFilter(QWidget* parent, QStringList& history, QString& text);

} // namespace browser
