#include "widgets/MessageDlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace widgets {

namespace {

QStringList& texts()
{
    static QStringList t = QStringList(17); // empty until the message table hands its copy over
    return t;
}

struct ButtonInfo {
    TMsgDlgBtn button;
    const char* name;
    int text;   // message text index of the caption
    int result; // mrNone: the button does not close the box
};
constexpr ButtonInfo kButtons[] = {
    {mbYes, "Yes", 7, mrYes},
    {mbNo, "No", 8, mrNo},
    {mbOK, "OK", 9, mrOk},
    {mbCancel, "Cancel", 10, mrCancel},
    {mbAbort, "Abort", 11, mrAbort},
    {mbRetry, "Retry", 12, mrRetry},
    {mbIgnore, "Ignore", 13, mrIgnore},
    {mbAll, "All", 14, mrAll},
    {mbNoToAll, "NoToAll", 15, mrNoToAll},
    {mbYesToAll, "YesToAll", 16, mrYesToAll},
    {mbHelp, "Help", 17, mrNone},
};

QPushButton* addButton(QDialog* dlg, QHBoxLayout* row, const QString& caption, const char* name)
{
    auto* b = new QPushButton(caption, dlg);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    b->setMinimumWidth(75);
    row->addWidget(b);
    return b;
}

} // namespace

void SetDialogTexts(const QStringList& t)
{
    for (int i = 0; i < t.size() && i < texts().size(); ++i)
        texts()[i] = t.at(i);
}

QString DialogText(int index) { return index >= 1 && index <= texts().size() ? texts().at(index - 1) : QString(); }

TMessageForm::TMessageForm(QWidget* parent, const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("MessageForm"));
    static constexpr int kTitle[] = {3, 4, 5, 6};
    static constexpr QStyle::StandardPixmap kIcon[] = {QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical,
                                                       QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxQuestion};
    const int t = int(type);
    setWindowTitle(type == TMsgDlgType::mtCustom ? QApplication::applicationName() : DialogText(kTitle[t]));

    auto* top = new QHBoxLayout;
    if (type != TMsgDlgType::mtCustom) {
        auto* icon = new QLabel(this);
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        icon->setPixmap(style()->standardIcon(kIcon[t], nullptr, this).pixmap(size, size));
        icon->setAlignment(Qt::AlignTop);
        top->addWidget(icon);
    }
    auto* text = new QLabel(msg, this);
    text->setObjectName(QStringLiteral("Message"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setTextFormat(Qt::PlainText);
    top->addWidget(text, 1);

    auto* row = new QHBoxLayout;
    row->addStretch();
    if (buttons == 0)
        buttons = mbOK;
    // The default button is OK, else Yes, else Retry; the cancel button Cancel, else No, else OK.
    const TMsgDlgBtn def = (buttons & mbOK) ? mbOK : (buttons & mbYes) ? mbYes : mbRetry;
    const TMsgDlgBtn cancel = (buttons & mbCancel) ? mbCancel : (buttons & mbNo) ? mbNo : mbOK;
    int cancelResult = mrCancel;
    for (const ButtonInfo& info : kButtons) {
        if (!(buttons & info.button))
            continue;
        QPushButton* b = addButton(this, row, DialogText(info.text), info.name);
        if (info.button == def) {
            b->setDefault(true);
            b->setFocus();
        }
        if (info.button == cancel)
            cancelResult = info.result;
        const int result = info.result;
        if (result != mrNone)
            connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
    }
    row->addStretch();
    // Escape and the close button answer as the cancel button would.
    connect(this, &QDialog::rejected, this, [this, cancelResult] { setResult(cancelResult); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Wide enough for the text on one line where it fits, so paths do not wrap at every "/".
    int widest = 0;
    for (const QString& line : msg.split(QLatin1Char('\n')))
        widest = std::max(widest, text->fontMetrics().horizontalAdvance(line));
    text->setMinimumWidth(std::min(480, widest + 4));
    text->setMaximumWidth(480);
}

QPushButton* TMessageForm::button(TMsgDlgBtn b) const
{
    for (const ButtonInfo& info : kButtons)
        if (info.button == b)
            return findChild<QPushButton*>(QString::fromLatin1(info.name));
    return nullptr;
}

QString TMessageForm::message() const
{
    const auto* l = findChild<QLabel*>(QStringLiteral("Message"));
    return l ? l->text() : QString();
}

int MessageDlg(QWidget* parent, const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons)
{
    TMessageForm dlg(parent, msg, type, buttons);
    dlg.exec();
    return dlg.result();
}

TInputForm::TInputForm(QWidget* parent, const QString& caption, const QString& prompt, const QString& value)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("InputForm"));
    setWindowTitle(caption);
    auto* label = new QLabel(prompt, this);
    label->setTextFormat(Qt::PlainText);
    edit_ = new QLineEdit(value, this);
    edit_->setMinimumWidth(320);
    label->setBuddy(edit_);
    edit_->selectAll();

    auto* row = new QHBoxLayout;
    row->addStretch();
    QPushButton* ok = addButton(this, row, DialogText(1), "OK");
    QPushButton* cancel = addButton(this, row, DialogText(2), "Cancel");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(edit_);
    layout->addSpacing(8);
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    edit_->setFocus();
}

QString TInputForm::value() const { return edit_->text(); }

bool InputQuery(QWidget* parent, const QString& caption, const QString& prompt, QString& value)
{
    TInputForm dlg(parent, caption, prompt, value);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    value = dlg.value();
    return true;
}

} // namespace widgets
