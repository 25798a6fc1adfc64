#pragma once
// The volume selector: "/" and the mounted volumes, each with its kind's picture. Choosing one
// moves the linked folder list to it; a volume that cannot be entered returns to the previous one.
#include <QComboBox>
#include <QPointer>

#include <memory>

namespace platform {
class Volumes;
}

namespace browser {

class TFolderListBox;

class TDriveSelector : public QComboBox {
    Q_OBJECT
public:
    explicit TDriveSelector(std::shared_ptr<const platform::Volumes> volumes, QWidget* parent = nullptr);
    ~TDriveSelector() override;

    void BuildDrives();
    void SetDrive(const QString& root);
    QString currentDrive() const { return drive_; }

    TFolderListBox* DirList() const { return dirList_; }
    void setDirList(TFolderListBox* list);
    void showPopup() override;

    static constexpr int kRootRole = Qt::UserRole;
    static constexpr int kStoredTextRole = Qt::UserRole + 1;

signals:
    void OnChange(); // after each SetDrive that did something, also one that returned to the old volume

protected:
    void changeEvent(QEvent* event) override;

private:
    friend class TFolderListBox;
    void selectDrive(const QString& root);
    void keepIconSize();

    static constexpr QSize kIconSize{16, 16};

    std::shared_ptr<const platform::Volumes> volumes_;
    QString drive_; // mount point of the current volume
    QPointer<TFolderListBox> dirList_;
};

} // namespace browser
