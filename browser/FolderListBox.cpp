#include "browser/FolderListBox.h"

#include "browser/BrowserPictures.h"
#include "browser/DriveSelector.h"
#include "platform/DirReader.h"
#include "platform/Volumes.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <unistd.h>

namespace browser {

namespace {

const char* pictureFor(TFolderRowKind k)
{
    switch (k) {
    case TFolderRowKind::Open: return "OPENFOLDER_95";
    case TFolderRowKind::Current: return "CURRENTFOLDER_95";
    case TFolderRowKind::Closed: break;
    }
    return "CLOSEDFOLDER_95";
}

bool enter(const QString& folder) { return ::chdir(platform::EncodeFileName(folder).constData()) == 0; }

// Draws a row as the classic owner-drawn list did: picture at the indentation, text after it.
class FolderRowDelegate : public QStyledItemDelegate {
public:
    explicit FolderRowDelegate(TFolderListBox* list) : QStyledItemDelegate(list), list_(list) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int row = index.row();
        if (row < 0 || row >= static_cast<int>(list_->rows().size()))
            return;
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
        p->fillRect(option.rect, option.palette.brush(group, selected ? QPalette::Highlight : QPalette::Base));
        const QRect r = option.rect;
        const int indent = list_->rowIndent(row);
        const QPixmap pic = BrowserPicture(QLatin1String(pictureFor(list_->rows()[static_cast<size_t>(row)].kind)));
        const int picWidth = pic.isNull() ? 16 : pic.width();
        if (!pic.isNull())
            p->drawPixmap(r.left() + indent, r.top() + (r.height() - pic.height()) / 2, pic);
        p->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        p->setFont(option.font);
        const QRect text(r.left() + picWidth + indent + 4, r.top(), r.width(), r.height());
        p->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, list_->drawnText(row));
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int row = index.row();
        const int width = option.fontMetrics.horizontalAdvance(list_->drawnText(row));
        return QSize(list_->rowIndent(row) + 16 + 4 + width + 2, list_->rowHeight());
    }

private:
    TFolderListBox* list_;
};

} // namespace

TFolderListBox::TFolderListBox(std::shared_ptr<const platform::Volumes> volumes, QWidget* parent, bool rowsDeferred)
    : QListWidget(parent), volumes_(std::move(volumes)), rowsDeferred_(rowsDeferred)
{
    setItemDelegate(new FolderRowDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    directory_ = platform::CurrentDirectory();
    rememberFolder();
    buildOrDeferRows();
    connect(this, &QListWidget::itemDoubleClicked, this, [this] { openSelectedRow(); });
    resize(145, height());
}

TFolderListBox::~TFolderListBox()
{
    if (selector_)
        selector_->dirList_ = nullptr;
}

int TFolderListBox::rowHeight() const
{
    const QPixmap open = BrowserPicture(QStringLiteral("OPENFOLDER_95"));
    return std::max(fontMetrics().height(), (open.isNull() ? 16 : open.height()) + 1);
}

QString TFolderListBox::drawnText(int row) const
{
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return {};
    return platform::FileNameForDisplay(rows_[static_cast<size_t>(row)].text);
}

int TFolderListBox::rowIndent(int row) const { return FolderRowIndent(directory_, rows_, row); }

QString TFolderListBox::RowPath(int row) const { return FolderRowPath(directory_, rows_, row); }

void TFolderListBox::buildRows()
{
    rowsStale_ = false;
    subfolderRead_.reset();
    const unsigned id = ++subfolderReadId_;
    subfolderRead_ = std::make_unique<TSubfolderRead>(directory_, showHiddenDirs_, showSystemDirs_, [this, id] {
        QMetaObject::invokeMethod(
            this,
            [this, id] {
                if (id != subfolderReadId_ || !subfolderRead_)
                    return;
                const QStringList subfolders = subfolderRead_->take();
                subfolderRead_.reset();
                showRows(subfolders, true);
            },
            Qt::QueuedConnection);
    });
    // A small folder's subfolders are shown at once; a folder of many names shows its way there
    // now and its subfolders when they are in.
    if (subfolderRead_->waitSmall()) {
        const QStringList subfolders = subfolderRead_->take();
        subfolderRead_.reset();
        showRows(subfolders, false);
    } else {
        showRows({}, false);
    }
}

void TFolderListBox::showRows(const QStringList& subfolders, bool keepScroll)
{
    const int scrolled = verticalScrollBar()->value();
    setUpdatesEnabled(false);
    clear();
    rows_ = BuildFolderRows(directory_, subfolders);
    for (const TFolderRow& r : rows_)
        addItem(platform::FileNameForDisplay(r.text));
    setUpdatesEnabled(true);
    const int current = CurrentFolderRow(rows_);
    if (current >= 0)
        setCurrentRow(current);
    if (keepScroll) // the subfolders of the rows shown: the user may have scrolled meanwhile
        verticalScrollBar()->setValue(scrolled);
}

void TFolderListBox::buildOrDeferRows()
{
    if (rowsDeferred_)
        rowsStale_ = true;
    else
        buildRows();
}

void TFolderListBox::Rebuild()
{
    buildOrDeferRows();
    emit OnChange();
}

bool TFolderListBox::sameFolder(const QString& a, const QString& b) const
{
    // The volume's case rule is asked only for two spellings that differ in case alone.
    if (a == b)
        return true;
    return QString::compare(a, b, Qt::CaseInsensitive) == 0 && !volumes_->CaseOf(b).sensitive;
}

void TFolderListBox::rememberFolder() { folderOnVolume_.insert(volumes_->RootOf(directory_), directory_); }

void TFolderListBox::setDirectory(const QString& path)
{
    if (path.isEmpty() || sameFolder(path, directory_))
        return;
    const QString folder = ResolveFolder(path);
    if (folder.isEmpty()) {
        emit OnDirError(path);
        return;
    }
    const QString root = volumes_->RootOf(folder);
    if (root != volumes_->RootOf(directory_)) {
        inDriveChange_ = true;
        if (selector_)
            selector_->SetDrive(root);
        else
            SetDrive(root);
        inDriveChange_ = false;
    }
    if (!enter(folder))
        return; // gone since it was resolved: ignored, as the classic list did
    directory_ = platform::CurrentDirectory();
    rememberFolder();
    buildOrDeferRows();
    emit OnChange();
}

void TFolderListBox::setRowsDeferred(bool on)
{
    rowsDeferred_ = on;
    if (!on && rowsStale_) {
        rowsStale_ = false;
        buildRows();
    }
}

bool TFolderListBox::SetDrive(const QString& root)
{
    if (root.isEmpty() || root == volumes_->RootOf(directory_))
        return true;
    bool success = true;
    bool retry = false;
    for (;;) {
        // The volume's own current folder: the one last shown on it, else its mount point.
        QString target = folderOnVolume_.value(root, root);
        if (enter(target) || (target != root && enter(root))) {
            success = true;
            break;
        }
        success = false;
        emit OnDriveError(root, retry);
        if (!retry)
            break;
    }
    directory_ = platform::CurrentDirectory();
    if (success)
        rememberFolder();
    if (!inDriveChange_) {
        buildOrDeferRows();
        emit OnChange();
    }
    return success;
}

void TFolderListBox::openSelectedRow()
{
    const int row = currentRow();
    if (row >= 0)
        setDirectory(RowPath(row));
}

void TFolderListBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        openSelectedRow();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void TFolderListBox::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        doItemsLayout(); // the row height follows the font
    QListWidget::changeEvent(event);
}

} // namespace browser
