#pragma once
// The folders the browser has shown, as a back and a forward stack of paths. The main window
// feeds every folder change in and asks for steps; setting the folder list is its own affair.
#include <QString>
#include <QStringList>

namespace browser {

// A string list used as a stack: the top is position 0; no limit, duplicates allowed.
class THistoryStackStringList {
public:
    void PutPath(const QString& path) { items_.prepend(path); }
    QString GetPath() { return items_.isEmpty() ? QString() : items_.takeFirst(); }
    bool Empty() const { return items_.isEmpty(); }
    void Clear() { items_.clear(); }
    const QStringList& items() const { return items_; }

private:
    QStringList items_;
};

class TFolderHistory {
public:
    // A folder change seen by the folder list's change handler; records a step unless the
    // change came from a history step (startingUp) or from applying the settings.
    void DirChanged(const QString& directory, bool applyingSettings);
    // One step: the folder to go to, or "" when that stack is empty. Call DirChanged with the
    // folder afterwards as usual: it records nothing while the step is under way.
    QString StepBack() { return step(back_, forward_, 0); }
    QString StepForward() { return step(forward_, back_, 0); }
    // Choosing entry k of the Back (Forward) menu: k + 1 single steps at once.
    QString ChooseBack(int k) { return step(back_, forward_, k); }
    QString ChooseForward(int k) { return step(forward_, back_, k); }
    // Ends the step begun by StepBack/StepForward/Choose*, whether the folder could be set or not.
    void EndStep() { startingUp_ = false; }

    bool startingUp() const { return startingUp_; }
    void setStartingUp(bool on) { startingUp_ = on; }
    const QString& current() const { return current_; }
    const THistoryStackStringList& back() const { return back_; }
    const THistoryStackStringList& forward() const { return forward_; }

private:
    QString step(THistoryStackStringList& from, THistoryStackStringList& to, int k);

    THistoryStackStringList back_;
    THistoryStackStringList forward_;
    QString current_;
    bool startingUp_ = false;
};

} // namespace browser
