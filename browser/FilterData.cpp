#include "browser/FilterData.h"

#include <QLineEdit>

namespace browser {

TFilterDataForm::TFilterDataForm(QWidget* parent)
    : TEntryForm(parent, tr("&Name in menu:"), tr("&Filter (example: *.JPG;*.GIF):"))
{
    first_->setObjectName(QStringLiteral("NameEdit"));
    second_->setObjectName(QStringLiteral("FilterEdit"));
    resize(340, sizeHint().height());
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
