#pragma once
// TBrowseDirectoryDlg: the folder picker, one folder path or nothing. Built on Qt's own file
// dialog in folder mode (not the desktop's), so that it looks and behaves the same everywhere.
#include <QObject>
#include <QString>

class QWidget;

namespace browser {

enum class TRootID { idDesktop, idPersonal, idDesktopExpanded };

enum TBrowseFlag : unsigned {
    bfDirectoriesOnly = 1u << 0,
    bfIncludeFiles = 1u << 5,
};
using TBrowseFlags = unsigned;

class TBrowseDirectoryDlg : public QObject {
    Q_OBJECT
public:
    explicit TBrowseDirectoryDlg(QWidget* owner, QObject* parent = nullptr);

    QString Selection() const { return selection_; }
    void setSelection(const QString& path) { selection_ = path; }
    QString Title() const { return title_; }
    void setTitle(const QString& text) { title_ = text; }
    QString Caption() const { return caption_; }
    void setCaption(const QString& text) { caption_ = text; }
    // The top of the tree: the whole file system, or the home folder (idPersonal).
    TRootID Root() const { return root_; }
    void setRoot(TRootID root) { root_ = root; }
    TBrowseFlags Options() const { return options_; }
    void setOptions(TBrowseFlags options) { options_ = options; }
    bool Center() const { return center_; }
    void setCenter(bool on) { center_ = on; }

    // True with Selection set to the chosen folder, false with Selection emptied.
    bool Execute();

signals:
    void OnSelChanged(const QString& newSel);

private:
    QWidget* owner_;
    QString selection_, title_, caption_;
    TRootID root_ = TRootID::idDesktop;
    TBrowseFlags options_ = 0;
    bool center_ = true;
};

// The picker of the file operations: title = prompt, folders only, the whole tree, opening at
// initial when it is not empty. The chosen folder, or empty on cancel.
QString PickFolder(QWidget* owner, const QString& prompt, const QString& initial);

} // namespace browser
