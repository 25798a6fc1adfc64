#include "browser/DriveSelector.h"

#include "browser/BrowserPictures.h"
#include "browser/DriveItems.h"
#include "browser/FolderListBox.h"
#include "platform/DirReader.h"
#include "platform/Volumes.h"

#include <QEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace browser {

namespace {

class DriveItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        p->fillRect(option.rect, option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
        const QRect r = option.rect;
        const QPixmap pic = index.data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16);
        const int picWidth = pic.isNull() ? 16 : pic.width();
        if (!pic.isNull())
            p->drawPixmap(r.left() + 2, r.top() + (r.height() - 16) / 2, pic);
        p->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const QRect text(r.left() + picWidth + 6, r.top(), r.width() - picWidth - 6, r.height());
        // Drawn as plain text: "&" in a label is no accelerator.
        p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, index.data().toString());
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int h = std::max(option.fontMetrics.height(), 16);
        return QSize(option.fontMetrics.horizontalAdvance(index.data().toString()) + 16 + 12, h);
    }
};

} // namespace

TDriveSelector::TDriveSelector(std::shared_ptr<const platform::Volumes> volumes, QWidget* parent)
    : QComboBox(parent), volumes_(std::move(volumes))
{
    keepIconSize();
    drive_ = volumes_->RootOf(platform::CurrentDirectory());
    BuildDrives();
    connect(this, &QComboBox::activated, this, [this](int index) { SetDrive(itemData(index, kRootRole).toString()); });
}

TDriveSelector::~TDriveSelector()
{
    if (dirList_)
        dirList_->selector_ = nullptr;
}

void TDriveSelector::BuildDrives()
{
    clear();
    for (const platform::Volume& v : volumes_->Mounted()) {
        const QString stored = DriveItemText(v);
        addItem(QIcon(BrowserPicture(DrivePictureName(v.kind))), platform::FileNameForDisplay(stored));
        setItemData(count() - 1, v.root, kRootRole);
        setItemData(count() - 1, stored, kStoredTextRole);
    }
    selectDrive(drive_);
}

void TDriveSelector::selectDrive(const QString& root)
{
    setCurrentIndex(root.isEmpty() ? -1 : findData(root, kRootRole));
}

void TDriveSelector::SetDrive(const QString& root)
{
    if (currentIndex() >= 0 && root == drive_)
        return;
    const QString previous = drive_;
    drive_ = root;
    selectDrive(drive_);
    if (dirList_ && !dirList_->SetDrive(drive_)) {
        drive_ = previous;
        selectDrive(drive_);
    }
    emit OnChange();
}

void TDriveSelector::setDirList(TFolderListBox* list)
{
    if (dirList_)
        dirList_->selector_ = nullptr;
    dirList_ = list;
    if (list)
        list->selector_ = this;
}

void TDriveSelector::showPopup()
{
    // The delegate is given when the list first opens: giving it makes the popup and its view,
    // which the window's first paint does not need.
    if (!dynamic_cast<DriveItemDelegate*>(itemDelegate()))
        setItemDelegate(new DriveItemDelegate(this));
    setIconSize(kIconSize);
    QComboBox::showPopup();
}

void TDriveSelector::keepIconSize()
{
    // Set only when the style's default differs: setting it makes the popup's view too.
    if (iconSize() != kIconSize)
        setIconSize(kIconSize);
}

void TDriveSelector::changeEvent(QEvent* event)
{
    QComboBox::changeEvent(event);
    if (event->type() == QEvent::StyleChange)
        keepIconSize();
    if (event->type() == QEvent::FontChange)
        BuildDrives();
}

} // namespace browser
