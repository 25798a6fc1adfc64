#include "browser/QuickFileList.h"

#include "browser/ThumbnailView.h"

#include "platform/DirReader.h"
#include "platform/ProfileFile.h"
#include "platform/Settings.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTreeView>

#include <algorithm>
#include <set>
#include <stdexcept>

namespace browser {

TqIconOptions::TqIconOptions(TQuickFileList* owner) : owner_(owner)
{
    if (!owner)
        throw std::invalid_argument("TqIconOptions - Invalid owner");
}

void TqIconOptions::setArrangement(TIconArrangement a)
{
    arrangement_ = a;
    owner_->applyListLayout();
}

void TqIconOptions::setAutoArrange(bool on)
{
    autoArrange_ = on;
    owner_->applyListLayout();
}

void TqIconOptions::setWrapText(bool on)
{
    wrapText_ = on;
    owner_->applyListLayout();
}

// The name editor: starts from the name on disk and hands the committed text to the list, which
// renames the entry once the editor has closed, rather than writing it into the model.
class TNameDelegate : public QStyledItemDelegate {
public:
    TNameDelegate(TQuickFileList* list, QObject* parent) : QStyledItemDelegate(parent), list_(list) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        auto* edit = new QLineEdit(parent);
        edit->setFrame(true);
        edit->setMaxLength(255);
        edit->setFont(option.font);
        list_->editor_ = edit;
        // The editor grows with its text, as far as the view reaches, so the whole name shows.
        connect(edit, &QLineEdit::textChanged, edit, [edit] { fitEditor(edit, edit->property(kCellWidth).toInt()); });
        return edit;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* edit = static_cast<QLineEdit*>(editor);
        edit->setText(list_->editorText_ ? *list_->editorText_ : index.data(Qt::EditRole).toString());
        list_->editorText_.reset();
        // The name without its extension is what one usually changes. Queued: the view selects
        // all of it once this returns.
        QMetaObject::invokeMethod(
            edit,
            [edit] {
                const qsizetype dot = edit->text().lastIndexOf('.');
                if (dot > 0)
                    edit->setSelection(0, static_cast<int>(dot));
            },
            Qt::QueuedConnection);
    }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        list_->editCommitted(index.row(), static_cast<QLineEdit*>(editor)->text());
    }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override
    {
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        editor->setProperty(kCellWidth, editor->width());
        fitEditor(static_cast<QLineEdit*>(editor), editor->width());
    }

    static void fitEditor(QLineEdit* edit, int cellWidth)
    {
        const int room = edit->parentWidget() ? edit->parentWidget()->width() - edit->x() : cellWidth;
        const int wanted = edit->fontMetrics().horizontalAdvance(edit->text()) + 16;
        edit->resize(std::max(cellWidth, std::min(wanted, room)), edit->height());
    }

private:
    static constexpr const char* kCellWidth = "zorvexCellWidth";
    TQuickFileList* list_;
};

// The thumbnail view's cells: the picture (or the type icon while it has none) over the name;
// the name editor sits on the name's line.
class TThumbnailDelegate : public TNameDelegate {
public:
    TThumbnailDelegate(TQuickFileList* list, TThumbnailView* view) : TNameDelegate(list, view), view_(view) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return view_->cellSize(); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        opt.showDecorationSelected = true; // the whole cell shows the selection, not a text box of the style's
        const QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, opt.widget);
        const QRect box = view_->thumbnailRect(opt.rect);
        const QPixmap thumb = view_->thumbnail(index.row());
        if (!thumb.isNull()) {
            const QSize s = thumb.deviceIndependentSize().toSize();
            const QPoint at(box.x() + (box.width() - s.width()) / 2, box.y() + (box.height() - s.height()) / 2);
            painter->drawPixmap(at, thumb);
        } else {
            const int side = std::min(box.width(), 48);
            const QRect icon(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
            opt.icon.paint(painter, icon);
        }
        const QRect text = view_->textRect(opt.rect);
        const bool selected = opt.state & QStyle::State_Selected;
        const QPalette::ColorGroup group = opt.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
        painter->setPen(opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(opt.font);
        painter->drawText(text, Qt::AlignHCenter | Qt::AlignVCenter,
                          opt.fontMetrics.elidedText(opt.text, Qt::ElideMiddle, text.width()));
        if (opt.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(opt);
            focus.rect = opt.rect.adjusted(1, 1, -1, -1);
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, opt.widget);
        }
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        opt.rect = view_->textRect(option.rect).adjusted(0, -2, 0, 2);
        TNameDelegate::updateEditorGeometry(editor, opt, index);
    }

private:
    TThumbnailView* view_;
};

// Asks the list's OnChanging before the selection or the focus row changes; a refusal of any
// row's change leaves the selection (or the focus) as it was.
class TqSelectionModel : public QItemSelectionModel {
public:
    TqSelectionModel(QAbstractItemModel* model, TQuickFileList* list) : QItemSelectionModel(model, list), list_(list) {}

    using QItemSelectionModel::select;
    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override
    {
        if (!list_->asksChanging() || list_->allowSelection(rowsOf(this->selection()), rowsAfter(selection, command)))
            QItemSelectionModel::select(selection, command);
    }
    void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override
    {
        if (list_->asksChanging() && index.row() != currentIndex().row() &&
            !list_->allowFocus(currentIndex().row(), index.row()))
            return;
        QItemSelectionModel::setCurrentIndex(index, command);
    }

    static std::set<int> rowsOf(const QItemSelection& s)
    {
        std::set<int> rows;
        for (const QItemSelectionRange& r : s)
            for (int row = r.top(); row <= r.bottom(); ++row)
                rows.insert(row);
        return rows;
    }

private:
    // The selected rows that the command would leave, worked out on a scratch copy.
    std::set<int> rowsAfter(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) const
    {
        QItemSelectionModel scratch(list_->model());
        scratch.QItemSelectionModel::select(this->selection(), QItemSelectionModel::ClearAndSelect);
        scratch.QItemSelectionModel::select(selection, command & ~QItemSelectionModel::Current);
        return rowsOf(scratch.selection());
    }

    TQuickFileList* list_;
};

namespace {
// The keys and defaults of the settings table, in column order.
const char* widthKey(int c) { return platform::Key(platform::kColumnWidthSettings[size_t(c)]).key; }
int defaultWidth(int c) { return platform::Key(platform::kColumnWidthSettings[size_t(c)]).def; }
} // namespace

TQuickFileList::TQuickFileList(QWidget* parent) : TQuickFileList(platform::DirNotifyFactory(), parent) {}

TQuickFileList::TQuickFileList(platform::DirNotifyFactory notify, QWidget* parent)
    : QWidget(parent), model_(new TqFileListModel(std::move(notify), this))
{
    model_->setFallbackIcons(style()->standardIcon(QStyle::SP_FileIcon), style()->standardIcon(QStyle::SP_DirIcon));

    report_ = new QTreeView(this);
    report_->setModel(model_);
    report_->setRootIsDecorated(false);
    report_->setItemsExpandable(false);
    report_->setUniformRowHeights(true);
    report_->setAllColumnsShowFocus(true);
    report_->setSortingEnabled(false); // the model sorts; titles carry the sign
    report_->setTextElideMode(Qt::ElideRight);
    report_->setIconSize(QSize(16, 16));
    QHeaderView* header = report_->header();
    header->setSectionsClickable(true);
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    header->setSortIndicatorShown(false);
    for (int c = 0; c < 4; ++c)
        header->resizeSection(c, defaultWidth(c));

    QItemSelectionModel* own = report_->selectionModel();
    report_->setSelectionModel(new TqSelectionModel(model_, this));
    delete own;
    list_ = new QListView(this);
    list_->setModel(model_);
    QItemSelectionModel* listOwn = list_->selectionModel();
    list_->setSelectionModel(report_->selectionModel());
    delete listOwn;
    list_->setUniformItemSizes(true);
    list_->setLayoutMode(QListView::Batched);
    list_->setBatchSize(2000);
    thumbs_ = new TThumbnailView(model_, platform::TThumbnailCache(), this);
    QItemSelectionModel* thumbsOwn = thumbs_->selectionModel();
    thumbs_->setSelectionModel(report_->selectionModel());
    delete thumbsOwn;

    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(report_);
    stack_->addWidget(list_);
    stack_->addWidget(thumbs_);

    for (QAbstractItemView* v : views()) {
        v->setSelectionBehavior(QAbstractItemView::SelectRows);
        v->setDragEnabled(true); // rows go out as files; nothing is dropped on the list itself
        v->setDragDropMode(QAbstractItemView::DragOnly);
        v->viewport()->installEventFilter(this);
        v->installEventFilter(this);
        connect(v, &QAbstractItemView::doubleClicked, this, [this] { emit OnDblClick(); });
        auto* delegate = v == thumbs_ ? new TThumbnailDelegate(this, thumbs_) : new TNameDelegate(this, v);
        v->setItemDelegate(delegate);
        // Queued: the rename (and whatever its events do) runs once the editor is gone.
        connect(delegate, &QAbstractItemDelegate::closeEditor, this, &TQuickFileList::finishEdit, Qt::QueuedConnection);
    }
    setMultiSelect(false);
    setHideSelection(false);
    applyEditTriggers();
    setFocusProxy(report_);

    connect(header, &QHeaderView::sectionClicked, this, &TQuickFileList::headerClicked);
    connect(report_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TQuickFileList::selectionChanged);
    connect(report_->selectionModel(), &QItemSelectionModel::currentChanged, this, &TQuickFileList::selectionChanged);
    connect(report_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TQuickFileList::reportStates);
    connect(report_->selectionModel(), &QItemSelectionModel::currentChanged, this, &TQuickFileList::reportFocus);
    connect(model_, &TqFileListModel::modelReset, this, [this] {
        lastReported_ = -1;
        deferredWatch_ = false; // the folder has been read anyway
    });
    connect(model_, &TqFileListModel::OnSort, this, &TQuickFileList::OnSort);
    connect(model_, &TqFileListModel::OnDirWatchBeforeUpdate, this, &TQuickFileList::watchAsked);
    connect(model_, &TqFileListModel::OnDirWatchAfterUpdate, this, &TQuickFileList::OnDirWatchAfterUpdate);
    // Nothing is drawn while a read on the window's thread fills the model; rows that arrive
    // from a read in the background are drawn as they come.
    connect(model_, &TqFileListModel::readStarted, this, [this] {
        if (!model_->isFilling())
            setUpdatesEnabled(false);
        selectionBefore_ = {rowsDirectory_, ItemIndex(), SelectedStoredName()};
    });
    connect(model_, &TqFileListModel::rowsAboutToArrive, this, &TQuickFileList::holdPlace);
    connect(model_, &TqFileListModel::rowsArrived, this, &TQuickFileList::restorePlace);
    // The list, not the window, is busy while its folder is read in the background.
    connect(model_, &TqFileListModel::busyChanged, this, [this](bool busy) {
        for (QAbstractItemView* v : views()) {
            if (busy)
                v->viewport()->setCursor(Qt::BusyCursor);
            else
                v->viewport()->unsetCursor();
        }
    });
    connect(model_, &TqFileListModel::readFinished, this, [this] {
        rowsDirectory_ = Directory();
        applyListLayout();
        setUpdatesEnabled(true);
    });
    resize(250, 150);
}

TQuickFileList::~TQuickFileList()
{
    // The watcher's report calls into the model; stop it while everything is still in place.
    model_->setDirWatchEnable(false);
}

void TQuickFileList::Loaded() { setDirectory(platform::CurrentDirectory()); }

void TQuickFileList::setViewStyle(TViewStyle style)
{
    cancelEdit(); // an editor left in the hidden view would keep its text from the user
    const bool hadFocus = currentView()->hasFocus();
    viewStyle_ = style;
    if (style == vsReport || style == vsThumbnail) {
        QAbstractItemView* v = currentView();
        stack_->setCurrentWidget(v);
        setFocusProxy(v);
        if (hadFocus)
            v->setFocus();
        EnsureVisible(ItemIndex());
        return;
    }
    applyListLayout();
    stack_->setCurrentWidget(list_);
    setFocusProxy(list_);
    if (hadFocus)
        list_->setFocus();
}

void TQuickFileList::applyListLayout()
{
    if (viewStyle_ == vsReport || viewStyle_ == vsThumbnail)
        return;
    const bool icons = viewStyle_ == vsIcon || viewStyle_ == vsSmallIcon;
    list_->setViewMode(viewStyle_ == vsIcon ? QListView::IconMode : QListView::ListMode);
    // The list style flows down in columns; the icon styles follow their arrangement.
    const bool down = !icons || iconOptions_.Arrangement() == iaLeft;
    list_->setFlow(down ? QListView::TopToBottom : QListView::LeftToRight);
    list_->setWrapping(true);
    list_->setResizeMode(!icons || iconOptions_.AutoArrange() ? QListView::Adjust : QListView::Fixed);
    list_->setMovement(QListView::Static);
    list_->setWordWrap(icons && iconOptions_.WrapText());
    list_->setIconSize(viewStyle_ == vsIcon ? QSize(32, 32) : QSize(16, 16));
    list_->setModelColumn(clName);
    if (viewStyle_ == vsIcon) {
        list_->setGridSize(QSize(80, 64));
    } else {
        // One column width for all (uniform items keep 100,000 rows fast): the widest name's.
        // Only the longest names by length are measured, not every row.
        std::vector<int> longest;
        for (int r = 0; r < model_->ItemCount(); ++r)
            longest.push_back(r);
        const size_t keep = std::min<size_t>(longest.size(), 24);
        std::partial_sort(
            longest.begin(), longest.begin() + static_cast<std::ptrdiff_t>(keep), longest.end(),
            [&](int a, int b) { return model_->FileData(a)->name.size() > model_->FileData(b)->name.size(); });
        int width = 60;
        const QFontMetrics fm(list_->font());
        for (size_t i = 0; i < keep; ++i)
            width = std::max(width, fm.horizontalAdvance(model_->FileData(longest[i])->name));
        list_->setGridSize(QSize(width + 16 + 16, std::max(fm.height(), 16) + 2));
    }
    list_->doItemsLayout();
}

void TQuickFileList::setShowColumnHeaders(bool on)
{
    showColumnHeaders_ = on;
    report_->setHeaderHidden(!on);
}

void TQuickFileList::setColumnClick(bool on)
{
    columnClick_ = on;
    report_->header()->setSectionsClickable(on);
}

void TQuickFileList::headerClicked(int column)
{
    if (columnClick_)
        model_->ColumnClick(column);
}

void TQuickFileList::setBorderStyle(TBorderStyle style)
{
    borderStyle_ = style;
    for (QAbstractItemView* v : views())
        v->setFrameShape(style == bsSingle ? QFrame::StyledPanel : QFrame::NoFrame);
}

QAbstractItemView* TQuickFileList::currentView() const
{
    switch (viewStyle_) {
    case vsReport: return report_;
    case vsThumbnail: return thumbs_;
    default: return list_;
    }
}

std::array<QAbstractItemView*, 3> TQuickFileList::views() const { return {report_, list_, thumbs_}; }

void TQuickFileList::setReadOnly(bool on)
{
    readOnly_ = on;
    if (on)
        cancelEdit();
    applyEditTriggers();
}

void TQuickFileList::applyEditTriggers()
{
    // F2 is handled by the list itself, so that it edits the name whichever column is current.
    const auto triggers = readOnly_ ? QAbstractItemView::NoEditTriggers : QAbstractItemView::SelectedClicked;
    for (QAbstractItemView* v : views())
        v->setEditTriggers(triggers);
}

void TQuickFileList::setHideSelection(bool on)
{
    hideSelection_ = on;
    // Kept visible when the list loses focus unless HideSelection asks otherwise.
    for (QAbstractItemView* v : views()) {
        QPalette p = v->palette();
        const QPalette app = QApplication::palette(v);
        p.setColor(QPalette::Inactive, QPalette::Highlight,
                   on ? app.color(QPalette::Inactive, QPalette::Base)
                      : app.color(QPalette::Active, QPalette::Highlight));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   on ? app.color(QPalette::Inactive, QPalette::Text)
                      : app.color(QPalette::Active, QPalette::HighlightedText));
        v->setPalette(p);
    }
}

void TQuickFileList::setMultiSelect(bool on)
{
    multiSelect_ = on;
    const auto mode = on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
    for (QAbstractItemView* v : views())
        v->setSelectionMode(mode);
}

int TQuickFileList::ItemIndex() const
{
    const QModelIndexList rows = report_->selectionModel()->selectedRows();
    int first = -1;
    for (const QModelIndex& i : rows)
        if (first < 0 || i.row() < first)
            first = i.row();
    return first;
}

void TQuickFileList::SelectItem(int index)
{
    if (index < 0 || index >= ItemCount())
        return;
    const QModelIndex i = model_->index(index, 0);
    report_->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TQuickFileList::EnsureVisible(int index)
{
    if (index < 0 || index >= ItemCount())
        return;
    currentView()->scrollTo(model_->index(index, 0), QAbstractItemView::EnsureVisible);
}

QString TQuickFileList::SelectedName() const
{
    const TqFileData* d = FileData(ItemIndex());
    return d ? d->name : QString();
}

QString TQuickFileList::SelectedStoredName() const
{
    const TqFileData* d = FileData(ItemIndex());
    return d ? d->storedName : QString();
}

QString TQuickFileList::SelectedPath() const { return model_->StoredPath(ItemIndex()); }

bool TQuickFileList::IsEditing() const { return editor_ && editor_->isVisible(); }

void TQuickFileList::RenameItem(int index, const QString& newName)
{
    if (!FileData(index))
        return;
    model_->RenameItem(index, newName);
    TqNMListView n;
    n.iItem = index;
    n.uChanged = ctText;
    n.newText = newName;
    emit OnChange(n, ctText);
}

bool TQuickFileList::EditItem(int index) { return openEditor(index, QString()); }

bool TQuickFileList::openEditor(int index, const QString& text)
{
    if (readOnly_ || !(model_->flags(model_->index(index, clName)) & Qt::ItemIsEditable))
        return false;
    QAbstractItemView* v = currentView();
    const QModelIndex i = model_->index(index, clName);
    if (ItemIndex() != index)
        SelectItem(index);
    v->setFocus();
    v->scrollTo(i);
    if (!text.isNull())
        editorText_ = text;
    v->edit(i);
    editorText_.reset();
    return IsEditing();
}

void TQuickFileList::cancelEdit()
{
    if (!IsEditing())
        return;
    for (QAbstractItemView* v : views())
        if (editor_ && editor_->parentWidget() == v->viewport())
            emit v->itemDelegate()->closeEditor(editor_, QAbstractItemDelegate::RevertModelCache);
}

void TQuickFileList::editCommitted(int row, const QString& text)
{
    if (const TqFileData* d = FileData(row))
        commit_ = Commit{d->storedName, text};
}

void TQuickFileList::finishEdit()
{
    if (commit_) {
        const Commit c = *commit_;
        commit_.reset();
        commitRename(c.storedName, c.text);
    }
    if (deferredWatch_ && !IsEditing()) {
        // The change seen while the editor was open; the edited entry stays selected.
        deferredWatch_ = false;
        const QString keep = SelectedStoredName();
        model_->WatchUpdate();
        const int row = keep.isEmpty() ? -1 : model_->RowOfStoredName(keep);
        if (row >= 0 && ItemIndex() < 0)
            SelectItem(row);
    }
}

void TQuickFileList::commitRename(const QString& storedName, const QString& text)
{
    if (text == storedName)
        return;
    TqNMListView n;
    n.iItem = model_->RowOfStoredName(storedName);
    n.uChanged = ctText;
    n.newText = text;
    bool allow = true;
    emit OnChanging(n, ctText, allow);
    if (!allow)
        return;
    const TRenameResult r = model_->RenameFile(storedName, text);
    if (!r.ok) {
        const bool told = isSignalConnected(QMetaMethod::fromSignal(&TQuickFileList::OnRenameError));
        if (told)
            emit OnRenameError(r.row, text, r.error);
        // What was typed is not lost: the editor opens on it again.
        if (r.row >= 0)
            openEditor(r.row, text);
        if (!told) {
            // Nobody shows the error: a tip under the editor (or the row) tells it; the next key
            // hides it.
            QWidget* anchor = IsEditing() ? static_cast<QWidget*>(editor_.data()) : currentView()->viewport();
            QToolTip::showText(anchor->mapToGlobal(QPoint(0, anchor->height())), r.error, anchor);
        }
        return;
    }
    if (r.row < 0)
        return;
    n.iItem = r.row;
    emit OnChange(n, ctText);
}

void TQuickFileList::watchAsked(bool& allow)
{
    // A re-read now would close the editor and lose what is being typed: it waits for the editor.
    if (IsEditing() || commit_) {
        deferredWatch_ = true;
        allow = false;
        return;
    }
    emit OnDirWatchBeforeUpdate(allow);
}

int TQuickFileList::columnWidth(TqColumn c) const { return report_->header()->sectionSize(c); }
void TQuickFileList::setColumnWidth(TqColumn c, int width) { report_->header()->resizeSection(c, width); }

void TQuickFileList::LoadColumnWidths(const platform::ProfileFile& store, const QString& section)
{
    for (int c = 0; c < 4; ++c)
        setColumnWidth(static_cast<TqColumn>(c),
                       store.readInteger(section, QLatin1String(widthKey(c)), defaultWidth(c)));
}

bool TQuickFileList::SaveColumnWidths(platform::ProfileFile& store, const QString& section) const
{
    bool ok = store.eraseSection(section);
    for (int c = 0; c < 4; ++c)
        ok = store.writeInteger(section, QLatin1String(widthKey(c)), columnWidth(static_cast<TqColumn>(c))) && ok;
    return ok;
}

void TQuickFileList::holdPlace()
{
    // The row the user looks at stays where it is in the view: the selected one when it shows,
    // else the top row once the list has been scrolled; at the top the list stays at the top.
    arriving_ = true;
    QAbstractItemView* v = currentView();
    const QRect shown = v->viewport()->rect();
    const QModelIndex selected = model_->index(ItemIndex(), 0);
    anchor_ = QPersistentModelIndex();
    if (selected.isValid() && v->visualRect(selected).intersects(shown))
        anchor_ = selected;
    else if (v->verticalScrollBar()->value() > 0 || v->horizontalScrollBar()->value() > 0)
        anchor_ = v->indexAt(QPoint(1, 1));
    anchorY_ = anchor_.isValid() ? v->visualRect(anchor_).top() : 0;
}

void TQuickFileList::restorePlace()
{
    arriving_ = false;
    lastReported_ = ItemIndex(); // the same row under another index: nothing to open
    if (!anchor_.isValid())
        return;
    QAbstractItemView* v = currentView();
    const QModelIndex anchor = anchor_;
    anchor_ = QPersistentModelIndex();
    if (v != report_) {
        v->scrollTo(anchor, QAbstractItemView::EnsureVisible);
        return;
    }
    const QRect now = v->visualRect(anchor);
    QScrollBar* bar = v->verticalScrollBar();
    const int moved = now.top() - anchorY_;
    if (v->verticalScrollMode() == QAbstractItemView::ScrollPerPixel)
        bar->setValue(bar->value() + moved);
    else if (now.height() > 0)
        bar->setValue(bar->value() + moved / now.height());
}

void TQuickFileList::selectionChanged()
{
    if (arriving_)
        return;
    const int index = ItemIndex();
    if (index < 0 || index == lastReported_)
        return;
    lastReported_ = index;
    emit OnItemIndexChange(index);
    rightButton_ = false;
}

bool TQuickFileList::asksChanging() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&TQuickFileList::OnChanging));
}

bool TQuickFileList::allowSelection(const std::set<int>& before, const std::set<int>& after)
{
    auto ask = [this](int row, unsigned oldState, unsigned newState) {
        TqNMListView n;
        n.iItem = row;
        n.uOldState = oldState;
        n.uNewState = newState;
        bool allow = true;
        emit OnChanging(n, ctState, allow);
        return allow;
    };
    for (int row : before)
        if (!after.count(row) && !ask(row, kItemSelected, 0))
            return false;
    for (int row : after)
        if (!before.count(row) && !ask(row, 0, kItemSelected))
            return false;
    return true;
}

bool TQuickFileList::allowFocus(int from, int to)
{
    for (int row : {from, to}) {
        if (row < 0)
            continue;
        TqNMListView n;
        n.iItem = row;
        (row == to ? n.uNewState : n.uOldState) = kItemFocused;
        bool allow = true;
        emit OnChanging(n, ctState, allow);
        if (!allow)
            return false;
    }
    return true;
}

void TQuickFileList::reportStates(const QItemSelection& selected, const QItemSelection& deselected)
{
    if (!isSignalConnected(QMetaMethod::fromSignal(&TQuickFileList::OnChange)))
        return;
    const std::set<int> on = TqSelectionModel::rowsOf(selected);
    for (int row : TqSelectionModel::rowsOf(deselected)) {
        if (on.count(row))
            continue;
        TqNMListView n;
        n.iItem = row;
        n.uOldState = kItemSelected;
        emit OnChange(n, ctState);
    }
    for (int row : on) {
        TqNMListView n;
        n.iItem = row;
        n.uNewState = kItemSelected;
        emit OnChange(n, ctState);
    }
}

void TQuickFileList::reportFocus(const QModelIndex& current, const QModelIndex& previous)
{
    if (current.row() == previous.row())
        return;
    for (const QModelIndex& i : {previous, current}) {
        if (!i.isValid())
            continue;
        TqNMListView n;
        n.iItem = i.row();
        (i == current ? n.uNewState : n.uOldState) = kItemFocused;
        emit OnChange(n, ctState);
    }
}

bool TQuickFileList::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* e = static_cast<QMouseEvent*>(event);
        rightButton_ = e->button() == Qt::RightButton;
        leftPressed_ = e->button() == Qt::LeftButton;
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto* e = static_cast<QMouseEvent*>(event);
        const bool click = leftPressed_ && e->button() == Qt::LeftButton;
        leftPressed_ = false;
        emit OnMouseUp(e->button(), e->modifiers(), e->position().toPoint());
        if (click)
            emit OnClick();
        break;
    }
    case QEvent::KeyPress:
        // While the editor is open a key reaches the view only as one the editor passed on
        // (Enter, which also commits it): it is no key of the list.
        if ((watched == report_ || watched == list_ || watched == thumbs_) && !IsEditing()) {
            const auto* e = static_cast<QKeyEvent*>(event);
            rightButton_ = false;
            emit OnKeyDown(e->key(), e->modifiers());
            if (e->key() == Qt::Key_Menu || (e->key() == Qt::Key_F10 && e->modifiers() == Qt::ShiftModifier)) {
                QAbstractItemView* v = currentView();
                const QRect row = v->visualRect(v->currentIndex());
                emit OnContextMenuKey(row.isValid() ? row.center() : QPoint(0, 0));
                return true;
            }
            if (e->key() == Qt::Key_F2 && e->modifiers() == Qt::NoModifier && !readOnly_ && ItemIndex() >= 0) {
                EditItem(ItemIndex());
                return true;
            }
        }
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace browser
