#include "app/OpenService.h"

#include "app/Main.h"
#include "desktop/Dde.h"
#include "fullscreen/FullScreen.h"

#include <QApplication>

namespace app {

QWidget* OpenRequestTarget(TMainForm* mainForm)
{
    // A file manager in front leaves Zorvex without a focused window; its windows keep their
    // order, so the one the user left in front still gets the request.
    if (QWidget* active = QApplication::activeWindow())
        return active;
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return mainForm;
}

void DeliverOpenRequest(TMainForm* mainForm, const QStringList& lines)
{
    QWidget* target = OpenRequestTarget(mainForm);
    if (!target)
        return;
    if (auto* fullScreen = qobject_cast<fullscreen::TFullScreenForm*>(target))
        fullScreen->OpenRequest(lines);
    else if (target == mainForm)
        mainForm->OpenRequest(desktop::ExtractOpenPath(lines));
}

} // namespace app
