#include "config/OptionsForm.h"

#include "browser/FilterData.h"
#include "config/ProgramsForm.h"
#include "platform/Settings.h"
#include "widgets/MessageDlg.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace config {

namespace {

int rememberedSheet = osGeneral;

// The sheets in tab order, by code: General is tab 0.
int tabOfCode(int code) { return code - osGeneral; }

int valueOfColor(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

QCheckBox* checkBox(const QString& name, const QString& caption, QWidget* parent)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    return box;
}

QLabel* note(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

int RememberedOptionsSheet() { return rememberedSheet; }

// -- colour picker --

TColorPicker::TColorPicker(QWidget* parent) : QToolButton(parent)
{
    setPopupMode(QToolButton::InstantPopup);
    setMinimumWidth(64);
    auto* menu = new QMenu(this);
    palette_ = new QWidget(menu);
    palette_->setObjectName(QStringLiteral("Palette"));
    auto* grid = new QGridLayout(palette_);
    grid->setSpacing(2);
    grid->setContentsMargins(4, 4, 4, 4);
    for (int i = 0; i < int(kPickerPalette.size()); ++i) {
        const int v = kPickerPalette[size_t(i)];
        auto* swatch = new QToolButton(palette_);
        swatch->setObjectName(QStringLiteral("Swatch%1").arg(i));
        swatch->setFixedSize(22, 22);
        swatch->setAutoRaise(true);
        QPixmap pm(16, 16);
        pm.fill(platform::ColorFromValue(v));
        QPainter(&pm).drawRect(0, 0, 15, 15);
        swatch->setIcon(pm);
        connect(swatch, &QToolButton::clicked, this, [this, menu, v] {
            menu->close();
            setValue(v);
        });
        grid->addWidget(swatch, i / kPaletteColumns, i % kPaletteColumns);
    }
    auto* other = new QPushButton(tr("&Other"), palette_);
    other->setObjectName(QStringLiteral("OtherBtn"));
    grid->addWidget(other, int(kPickerPalette.size()) / kPaletteColumns, 0, 1, kPaletteColumns);
    chooseOther = [](QWidget* p, int& value) {
        const QColor c = QColorDialog::getColor(platform::ColorFromValue(value, p->palette()), p);
        if (!c.isValid())
            return false;
        value = valueOfColor(c);
        return true;
    };
    connect(other, &QPushButton::clicked, this, [this, menu] {
        menu->close();
        int v = value_;
        if (chooseOther && chooseOther(this, v))
            setValue(v);
    });
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(palette_);
    menu->addAction(action);
    setMenu(menu);
    updateSwatch();
}

void TColorPicker::setValue(int value)
{
    value_ = value;
    updateSwatch();
}

void TColorPicker::updateSwatch()
{
    QPixmap pm(40, 14);
    pm.fill(platform::ColorFromValue(value_, palette()));
    QPainter(&pm).drawRect(0, 0, 39, 13);
    setIcon(pm);
    setIconSize(pm.size());
}

// -- spin --

TUpDown::TUpDown(QLineEdit* buddy, int min, int max, int step, QWidget* parent)
    : QWidget(parent), buddy_(buddy), min_(min), max_(max), step_(step), position_(min)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (auto [arrow, steps] : {std::pair{Qt::UpArrow, 1}, std::pair{Qt::DownArrow, -1}}) {
        auto* b = new QToolButton(this);
        b->setArrowType(arrow);
        b->setAutoRepeat(true);
        b->setFixedSize(16, 11);
        b->setObjectName(steps > 0 ? QStringLiteral("UpBtn") : QStringLiteral("DownBtn"));
        connect(b, &QToolButton::clicked, this, [this, s = steps] { stepBy(s); });
        layout->addWidget(b);
    }
}

void TUpDown::setPosition(int value) { position_ = std::clamp(value, min_, max_); }

void TUpDown::stepBy(int steps)
{
    // A number typed into the edit is where the step starts.
    bool ok = false;
    const int typed = buddy_->text().remove(QLatin1Char(' ')).toInt(&ok);
    if (ok)
        setPosition(typed);
    setPosition(position_ + steps * step_);
    buddy_->setText(QString::number(position_));
}

// -- list sheets --

TEntryListSheet::TEntryListSheet(const QString& listName, const QStringList& headers, const QList<int>& widths,
                                 bool editableNames, const QString& noteText, QWidget* parent)
    : QWidget(parent), list_(new QTreeWidget(this))
{
    list_->setObjectName(listName);
    list_->setRootIsDecorated(false);
    list_->setHeaderLabels(headers);
    for (int i = 0; i < widths.size(); ++i)
        list_->setColumnWidth(i, widths.at(i));
    list_->setEditTriggers(editableNames ? QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked
                                         : QAbstractItemView::NoEditTriggers);
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(list_);
    left->addWidget(note(noteText, this));
    layout->addLayout(left, 1);
    auto* buttons = new QVBoxLayout;
    auto button = [&](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(b);
        return b;
    };
    add_ = button("AddBtn", tr("Add..."));
    edit_ = button("EditBtn", tr("Edit..."));
    up_ = button("UpBtn", tr("&Up"));
    down_ = button("DownBtn", tr("&Down"));
    delete_ = button("DeleteBtn", tr("Delete"));
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(add_, &QPushButton::clicked, this, &TEntryListSheet::AddBtnClick);
    connect(edit_, &QPushButton::clicked, this, &TEntryListSheet::EditBtnClick);
    connect(up_, &QPushButton::clicked, this, [this] { MoveBtnClick(-1); });
    connect(down_, &QPushButton::clicked, this, [this] { MoveBtnClick(1); });
    connect(delete_, &QPushButton::clicked, this, &TEntryListSheet::DeleteBtnClick);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int column) {
        if (column != 0 || !(list_->editTriggers() & QAbstractItemView::EditKeyPressed))
            EditBtnClick();
    });
}

void TEntryListSheet::setEntries(const QList<TEntry>& entries)
{
    list_->clear();
    for (const TEntry& e : entries) {
        auto* item = new QTreeWidgetItem(list_, {e.name, e.value});
        if (list_->editTriggers() != QAbstractItemView::NoEditTriggers)
            item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
}

QList<TEntry> TEntryListSheet::entries() const
{
    QList<TEntry> out;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list_->topLevelItem(i);
        out.append({item->text(0), item->text(1)});
    }
    return out;
}

void TEntryListSheet::AddBtnClick()
{
    QString name, value;
    if (!editor || !editor(this, tr("Add"), name, value))
        return;
    QList<TEntry> all = entries();
    all.append({name, value});
    setEntries(all);
    list_->setCurrentItem(list_->topLevelItem(int(all.size()) - 1));
}

void TEntryListSheet::EditBtnClick()
{
    QTreeWidgetItem* item = list_->currentItem();
    if (!item || !item->isSelected() || !editor)
        return;
    QString name = item->text(0), value = item->text(1);
    if (!editor(this, tr("Edit"), name, value))
        return;
    item->setText(0, name);
    item->setText(1, value);
}

void TEntryListSheet::MoveBtnClick(int step)
{
    QTreeWidgetItem* item = list_->currentItem();
    if (!item || !item->isSelected())
        return;
    QList<TEntry> all = entries();
    const int to = MoveEntry(all, list_->indexOfTopLevelItem(item), step);
    if (to < 0)
        return;
    setEntries(all);
    list_->setCurrentItem(list_->topLevelItem(to));
    list_->setFocus();
}

void TEntryListSheet::DeleteBtnClick()
{
    QTreeWidgetItem* item = list_->currentItem();
    if (!item || !item->isSelected())
        return;
    const int row = list_->indexOfTopLevelItem(item);
    delete item;
    // The row that took its place stays selected, so Delete can go on.
    if (QTreeWidgetItem* next = list_->topLevelItem(std::min(row, list_->topLevelItemCount() - 1)))
        list_->setCurrentItem(next);
}

// -- the dialog --

TOptionsForm::TOptionsForm(QWidget* parent) : QDialog(parent), pages_(new QTabWidget(this))
{
    setObjectName(QStringLiteral("OptionsForm"));
    setWindowTitle(tr("Options"));
    pages_->setObjectName(QStringLiteral("PageControl"));
    pages_->setUsesScrollButtons(false); // every sheet's tab in sight
    pages_->addTab(buildGeneral(), tr("General"));
    pages_->addTab(buildConversion(), tr("Conversion"));
    pages_->addTab(buildAssociations(), tr("Associations"));
    filters_ = new TEntryListSheet(QStringLiteral("FiltersListView"), {tr("Name"), tr("Filter")}, {120, 130}, true,
                                   tr("Here you can define filters you use for the file browser.") + QLatin1Char('\n') +
                                       tr("These filters appear in 'Filter' menu."),
                                   this);
    filters_->editor = [](QWidget* p, const QString& title, QString& name, QString& value) {
        return browser::RunFilterData(p, title, name, value);
    };
    pages_->addTab(filters_, tr("Custom Filters"));
    programs_ =
        new TEntryListSheet(QStringLiteral("ProgramsListView"), {tr("Name"), tr("Command line")}, {90, 160}, false,
                            tr("Here you can define programs you use for image manipulation etc. These "
                               "programs appear in 'Run With' pop-up menu."),
                            this);
    programs_->editor = [](QWidget* p, const QString& title, QString& name, QString& value) {
        return EditProgramEntry(p, title, name, value);
    };
    pages_->addTab(programs_, tr("Programs"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    cancel_ = buttons->button(QDialogButtonBox::Cancel);
    ok_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &TOptionsForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    layout->addWidget(buttons);
    warn = [](QWidget* p, const QString& text) {
        widgets::MessageDlg(p, text, widgets::TMsgDlgType::mtWarning, widgets::mbOK);
    };
}

QWidget* TOptionsForm::buildGeneral()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);

    auto* intervalRow = new QHBoxLayout;
    intervalEdit_ = new QLineEdit(page);
    intervalEdit_->setObjectName(QStringLiteral("IntervalEdit"));
    intervalEdit_->setMaximumWidth(70);
    upDown_ = new TUpDown(intervalEdit_, kIntervalMin, kIntervalMax, kIntervalStep, page);
    upDown_->setObjectName(QStringLiteral("UpDown"));
    auto* intervalLabel = new QLabel(tr("&Slide show interval:"), page);
    intervalLabel->setBuddy(intervalEdit_);
    intervalRow->addWidget(intervalLabel);
    intervalRow->addWidget(intervalEdit_);
    intervalRow->addWidget(upDown_);
    intervalRow->addWidget(new QLabel(tr("milliseconds"), page));
    intervalRow->addStretch();
    layout->addLayout(intervalRow);

    repeat_ = checkBox(QStringLiteral("RepeatCB"), tr("&Repeat slide show"), page);
    random_ = checkBox(QStringLiteral("RandomCB"), tr("Use random &order"), page);
    center_ = checkBox(QStringLiteral("CenterImageCB"), tr("&Center image"), page);
    fullScreenStartUp_ =
        checkBox(QStringLiteral("FullScreenStartUpCB"), tr("Start up program in f&ullscreen mode"), page);
    closeOnEscape_ = checkBox(QStringLiteral("CloseOnEscapeCB"), tr("Close program when &Escape pressed"), page);
    flatButtons_ = checkBox(QStringLiteral("FlatButtonsCB"), tr("&Flat toolbar buttons"), page);
    showHidden_ = checkBox(QStringLiteral("ShowHiddensCB"), tr("S&how hidden/system files/folders"), page);
    colorManagement_ = checkBox(QStringLiteral("ColorManagementCB"),
                                tr("Show pictures in their true colors (color &management)"), page);
    for (QCheckBox* b :
         {repeat_, random_, center_, fullScreenStartUp_, closeOnEscape_, flatButtons_, showHidden_, colorManagement_})
        layout->addWidget(b);

    auto* colours = new QGridLayout;
    bkColor_ = new TColorPicker(page);
    bkColor_->setObjectName(QStringLiteral("BkColorBtn"));
    fsColor_ = new TColorPicker(page);
    fsColor_->setObjectName(QStringLiteral("FullScreenBtn"));
    int row = 0;
    for (auto [caption, picker] :
         {std::pair{tr("&Background color:"), bkColor_}, std::pair{tr("Fullscreen co&lor:"), fsColor_}}) {
        auto* label = new QLabel(caption, page);
        label->setBuddy(picker);
        colours->addWidget(label, row, 0);
        colours->addWidget(picker, row, 1);
        ++row;
    }
    colours->setColumnStretch(2, 1);
    layout->addLayout(colours);

    auto* extLabel = new QLabel(tr("File &types:"), page);
    extEdit_ = new QLineEdit(page);
    extEdit_->setObjectName(QStringLiteral("ExtEdit"));
    extLabel->setBuddy(extEdit_);
    defBtn_ = new QToolButton(page);
    defBtn_->setObjectName(QStringLiteral("DefBtn"));
    defBtn_->setText(QStringLiteral("D"));
    defBtn_->setIcon(QIcon::fromTheme(QStringLiteral("edit-undo")));
    defBtn_->setToolTip(tr("Set default file types"));
    connect(defBtn_, &QToolButton::clicked, this,
            [this] { extEdit_->setText(QString::fromLatin1(platform::kDefaultExts)); });
    layout->addWidget(extLabel);
    auto* extRow = new QHBoxLayout;
    extRow->addWidget(extEdit_);
    extRow->addWidget(defBtn_);
    layout->addLayout(extRow);
    layout->addStretch();
    return page;
}

QWidget* TOptionsForm::buildConversion()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);

    auto* png = new QGroupBox(tr(" PNG "), page);
    interlaced_ = checkBox(QStringLiteral("InterlacedCheck"), tr("&Interlaced"), png);
    (new QVBoxLayout(png))->addWidget(interlaced_);

    auto* tiff = new QGroupBox(tr(" TIFF "), page);
    auto* tiffLayout = new QHBoxLayout(tiff);
    compression_ = new QComboBox(tiff);
    compression_->setObjectName(QStringLiteral("CompressionCombo"));
    for (const char* name : kTIFFCompressionNames)
        compression_->addItem(QString::fromLatin1(name));
    auto* compressionLabel = new QLabel(tr("&Compression type:"), tiff);
    compressionLabel->setBuddy(compression_);
    tiffLayout->addWidget(compressionLabel);
    tiffLayout->addWidget(compression_);
    tiffLayout->addStretch();

    auto* jpeg = new QGroupBox(tr(" JPEG "), page);
    auto* jpegLayout = new QGridLayout(jpeg);
    auto track = [&](const char* name, QLabel*& label, int row) {
        auto* bar = new QSlider(Qt::Horizontal, jpeg);
        bar->setObjectName(QString::fromLatin1(name));
        bar->setRange(0, 100);
        bar->setTickInterval(10);
        bar->setTickPosition(QSlider::TicksBelow);
        label = new QLabel(jpeg);
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("Smooth: 100")) + 8);
        jpegLayout->addWidget(label, row, 0);
        jpegLayout->addWidget(bar, row, 1);
        return bar;
    };
    quality_ = track("QualityTrackBar", qualityLabel_, 0);
    smooth_ = track("SmoothTrackBar", smoothLabel_, 1);
    connect(quality_, &QSlider::valueChanged, this,
            [this](int v) { qualityLabel_->setText(tr("Quality: %1").arg(v)); });
    connect(smooth_, &QSlider::valueChanged, this, [this](int v) { smoothLabel_->setText(tr("Smooth: %1").arg(v)); });

    for (QWidget* group : {static_cast<QWidget*>(png), static_cast<QWidget*>(tiff), static_cast<QWidget*>(jpeg)})
        layout->addWidget(group);
    layout->addStretch();
    return page;
}

QWidget* TOptionsForm::buildAssociations()
{
    auto* page = new QWidget(this);
    auto* layout = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    fileTypes_ = new QListWidget(page);
    fileTypes_->setObjectName(QStringLiteral("FileTypesLB"));
    for (const char* type : kAssociationTexts) {
        auto* item = new QListWidgetItem(QString::fromLatin1(type), fileTypes_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    left->addWidget(fileTypes_);
    left->addWidget(note(tr("Here you can associate certain image file types with Zorvex. Then you can open files "
                            "of associated types with Zorvex by double-clicking them on Windows Explorer."),
                         page));
    layout->addLayout(left, 1);
    auto* buttons = new QVBoxLayout;
    auto* markAll = new QPushButton(tr("&Mark All"), page);
    markAll->setObjectName(QStringLiteral("MarkAllBtn"));
    auto* unmarkAll = new QPushButton(tr("&Unmark All"), page);
    unmarkAll->setObjectName(QStringLiteral("UnmarkAllBtn"));
    for (auto [button, state] : {std::pair{markAll, Qt::Checked}, std::pair{unmarkAll, Qt::Unchecked}}) {
        connect(button, &QPushButton::clicked, this, [this, s = state] {
            for (int i = 0; i < fileTypes_->count(); ++i)
                fileTypes_->item(i)->setCheckState(s);
        });
        buttons->addWidget(button);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    // Usable once the caller hands in the rows' states.
    page->setEnabled(false);
    associations_ = page;
    return page;
}

void TOptionsForm::Fill(const TOptionsValues& v, const QStringList& customFilters, const QStringList& programs,
                        int code)
{
    // The spin first, then the edit: an interval outside the spin's range shows unchanged.
    upDown_->setPosition(v.slideInterval);
    intervalEdit_->setText(QString::number(v.slideInterval));
    repeat_->setChecked(v.repeat);
    random_->setChecked(v.random);
    center_->setChecked(v.center);
    fullScreenStartUp_->setChecked(v.fullScreenStartUp);
    closeOnEscape_->setChecked(v.closeOnEscape);
    flatButtons_->setChecked(v.flatButtons);
    showHidden_->setChecked(v.showHidden);
    colorManagement_->setChecked(v.colorManagement);
    bkColor_->setValue(v.bkColor);
    fsColor_->setValue(v.fsColor);
    extEdit_->setText(v.exts);
    interlaced_->setChecked(v.pngInterlaced);
    compression_->setCurrentIndex(std::clamp(v.tiffCompression, 0, int(kTIFFCompressionNames.size()) - 1));
    quality_->setValue(v.jpegQuality);
    smooth_->setValue(v.jpegSmooth);
    qualityLabel_->setText(tr("Quality: %1").arg(quality_->value()));
    smoothLabel_->setText(tr("Smooth: %1").arg(smooth_->value()));
    filters_->setEntries(SplitEntries(customFilters));
    programs_->setEntries(SplitEntries(programs));
    ShowSheet(code);
}

void TOptionsForm::ShowSheet(int code) { pages_->setCurrentIndex(tabOfCode(SheetForCode(code, rememberedSheet))); }

int TOptionsForm::ActiveSheet() const { return pages_->currentIndex() + osGeneral; }

void TOptionsForm::accept()
{
    if (!ParseInterval(intervalEdit_->text())) {
        pages_->setCurrentIndex(tabOfCode(osGeneral));
        intervalEdit_->setFocus();
        if (warn)
            warn(this, tr("Slide show interval must be an integer between 0 and 10000"));
        return;
    }
    rememberedSheet = ActiveSheet();
    QDialog::accept();
}

void TOptionsForm::FillAssociations(const TAssociationStates& states)
{
    for (int i = 0; i < fileTypes_->count(); ++i)
        fileTypes_->item(i)->setCheckState(states[size_t(i)] ? Qt::Checked : Qt::Unchecked);
    associations_->setEnabled(true);
}

TAssociationStates TOptionsForm::Associations() const
{
    TAssociationStates states{};
    for (int i = 0; i < fileTypes_->count(); ++i)
        states[size_t(i)] = fileTypes_->item(i)->checkState() == Qt::Checked;
    return states;
}

TOptionsValues TOptionsForm::Values() const
{
    TOptionsValues v;
    v.slideInterval = ParseInterval(intervalEdit_->text()).value_or(upDown_->position());
    v.repeat = repeat_->isChecked();
    v.random = random_->isChecked();
    v.center = center_->isChecked();
    v.fullScreenStartUp = fullScreenStartUp_->isChecked();
    v.closeOnEscape = closeOnEscape_->isChecked();
    v.flatButtons = flatButtons_->isChecked();
    v.showHidden = showHidden_->isChecked();
    v.colorManagement = colorManagement_->isChecked();
    v.bkColor = bkColor_->value();
    v.fsColor = fsColor_->value();
    v.exts = extEdit_->text();
    v.pngInterlaced = interlaced_->isChecked();
    v.tiffCompression = compression_->currentIndex();
    v.jpegQuality = quality_->value();
    v.jpegSmooth = smooth_->value();
    return v;
}

QStringList TOptionsForm::CustomFilters() const { return JoinEntries(filters_->entries()); }

QStringList TOptionsForm::Programs() const { return JoinEntries(programs_->entries()); }

bool ShowOptionsDialog(QWidget* parent, int code, TOptionsValues& values, QStringList& customFilters,
                       QStringList& programs, TAssociationStates* associations)
{
    TOptionsForm form(parent);
    form.Fill(values, customFilters, programs, code);
    if (associations)
        form.FillAssociations(*associations);
    if (form.exec() != QDialog::Accepted)
        return false;
    if (associations)
        *associations = form.Associations();
    values = form.Values();
    customFilters = form.CustomFilters();
    programs = form.Programs();
    return true;
}

} // namespace config
