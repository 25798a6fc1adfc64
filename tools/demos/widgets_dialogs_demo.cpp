// Shows the message box and the input dialog side by side in real windows, for a screenshot:
// widgets_dialogs_demo runs until it is closed or killed.
#include "config/MessageDialogs.h"
#include "config/MessageTable.h"
#include "widgets/MessageDlg.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Zorvex");
    config::LoadDefaultMessages();
    widgets::TMessageForm box(nullptr, "Unable to write to /home/user/.config/zorvex/Zorvex.ini",
                              widgets::TMsgDlgType::mtError, widgets::mbOK);
    box.move(40, 40);
    box.show();
    widgets::TMessageForm ask(nullptr, "Overwrite the file sunset.jpg in the folder /home/user/Pictures?",
                              widgets::TMsgDlgType::mtConfirmation,
                              widgets::mbYes | widgets::mbNo | widgets::mbYesToAll | widgets::mbNoToAll |
                                  widgets::mbCancel);
    ask.move(40, 260);
    ask.show();
    widgets::TInputForm input(nullptr, config::MessageText(config::Msg::RenameFile),
                              config::MessageText(config::Msg::EnterNewName) + " sunset.jpg", "sunset.jpg");
    input.move(600, 40);
    input.show();
    return app.exec();
}
