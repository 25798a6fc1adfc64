#include "browser/BmCfg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace browser {

TBmCfgForm::TBmCfgForm(QWidget* parent) : QDialog(parent), list_(new QListWidget(this))
{
    setWindowTitle(tr("Configure bookmarks"));
    list_->setObjectName(QStringLiteral("BmListBox"));
    auto* row = new QHBoxLayout;
    row->addWidget(list_, 1);
    auto* side = new QVBoxLayout;
    auto* up = new QPushButton(style()->standardIcon(QStyle::SP_ArrowUp), tr("&Up"), this);
    auto* down = new QPushButton(style()->standardIcon(QStyle::SP_ArrowDown), tr("&Down"), this);
    auto* del = new QPushButton(style()->standardIcon(QStyle::SP_TrashIcon), tr("Delete"), this);
    up->setObjectName(QStringLiteral("UpBtn"));
    down->setObjectName(QStringLiteral("DownBtn"));
    del->setObjectName(QStringLiteral("DeleteBtn"));
    for (QPushButton* b : {up, down, del}) {
        b->setAutoDefault(false);
        side->addWidget(b);
    }
    side->addStretch(1);
    row->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(up, &QPushButton::clicked, this, &TBmCfgForm::UpBtnClick);
    connect(down, &QPushButton::clicked, this, &TBmCfgForm::DownBtnClick);
    connect(del, &QPushButton::clicked, this, &TBmCfgForm::DeleteBtnClick);
    resize(420, 260);
}

void TBmCfgForm::SetBookmarks(const QStringList& paths)
{
    list_->clear();
    list_->addItems(paths);
    if (list_->count() > 0)
        list_->setCurrentRow(0);
}

QStringList TBmCfgForm::Bookmarks() const
{
    QStringList out;
    for (int i = 0; i < list_->count(); ++i)
        out.append(list_->item(i)->text());
    return out;
}

void TBmCfgForm::UpBtnClick()
{
    const int row = list_->currentRow();
    if (row <= 0)
        return;
    list_->insertItem(row - 1, list_->takeItem(row));
    list_->setCurrentRow(row - 1);
}

void TBmCfgForm::DownBtnClick()
{
    const int row = list_->currentRow();
    if (row < 0 || row >= list_->count() - 1)
        return;
    list_->insertItem(row + 1, list_->takeItem(row));
    list_->setCurrentRow(row + 1);
}

void TBmCfgForm::DeleteBtnClick()
{
    const int row = list_->currentRow();
    if (row < 0)
        return;
    delete list_->takeItem(row);
    if (list_->count() > 0)
        list_->setCurrentRow(qMin(row, list_->count() - 1));
}

bool RunBmCfg(QWidget* parent, QStringList& paths, const std::function<void(QWidget*)>& charsetFont)
{
    TBmCfgForm form(parent);
    if (charsetFont)
        charsetFont(form.BmListBox());
    form.SetBookmarks(paths);
    if (form.exec() != QDialog::Accepted)
        return false;
    paths = form.Bookmarks();
    return true;
}

} // namespace browser
