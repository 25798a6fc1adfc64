#include "app/FolderHistoryCommands.h"

#include "app/Common.h"
#include "app/FilterCommands.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

namespace app {

TFolderHistoryCommands::TFolderHistoryCommands(Host host, QObject* parent) : QObject(parent), host_(std::move(host))
{
    if (!host_.folderExists)
        host_.folderExists = [](const QString& path) { return FolderExists(path); };
    if (!host_.applyingSettings)
        host_.applyingSettings = [] { return false; };
    if (!host_.startingUp)
        host_.startingUp = [] { return false; };
}

void TFolderHistoryCommands::attach(QToolButton* backwardBtn, QToolButton* forwardBtn)
{
    backBtn_ = backwardBtn;
    forwardBtn_ = forwardBtn;
    if (backBtn_) {
        backMenu_ = new QMenu(backBtn_);
        backMenu_->setObjectName(QStringLiteral("BackwardMenu"));
        backBtn_->setMenu(backMenu_);
        connect(backBtn_, &QToolButton::clicked, this, &TFolderHistoryCommands::BackwardBtnClick);
        connect(backMenu_, &QMenu::aboutToShow, this, &TFolderHistoryCommands::BackwardMenuPopup);
    }
    if (forwardBtn_) {
        forwardMenu_ = new QMenu(forwardBtn_);
        forwardMenu_->setObjectName(QStringLiteral("ForwardMenu"));
        forwardBtn_->setMenu(forwardMenu_);
        connect(forwardBtn_, &QToolButton::clicked, this, &TFolderHistoryCommands::ForwardBtnClick);
        connect(forwardMenu_, &QMenu::aboutToShow, this, &TFolderHistoryCommands::ForwardMenuPopup);
    }
    UpdateButtons();
}

void TFolderHistoryCommands::DirListChange()
{
    // The window's StartingUp (command line) keeps a change out of the history as a step does.
    history_.DirChanged(host_.directory(), host_.applyingSettings() || host_.startingUp());
    UpdateButtons();
}

void TFolderHistoryCommands::go(const QString& target)
{
    if (!target.isEmpty())
        host_.setDirectory(target);
    history_.EndStep(); // also when the folder could not be entered
    UpdateButtons();
}

void TFolderHistoryCommands::BackwardBtnClick() { go(history_.StepBack()); }

void TFolderHistoryCommands::ForwardBtnClick() { go(history_.StepForward()); }

void TFolderHistoryCommands::choose(int k, bool back)
{
    const QStringList& entries = back ? history_.back().items() : history_.forward().items();
    if (k < 0 || k >= entries.size() || !host_.folderExists(entries.at(k)))
        return;
    const QString chosen = entries.at(k);
    back ? history_.ChooseBack(k) : history_.ChooseForward(k);
    go(chosen);
}

void TFolderHistoryCommands::ChooseBack(int k) { choose(k, true); }

void TFolderHistoryCommands::ChooseForward(int k) { choose(k, false); }

void TFolderHistoryCommands::fillMenu(QMenu* menu, const QStringList& entries, bool back)
{
    if (!menu)
        return;
    menu->clear();
    for (int k = 0; k < entries.size(); ++k) {
        QAction* a = menu->addAction(LiteralMenuCaption(entries.at(k)));
        a->setData(k);
        connect(a, &QAction::triggered, this, [this, k, back] { choose(k, back); });
    }
}

void TFolderHistoryCommands::BackwardMenuPopup() { fillMenu(backMenu_, history_.back().items(), true); }

void TFolderHistoryCommands::ForwardMenuPopup() { fillMenu(forwardMenu_, history_.forward().items(), false); }

void TFolderHistoryCommands::UpdateButtons()
{
    if (backBtn_)
        backBtn_->setEnabled(!history_.back().Empty());
    if (forwardBtn_)
        forwardBtn_->setEnabled(!history_.forward().Empty());
}

} // namespace app
