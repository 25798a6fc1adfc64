#pragma once
// The folder list: the current folder as the chain of its ancestors followed by its subfolders.
// Opening a row (double click, Enter) moves there; every move makes the folder the process's
// current directory and raises OnChange.
#include "browser/FolderRows.h"

#include <QHash>
#include <QListWidget>
#include <QPointer>

#include <memory>

namespace platform {
class Volumes;
}

namespace browser {

class TDriveSelector;

class TFolderListBox : public QListWidget {
    Q_OBJECT
public:
    // Shows the process's current directory. Made with rowsDeferred, it starts as setRowsDeferred(true)
    // does: a window that moves to its stored folder at once scans only that one.
    explicit TFolderListBox(std::shared_ptr<const platform::Volumes> volumes, QWidget* parent = nullptr,
                            bool rowsDeferred = false);
    ~TFolderListBox() override;

    QString Directory() const { return directory_; }
    void setDirectory(const QString& path);
    // While on, a change of folder or a Rebuild takes effect (Directory, OnChange) but the rows,
    // which scan the folder for its subfolders, are built only when it is turned off again.
    void setRowsDeferred(bool on);
    // Moves to the volume mounted at root (to the folder last shown on it); false when it
    // cannot be entered and OnDriveError's handler did not ask for another try.
    bool SetDrive(const QString& root);
    void Rebuild(); // rows for the current folder (once undeferred), then OnChange
    QString RowPath(int row) const;

    bool ShowHiddenDirs() const { return showHiddenDirs_; }
    void setShowHiddenDirs(bool on) { showHiddenDirs_ = on; }
    bool ShowSystemDirs() const { return showSystemDirs_; }
    void setShowSystemDirs(bool on) { showSystemDirs_ = on; }

    TDriveSelector* DriveSelector() const { return selector_; }

    // What the rows hold and how they are drawn, for the delegate and the tests.
    const std::vector<TFolderRow>& rows() const { return rows_; }
    QString drawnText(int row) const;
    int rowIndent(int row) const;
    int rowHeight() const;

signals:
    void OnChange();
    void OnDriveError(const QString& Drive, bool& Retry);
    void OnDirError(const QString& Dir);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class TDriveSelector;
    void buildRows();
    void buildOrDeferRows();
    void showRows(const QStringList& subfolders, bool keepScroll);
    void openSelectedRow();
    void rememberFolder();
    bool sameFolder(const QString& a, const QString& b) const; // b: a folder of the list

    std::shared_ptr<const platform::Volumes> volumes_;
    QString directory_;
    bool showHiddenDirs_ = false;
    bool showSystemDirs_ = false;
    bool inDriveChange_ = false;
    bool rowsDeferred_ = false;
    bool rowsStale_ = false;
    std::vector<TFolderRow> rows_;
    // The subfolders of a big folder are read on a worker; its rows follow when they are in.
    std::unique_ptr<TSubfolderRead> subfolderRead_;
    unsigned subfolderReadId_ = 0;
    QHash<QString, QString> folderOnVolume_; // mount point -> folder last shown there
    QPointer<TDriveSelector> selector_;
};

} // namespace browser
