#pragma once
// The program entry editor (a menu name and the program to run, OK only while both hold
// something) and the "&Run With" submenu built from the program list.
#include "widgets/EntryForm.h"

#include <QStringList>

#include <functional>

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;

namespace config {

class TProgDataForm : public widgets::TEntryForm {
    Q_OBJECT
public:
    explicit TProgDataForm(QWidget* parent = nullptr);

    QLineEdit* NameEdit() const { return first_; }
    QLineEdit* FileNameEdit() const { return second_; }
    QPushButton* BrowseBtn() const { return browse_; }
    // The folder the "..." dialog starts in: that of an existing file named by the command.
    QString BrowseFolder() const;

private:
    TProgDataForm(QWidget* parent, QPushButton* browse);
    void BrowseBtnClick();

    QPushButton* browse_;
};

// Runs the editor titled title on name and command; on OK both hold the texts as typed.
bool EditProgramEntry(QWidget* parent, const QString& title, QString& name, QString& command);

// The "&Run With" submenu: removes what the last rebuild put between "&Associated program" and
// the fixed separator, then, for a non-empty list, puts a separator and one item per entry
// (caption the name up to its first "|", data its index, calling run with it) before that
// separator.
void RebuildRunWithMenu(QMenu* menu, QAction* fixedSeparator, const QStringList& programs,
                        const std::function<void(int)>& run);

} // namespace config
