#pragma once
// The custom filter entry dialog: a menu name and a mask, OK only while both hold something.
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace browser {

class TFilterDataForm : public QDialog {
    Q_OBJECT
public:
    explicit TFilterDataForm(QWidget* parent = nullptr);

    QLineEdit* NameEdit() const { return nameEdit_; }
    QLineEdit* FilterEdit() const { return filterEdit_; }
    QPushButton* OkBtn() const { return ok_; }

private:
    void EditorsChange();

    QLineEdit* nameEdit_;
    QLineEdit* filterEdit_;
    QPushButton* ok_;
};

// Runs the dialog titled title on name and mask; on OK both hold the texts as typed.
bool RunFilterData(QWidget* parent, const QString& title, QString& name, QString& mask);

} // namespace browser
