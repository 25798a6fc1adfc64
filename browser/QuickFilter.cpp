#include "browser/QuickFilter.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace browser {

TQuickFilterForm::TQuickFilterForm(QWidget* parent)
    : QDialog(parent), edit_(new QLineEdit(this)), list_(new QListWidget(this))
{
    setWindowTitle(tr("Quick Filter"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(tr("New filter (example: *.JPEG;*.GIF):"), this);
    label->setBuddy(edit_);
    edit_->setObjectName(QStringLiteral("FilterCombo"));
    list_->setObjectName(QStringLiteral("FilterComboList"));
    list_->setFocusPolicy(Qt::ClickFocus);
    layout->addWidget(label);
    layout->addWidget(edit_);
    layout->addWidget(list_, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Picking an entry copies it into the field, as a simple combo box does; Up and Down in the
    // field walk the list the same way.
    connect(list_, &QListWidget::currentTextChanged, edit_, &QLineEdit::setText);
    connect(list_, &QListWidget::itemActivated, this, &QDialog::accept);
    edit_->installEventFilter(this);
    resize(320, 220);
}

void TQuickFilterForm::SetHistory(const QStringList& history)
{
    list_->clear();
    list_->addItems(history);
}

QStringList TQuickFilterForm::History() const
{
    QStringList out;
    for (int i = 0; i < list_->count(); ++i)
        out.append(list_->item(i)->text());
    return out;
}

QString TQuickFilterForm::Text() const { return edit_->text(); }

bool TQuickFilterForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit_ && event->type() == QEvent::KeyPress && list_->count() > 0) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            const int row = list_->currentRow() + (key == Qt::Key_Down ? 1 : -1);
            list_->setCurrentRow(qBound(0, row, list_->count() - 1));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool RunQuickFilter(QWidget* parent, QStringList& history, QString& text)
{
    TQuickFilterForm form(parent);
    form.SetHistory(history);
    if (form.exec() != QDialog::Accepted)
        return false;
    text = form.Text();
    history = form.History();
    return true;
}

} // namespace browser
