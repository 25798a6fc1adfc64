#pragma once
// TFileOperation: copies, moves, renames or deletes the files of FilesFrom, one name per entry
// (a ";" is an ordinary character of a name here), with the file operations of platform/ on a
// worker thread. An operation that runs longer than ProgressDelay shows a progress window with
// Cancel; a taken target is asked about; a failure is shown in the message dialog with the
// system's reason and Execute returns false.
#include "platform/FileOps.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <cstdint>
#include <functional>

class QWidget;

namespace browser {

enum class TFileOp { foCopy, foDelete, foMove, foRename };

// The shell's function code of each operation.
constexpr int FileOpFunction(TFileOp op)
{
    constexpr int kCodes[] = {2, 3, 1, 4};
    return kCodes[int(op)];
}

// The flags with the shell's values; a set of them is TFileOpFlags.
enum TFileOpFlag : unsigned {
    fofAllowUndo = 0x40,
    fofConfirmMouse = 0x2,
    fofFilesOnly = 0x80,
    fofMultiDestFiles = 0x1,
    fofNoConfirmation = 0x10,
    fofNoConfirmMkDir = 0x200,
    fofRenameOnCollision = 0x8,
    fofSilent = 0x4,
    fofSimpleProgress = 0x100,
};
using TFileOpFlags = unsigned;

class TFileOperation : public QObject {
    Q_OBJECT
public:
    explicit TFileOperation(QWidget* owner, QObject* parent = nullptr);

    TFileOp Operation() const { return operation_; }
    void setOperation(TFileOp op) { operation_ = op; }
    TFileOpFlags Flags() const { return flags_; }
    void setFlags(TFileOpFlags flags) { flags_ = flags; }
    // Names, one per entry. FilesTo holds one target per source with fofMultiDestFiles, else one
    // target for all: an existing folder receives the files under their own names.
    QStringList FilesFrom() const { return from_; }
    void setFilesFrom(const QStringList& names) { from_ = names; }
    QStringList FilesTo() const { return to_; }
    void setFilesTo(const QStringList& names) { to_ = names; }
    QString ProgressTitle() const { return progressTitle_; }
    void setProgressTitle(const QString& title) { progressTitle_ = title; }
    // Set by each run: the user cancelled some of the work (in the progress window or a question).
    bool OperationAborted() const { return aborted_; }
    bool Active() const { return false; }
    void setActive(bool on)
    {
        if (on)
            Execute();
    }
    // How long an operation runs before its progress window shows, in milliseconds.
    int ProgressDelay() const { return progressDelay_; }
    void setProgressDelay(int ms) { progressDelay_ = ms; }

    // Raised on the worker thread as data is copied (bytes of the current file).
    std::function<void(std::int64_t done, std::int64_t total)> OnProgress;

    // Runs the operation; true when every file was done or the user cancelled (OperationAborted).
    bool Execute();
    // The place of each file after the last successful run, in the order of FilesFrom.
    QStringList Results() const { return results_; }

private:
    struct Job {
        QString source, target;
    };
    // The source and target of each file, or the reason there is nothing to do.
    QString plan(QList<Job>& jobs) const;
    platform::Collision askCollision(QWidget* window, const QString& target);
    // Runs the jobs on a worker; the window keeps painting, and a progress window with Cancel
    // shows once the work outlasts the delay.
    QList<platform::FileOpResult> run(QWidget* window, const QList<Job>& jobs, bool toTrash);

    QWidget* owner_;
    TFileOp operation_ = TFileOp::foCopy;
    TFileOpFlags flags_ = fofAllowUndo;
    QStringList from_, to_, results_;
    QString progressTitle_;
    bool aborted_ = false;
    int progressDelay_ = 500;
};

} // namespace browser
