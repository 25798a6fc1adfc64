#pragma once
// The bookmark configuration dialog: the bookmark folders, reordered or deleted in a copy that
// replaces the list only on OK.
#include <QDialog>
#include <QStringList>

#include <functional>

class QListWidget;
class QPushButton;

namespace browser {

class TBmCfgForm : public QDialog {
    Q_OBJECT
public:
    explicit TBmCfgForm(QWidget* parent = nullptr);

    // A copy of the list, with the first row selected.
    void SetBookmarks(const QStringList& paths);
    QStringList Bookmarks() const;

    QListWidget* BmListBox() const { return list_; }
    void UpBtnClick();
    void DownBtnClick();
    void DeleteBtnClick();

private:
    QListWidget* list_;
};

// On OK paths becomes the dialog's rows, in their order; charsetFont, when given, is applied to
// the list (the main window's "Charset").
bool RunBmCfg(QWidget* parent, QStringList& paths, const std::function<void(QWidget*)>& charsetFont = {});

} // namespace browser
