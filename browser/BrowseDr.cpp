#include "browser/BrowseDr.h"

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>

namespace browser {

TBrowseDirectoryDlg::TBrowseDirectoryDlg(QWidget* owner, QObject* parent) : QObject(parent), owner_(owner) {}

bool TBrowseDirectoryDlg::Execute()
{
    QFileDialog dlg(owner_, caption_.isEmpty() ? title_ : caption_);
    dlg.setObjectName(QStringLiteral("BrowseDirectoryDlg"));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly, !(options_ & bfIncludeFiles));
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    if (root_ == TRootID::idPersonal)
        dlg.setSidebarUrls({QUrl::fromLocalFile(QDir::homePath())});
    if (!selection_.isEmpty() && QFileInfo(selection_).isDir())
        dlg.setDirectory(selection_);
    else if (root_ == TRootID::idPersonal)
        dlg.setDirectory(QDir::homePath());
    connect(&dlg, &QFileDialog::currentChanged, this, &TBrowseDirectoryDlg::OnSelChanged);
    if (center_) {
        dlg.adjustSize();
        if (QScreen* screen = owner_ ? owner_->screen() : QGuiApplication::primaryScreen())
            dlg.move(screen->availableGeometry().center() - dlg.rect().center());
    }
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) {
        selection_.clear();
        return false;
    }
    selection_ = QDir::cleanPath(dlg.selectedFiles().constFirst());
    return true;
}

QString PickFolder(QWidget* owner, const QString& prompt, const QString& initial)
{
    TBrowseDirectoryDlg dlg(owner);
    dlg.setTitle(prompt);
    dlg.setOptions(bfDirectoriesOnly);
    dlg.setRoot(TRootID::idDesktopExpanded);
    if (!initial.isEmpty())
        dlg.setSelection(initial);
    return dlg.Execute() ? dlg.Selection() : QString();
}

} // namespace browser
