#include "browser/FileOp.h"

#include "platform/FileOps.h"
#include "widgets/MessageDlg.h"
#include "widgets/ProgressDlg.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <atomic>
#include <thread>

namespace browser {

namespace {

using platform::Collision;
using platform::FileOpResult;
using platform::FileOpStatus;

// What the worker and the window share while an operation runs.
struct Progress {
    std::atomic<std::int64_t> done{0}, total{0};
    std::atomic<int> index{0};
    std::atomic<bool> finished{false};
};

QString quoted(const QString& path) { return u'\u201c' + QFileInfo(path).fileName() + u'\u201d'; }

} // namespace

TFileOperation::TFileOperation(QWidget* owner, QObject* parent) : QObject(parent), owner_(owner) {}

QString TFileOperation::plan(QList<Job>& jobs) const
{
    for (int i = 0; i < from_.size(); ++i) {
        if (from_.at(i).isEmpty())
            continue;
        Job job{from_.at(i), {}};
        if (operation_ != TFileOp::foDelete) {
            const QString to = (flags_ & fofMultiDestFiles) ? to_.value(i) : to_.value(0);
            if (to.isEmpty())
                return tr("No target given for %1").arg(job.source);
            job.target = to;
            if (operation_ == TFileOp::foRename && !to.contains(u'/'))
                job.target = QFileInfo(job.source).absolutePath() + u'/' + to;
            else if (operation_ != TFileOp::foRename && QFileInfo(to).isDir())
                job.target =
                    to + (to.endsWith(u'/') ? QString() : QStringLiteral("/")) + QFileInfo(job.source).fileName();
        }
        jobs.append(job);
    }
    return jobs.isEmpty() ? tr("No file given") : QString();
}

// Called on the worker's thread; the question is asked on the window's thread while it waits.
Collision TFileOperation::askCollision(QWidget* window, const QString& target)
{
    if (flags_ & fofNoConfirmation)
        return Collision::Replace;
    if (flags_ & fofRenameOnCollision)
        return Collision::KeepBoth;
    Collision answer = Collision::Cancel;
    QMetaObject::invokeMethod(
        this,
        [&] {
            const QString text =
                tr("%1 already exists in %2.\n\nReplace it? No keeps both: the new file "
                   "becomes %3.")
                    .arg(quoted(target), QFileInfo(target).absolutePath(), quoted(platform::FreeNameFor(target)));
            switch (widgets::MessageDlg(window, text, widgets::TMsgDlgType::mtConfirmation, widgets::mbYesNoCancel)) {
            case widgets::mrYes: answer = Collision::Replace; break;
            case widgets::mrNo: answer = Collision::KeepBoth; break;
            default: break;
            }
        },
        Qt::BlockingQueuedConnection);
    return answer;
}

QList<FileOpResult> TFileOperation::run(QWidget* window, const QList<Job>& jobs, bool toTrash)
{
    platform::FileOps ops;
    Progress progress;
    ops.onProgress = [this, &progress](std::int64_t done, std::int64_t total) {
        progress.done.store(done);
        progress.total.store(total);
        if (OnProgress)
            OnProgress(done, total);
    };
    ops.onCollision = [this, window](const QString& target) { return askCollision(window, target); };

    QList<FileOpResult> results;
    const TFileOp op = operation_;
    std::thread worker([&] {
        for (const Job& job : jobs) {
            progress.done.store(0);
            progress.total.store(0);
            FileOpResult r = op == TFileOp::foCopy     ? ops.copy(job.source, job.target)
                             : op == TFileOp::foMove   ? ops.move(job.source, job.target)
                             : op == TFileOp::foRename ? ops.rename(job.source, job.target)
                                                       : ops.remove(job.source, toTrash);
            results.append(r);
            if (!r.ok())
                break;
            progress.index.fetch_add(1);
        }
        progress.finished.store(true);
    });

    // Until the progress window shows, the window's events are handled but not the user's, so no
    // other command starts in the middle of this one.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QEventLoop waiting;
    QTimer poll;
    poll.setInterval(30);
    widgets::TProgressForm* form = nullptr;
    connect(&poll, &QTimer::timeout, &waiting, [&] {
        if (form) {
            const int i = std::min(progress.index.load(), int(jobs.size()) - 1);
            form->setText(QFileInfo(jobs.at(i).source).fileName());
            form->setProgress(progress.done.load(), progress.total.load());
        }
        if (progress.finished.load()) {
            waiting.quit();
            if (form)
                form->done(QDialog::Accepted);
        }
    });
    poll.start();
    if (!(flags_ & fofSilent))
        QTimer::singleShot(progressDelay_, &waiting, &QEventLoop::quit);
    waiting.exec(QEventLoop::ExcludeUserInputEvents);
    QApplication::restoreOverrideCursor();
    if (!progress.finished.load() && !(flags_ & fofSilent)) {
        widgets::TProgressForm dlg(window, progressTitle_.isEmpty() ? QApplication::applicationName() : progressTitle_);
        connect(&dlg, &widgets::TProgressForm::CancelRequested, &dlg, [&ops] { ops.cancel(); });
        form = &dlg;
        dlg.exec();
        form = nullptr;
    }
    while (!progress.finished.load())
        waiting.exec(QEventLoop::ExcludeUserInputEvents);
    poll.stop();
    worker.join();
    return results;
}

bool TFileOperation::Execute()
{
    aborted_ = false;
    results_.clear();
    QWidget* window = owner_ ? owner_ : QApplication::activeWindow();
    auto fail = [window](const QString& text) {
        widgets::MessageDlg(window, text, widgets::TMsgDlgType::mtError, widgets::mbOK);
        return false;
    };

    QList<Job> jobs;
    if (const QString error = plan(jobs); !error.isEmpty())
        return fail(error);

    const bool toTrash = flags_ & fofAllowUndo;
    if (operation_ == TFileOp::foDelete && !toTrash && !(flags_ & fofNoConfirmation)) {
        // Not undoable: the user says so first.
        const QString what = jobs.size() == 1 ? quoted(jobs.first().source) : tr("these %1 files").arg(jobs.size());
        if (widgets::MessageDlg(window, tr("Delete %1 for good? It cannot be undone.").arg(what),
                                widgets::TMsgDlgType::mtConfirmation,
                                widgets::mbYes | widgets::mbNo) != widgets::mrYes) {
            aborted_ = true;
            return true;
        }
    }

    for (const FileOpResult& r : run(window, jobs, toTrash)) {
        if (r.status == FileOpStatus::Cancelled) {
            aborted_ = true;
            return true;
        }
        if (r.status == FileOpStatus::Failed)
            return fail(r.error);
        results_.append(r.target);
    }
    return true;
}

} // namespace browser
