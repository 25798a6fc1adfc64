#include "widgets/NamePrompt.h"

#include "widgets/MessageDlg.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace widgets {

bool IsFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(u'/') &&
           !name.contains(QChar(0));
}

bool NameQuery(QWidget* parent, const QString& caption, const QString& prompt, QString& name)
{
    TInputForm dlg(parent, caption, prompt, name.left(kMaxFileNameLength));
    QLineEdit* edit = dlg.edit();
    edit->setMaxLength(kMaxFileNameLength);
    edit->selectAll();
    if (QPushButton* ok = dlg.findChild<QPushButton*>(QStringLiteral("OK"))) {
        auto update = [ok](const QString& text) { ok->setEnabled(IsFileName(text)); };
        QObject::connect(edit, &QLineEdit::textChanged, ok, update);
        update(edit->text());
    }
    dlg.adjustSize();
    if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        dlg.move(screen->availableGeometry().center() - dlg.rect().center());
    if (dlg.exec() != QDialog::Accepted || !IsFileName(dlg.value()))
        return false;
    name = dlg.value();
    return true;
}

} // namespace widgets
