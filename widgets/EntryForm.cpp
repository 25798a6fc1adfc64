#include "widgets/EntryForm.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace widgets {

TEntryForm::TEntryForm(QWidget* parent, const QString& firstCaption, const QString& secondCaption, QWidget* beside)
    : QDialog(parent), first_(new QLineEdit(this)), second_(new QLineEdit(this))
{
    auto* layout = new QVBoxLayout(this);
    for (auto [caption, edit] : {std::pair{firstCaption, first_}, std::pair{secondCaption, second_}}) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(edit);
        layout->addWidget(label);
        if (edit == second_ && beside) {
            auto* row = new QHBoxLayout;
            row->addWidget(edit);
            row->addWidget(beside);
            layout->addLayout(row);
        } else {
            layout->addWidget(edit);
        }
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setDefault(true);
    ok_->setEnabled(false);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(first_, &QLineEdit::textChanged, this, &TEntryForm::EditorsChange);
    connect(second_, &QLineEdit::textChanged, this, &TEntryForm::EditorsChange);
}

void TEntryForm::EditorsChange()
{
    ok_->setEnabled(!first_->text().trimmed().isEmpty() && !second_->text().trimmed().isEmpty());
}

} // namespace widgets
