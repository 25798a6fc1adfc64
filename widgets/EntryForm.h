#pragma once
// A small entry dialog of two labelled fields, OK only while both hold something other than
// blanks; the custom filter and program editors are built on it.
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace widgets {

class TEntryForm : public QDialog {
    Q_OBJECT
public:
    QPushButton* OkBtn() const { return ok_; }

protected:
    // beside, when given, stands to the right of the second field (a "..." button).
    TEntryForm(QWidget* parent, const QString& firstCaption, const QString& secondCaption, QWidget* beside = nullptr);

    QLineEdit* first_;
    QLineEdit* second_;

private:
    void EditorsChange();

    QPushButton* ok_;
};

} // namespace widgets
