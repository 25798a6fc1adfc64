#include "convert/UpDownEdit.h"

#include "convert/ConvertSizes.h"

#include <QLineEdit>

#include <algorithm>

namespace convert {

TUpDownEdit::TUpDownEdit(QWidget* parent) : QAbstractSpinBox(parent)
{
    connect(lineEdit(), &QLineEdit::textChanged, this, &TUpDownEdit::textChanged);
}

void TUpDownEdit::SetLimits(int min, int max)
{
    min_ = min;
    max_ = std::max(min, max);
    update(); // the arrows' enabled look
}

void TUpDownEdit::SetPosition(int value) { SetText(QString::number(value)); }

void TUpDownEdit::SetText(const QString& text) { lineEdit()->setText(text); }

void TUpDownEdit::stepBy(int steps)
{
    bool ok = false;
    const int now = EditNumber(text(), &ok);
    const long long next = ok ? static_cast<long long>(now) + steps : min_;
    SetPosition(int(std::clamp<long long>(next, min_, max_)));
    selectAll();
}

QValidator::State TUpDownEdit::validate(QString&, int&) const { return QValidator::Acceptable; }

QAbstractSpinBox::StepEnabled TUpDownEdit::stepEnabled() const
{
    bool ok = false;
    const int now = EditNumber(text(), &ok);
    if (!ok)
        return StepUpEnabled | StepDownEnabled;
    StepEnabled e = StepNone;
    if (now < max_)
        e |= StepUpEnabled;
    if (now > min_)
        e |= StepDownEnabled;
    return e;
}

} // namespace convert
