#pragma once
// A file's properties dialog and its context menu of file actions, the desktop's counterparts of
// the shell's property sheet and context menu.
#include "desktop/ItemFacts.h"

#include <QDialog>
#include <QHash>

#include <functional>
#include <memory>

class QCheckBox;
class QFormLayout;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;

namespace desktop {

// The General sheet (name, type, folder, size, dates), the Permissions sheet (owner, group and
// the nine bits, changeable by the file's owner) and, for a picture, the Image sheet with the
// probe's facts and the EXIF fields.
class TItemPropDialog : public QDialog {
    Q_OBJECT
public:
    // facts as ReadItemFacts gave them; the picture facts and EXIF fields are read here.
    explicit TItemPropDialog(const TItemFacts& facts, QWidget* parent = nullptr);

    // The value shown for a label ("Size", "Camera model", "Permissions"); empty when none.
    QString fact(const QString& label) const;
    QTabWidget* sheets() const { return sheets_; }
    // The permission check box of bit (0400 owner read ... 0001 others execute).
    QCheckBox* permissionBox(unsigned bit) const;
    QPushButton* applyButton() const { return apply_; }
    // The reason the last change of permissions failed; empty after a success.
    QString permissionError() const;
    // Applies the permissions the boxes show; false (with the reason shown) when chmod fails.
    bool ApplyPermissions();

private:
    QLabel* addRow(QFormLayout* form, const QString& label, const QString& value);
    QWidget* buildGeneral();
    QWidget* buildPermissions();
    QWidget* buildImage(const imaging::TImageInfo& info, const codec::ExifFields& exif);
    unsigned boxMode() const;
    void showMode(unsigned mode);

    TItemFacts facts_;
    QTabWidget* sheets_ = nullptr;
    QHash<QString, QLabel*> values_;
    QHash<unsigned, QCheckBox*> boxes_;
    QLabel* error_ = nullptr;
    QPushButton* apply_ = nullptr;
};

// What the context menu's file actions do, given by the window that owns the file list so that
// the list follows a rename or a move to the Trash. An action left empty is not offered.
struct TItemActions {
    std::function<void(const QString& path)> rename;
    std::function<void(const QString& path)> moveToTrash;
};

// Runs the properties dialog for path; false when the file cannot be examined.
bool ShowShellProperties(const QString& path, QWidget* owner);

// The context menu of path: "&Open", "Open &With" (the applications of the file's type, then
// the default one), "&Copy Path", "Show in File &Manager", "Re&name...", "Move to &Trash",
// "Pr&operties". Its items report a failure to start something in a message box over owner.
std::unique_ptr<QMenu> BuildShellContextMenu(const QString& path, QWidget* owner, const TItemActions& actions);
// Shows that menu at the screen point; true when nothing was chosen or the choice was carried
// out.
bool ShowShellContextMenu(const QString& path, QWidget* owner, const QPoint& screenPoint,
                          const TItemActions& actions = {});

} // namespace desktop
