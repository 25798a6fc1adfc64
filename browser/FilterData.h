#pragma once
// The custom filter entry dialog: a menu name and a mask, OK only while both hold something.
#include "widgets/EntryForm.h"

namespace browser {

class TFilterDataForm : public widgets::TEntryForm {
    Q_OBJECT
public:
    explicit TFilterDataForm(QWidget* parent = nullptr);

    QLineEdit* NameEdit() const { return first_; }
    QLineEdit* FilterEdit() const { return second_; }
};

// Runs the dialog titled title on name and mask; on OK both hold the texts as typed.
bool RunFilterData(QWidget* parent, const QString& title, QString& name, QString& mask);

} // namespace browser
