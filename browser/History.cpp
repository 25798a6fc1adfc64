#include "browser/History.h"

namespace browser {

void TFolderHistory::DirChanged(const QString& directory, bool applyingSettings)
{
    if (!current_.isEmpty() && current_ != directory && !applyingSettings && !startingUp_) {
        back_.PutPath(current_);
        forward_.Clear();
    }
    current_ = directory;
}

QString TFolderHistory::step(THistoryStackStringList& from, THistoryStackStringList& to, int k)
{
    if (from.Empty() || k < 0 || k >= from.items().size())
        return {};
    startingUp_ = true;
    to.PutPath(current_);
    for (int i = 0; i < k; ++i)
        to.PutPath(from.GetPath());
    return from.GetPath();
}

} // namespace browser
