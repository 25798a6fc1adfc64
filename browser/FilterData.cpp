#include "browser/FilterData.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace browser {

TFilterDataForm::TFilterDataForm(QWidget* parent)
    : QDialog(parent), nameEdit_(new QLineEdit(this)), filterEdit_(new QLineEdit(this))
{
    nameEdit_->setObjectName(QStringLiteral("NameEdit"));
    filterEdit_->setObjectName(QStringLiteral("FilterEdit"));
    auto* layout = new QVBoxLayout(this);
    for (auto [caption, edit] : {std::pair{tr("&Name in menu:"), nameEdit_},
                                 std::pair{tr("&Filter (example: *.JPG;*.GIF):"), filterEdit_}}) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(edit);
        layout->addWidget(label);
        layout->addWidget(edit);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setDefault(true);
    ok_->setEnabled(false);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(nameEdit_, &QLineEdit::textChanged, this, &TFilterDataForm::EditorsChange);
    connect(filterEdit_, &QLineEdit::textChanged, this, &TFilterDataForm::EditorsChange);
    resize(340, sizeHint().height());
}

void TFilterDataForm::EditorsChange()
{
    ok_->setEnabled(!nameEdit_->text().trimmed().isEmpty() && !filterEdit_->text().trimmed().isEmpty());
}

bool RunFilterData(QWidget* parent, const QString& title, QString& name, QString& mask)
{
    TFilterDataForm form(parent);
    form.setWindowTitle(title);
    form.NameEdit()->setText(name);
    form.FilterEdit()->setText(mask);
    if (form.exec() != QDialog::Accepted)
        return false;
    name = form.NameEdit()->text();
    mask = form.FilterEdit()->text();
    return true;
}

} // namespace browser
