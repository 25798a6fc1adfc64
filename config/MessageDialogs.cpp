#include "config/MessageDialogs.h"

#include "config/MessageTable.h"
#include "widgets/MessageDlg.h"

#include <QStringList>

namespace config {

void LoadDefaultMessages()
{
    for (int i = 0; i < kMessageCount; ++i)
        SetMessageText(i, DefaultMessageText(i));
    QStringList dialogTexts;
    for (int i = int(Msg::DlgOK); i <= int(Msg::BtnHelp); ++i)
        dialogTexts.append(MessageText(i));
    widgets::SetDialogTexts(dialogTexts);
}

} // namespace config
