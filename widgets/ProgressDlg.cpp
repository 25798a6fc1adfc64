#include "widgets/ProgressDlg.h"

#include "widgets/MessageDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace widgets {

TProgressForm::TProgressForm(QWidget* parent, const QString& title) : QDialog(parent)
{
    setObjectName(QStringLiteral("ProgressForm"));
    setWindowTitle(title);
    setModal(true);
    text_ = new QLabel(this);
    text_->setTextFormat(Qt::PlainText);
    text_->setMinimumWidth(360);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 1000);
    bar_->setValue(0);
    const QString caption = DialogText(10);
    cancel_ = new QPushButton(caption.isEmpty() ? tr("Cancel") : caption, this);
    cancel_->setObjectName(QStringLiteral("Cancel"));
    cancel_->setMinimumWidth(75);
    connect(cancel_, &QPushButton::clicked, this, &TProgressForm::reject);

    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(bar_);
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TProgressForm::setText(const QString& text) { text_->setText(text); }

void TProgressForm::setProgress(std::int64_t done, std::int64_t total)
{
    bar_->setValue(total > 0 ? int(done * 1000 / total) : 0);
}

void TProgressForm::reject()
{
    if (cancelRequested_)
        return;
    cancelRequested_ = true;
    cancel_->setEnabled(false);
    emit CancelRequested();
}

} // namespace widgets
