#pragma once
// The program's own message box and one-line input dialog. Their titles and button captions are
// a copy of message texts 1 to 17, handed over once at start-up (SetDialogTexts).
#include <QDialog>
#include <QStringList>

#include <memory>

class QLineEdit;
class QPushButton;

namespace widgets {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons, in the order they stand in the box.
enum TMsgDlgBtn : unsigned {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
    mbAll = 1u << 7,
    mbNoToAll = 1u << 8,
    mbYesToAll = 1u << 9,
    mbHelp = 1u << 10,
};
using TMsgDlgButtons = unsigned;
inline constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
inline constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;

enum TModalResult {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
};

// texts[i] is message text i + 1: OK, Cancel, the four titles, then the eleven button captions.
void SetDialogTexts(const QStringList& texts);
QString DialogText(int index); // 1..17

class TMessageForm : public QDialog {
    Q_OBJECT
public:
    TMessageForm(QWidget* parent, const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons);
    // The button of b, or nullptr when the box has none.
    QPushButton* button(TMsgDlgBtn b) const;
    QString message() const;
};

// Runs the box modally and returns the button pressed (mrCancel when closed otherwise).
int MessageDlg(QWidget* parent, const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons);

class TInputForm : public QDialog {
    Q_OBJECT
public:
    TInputForm(QWidget* parent, const QString& caption, const QString& prompt, const QString& value);
    QString value() const;
    QLineEdit* edit() const { return edit_; }

private:
    QLineEdit* edit_;
};

// True when OK was pressed; value then holds the edited text.
bool InputQuery(QWidget* parent, const QString& caption, const QString& prompt, QString& value);

} // namespace widgets
