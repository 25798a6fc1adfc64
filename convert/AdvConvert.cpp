#include "convert/AdvConvert.h"

#include "app/StatusText.h"
#include "convert/UpDownEdit.h"
#include "widgets/MessageDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

namespace convert {

namespace {

constexpr int kGlyphSize = 10;
constexpr int kMargin = 10;

// A small filled triangle: pointing down ("show more") or up ("show less").
QPixmap arrowGlyph(bool up, const QColor& color, qreal ratio)
{
    QPixmap pixmap(QSize(kGlyphSize, kGlyphSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    const QPolygonF down{QPointF(1, 3), QPointF(9, 3), QPointF(5, 8)};
    const QPolygonF upward{QPointF(1, 7), QPointF(9, 7), QPointF(5, 2)};
    p.drawPolygon(up ? upward : down);
    return pixmap;
}

QLabel* buddyLabel(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

} // namespace

TAdvConvertForm::TAdvConvertForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Convert"));
    FormatCombo = new QComboBox(this);
    FormatCombo->setObjectName(QStringLiteral("FormatCombo"));
    for (const imaging::ImageKind kind : ConvertKinds())
        FormatCombo->addItem(FormatText(kind), int(kind));
    ColorDepthCombo = new QComboBox(this);
    ColorDepthCombo->setObjectName(QStringLiteral("ColorDepthCombo"));
    // Wide enough for the longest item of any format's list, so that none is cut off.
    for (const imaging::ImageKind kind : ConvertKinds())
        for (const TDepthItem& item : DepthItemsOf(kind))
            ColorDepthCombo->addItem(QString::fromLatin1(item.text));
    ColorDepthCombo->setMinimumWidth(ColorDepthCombo->sizeHint().width());
    ColorDepthCombo->clear();
    SrcResLabel = new QLabel(this);
    SrcResLabel->setObjectName(QStringLiteral("SrcResLabel"));
    // WebP's own choices, as zorvex-cli's --quality and --lossless have them.
    WebPQualityEdit = new QSpinBox(this);
    WebPQualityEdit->setObjectName(QStringLiteral("WebPQualityEdit"));
    WebPQualityEdit->setRange(0, 100);
    WebPQualityLabel = buddyLabel(QStringLiteral("&Quality:"), WebPQualityEdit, this);
    LosslessCB = new QCheckBox(QStringLiteral("&Lossless"), this);
    LosslessCB->setObjectName(QStringLiteral("LosslessCB"));
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    OptionsBtn = new QPushButton(QStringLiteral("Options..."), this);
    OptionsBtn->setObjectName(QStringLiteral("OptionsBtn"));
    OptionsBtn->setEnabled(false); // until a caller says how to open the options dialog
    AdvBtn = new QPushButton(QStringLiteral("Advanced"), this);
    AdvBtn->setObjectName(QStringLiteral("AdvBtn"));
    AdvBtn->setIconSize(QSize(kGlyphSize, kGlyphSize));

    SizesGroup = new QGroupBox(QStringLiteral("Destination sizes"), this);
    SizesGroup->setObjectName(QStringLiteral("SizesGroup"));
    SrcSizesBtn = new QPushButton(QStringLiteral("Source sizes:"), SizesGroup);
    SrcSizesBtn->setObjectName(QStringLiteral("SrcSizesBtn"));
    SrcSizeLabel = new QLabel(SizesGroup);
    SrcSizeLabel->setObjectName(QStringLiteral("SrcSizeLabel"));
    SyncCB = new QCheckBox(QStringLiteral("Proportional changes"), SizesGroup);
    SyncCB->setObjectName(QStringLiteral("SyncCB"));
    const auto makeEdit = [this](const char* name) {
        auto* e = new TUpDownEdit(SizesGroup);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    WPercentEdit = makeEdit("WPercentEdit");
    HPercentEdit = makeEdit("HPercentEdit");
    WPixelEdit = makeEdit("WPixelEdit");
    HPixelEdit = makeEdit("HPixelEdit");

    // Format and depth at the left, the buttons down the right; the size area below.
    auto* choices = new QGridLayout;
    choices->addWidget(buddyLabel(QStringLiteral("&Format:"), FormatCombo, this), 0, 0);
    choices->addWidget(FormatCombo, 0, 1);
    choices->addWidget(buddyLabel(QStringLiteral("Color &depth:"), ColorDepthCombo, this), 1, 0);
    choices->addWidget(ColorDepthCombo, 1, 1);
    choices->addWidget(new QLabel(QStringLiteral("Source resolution:"), this), 2, 0);
    choices->addWidget(SrcResLabel, 2, 1);
    auto* webp = new QHBoxLayout;
    webp->addWidget(WebPQualityEdit);
    webp->addWidget(LosslessCB);
    webp->addStretch(1);
    choices->addWidget(WebPQualityLabel, 3, 0);
    choices->addLayout(webp, 3, 1);
    choices->setRowStretch(4, 1);
    choices->setColumnStretch(1, 1);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {OKBtn, CancelBtn, OptionsBtn, AdvBtn})
        buttons->addWidget(b);
    auto* top = new QHBoxLayout;
    top->addLayout(choices, 1);
    top->addSpacing(kMargin);
    top->addLayout(buttons);

    auto* sizes = new QGridLayout(SizesGroup);
    sizes->addWidget(SrcSizesBtn, 0, 0);
    sizes->addWidget(SrcSizeLabel, 0, 1, 1, 3);
    sizes->addWidget(SyncCB, 1, 0, 1, 4);
    sizes->addWidget(buddyLabel(QStringLiteral("Percents:"), WPercentEdit, SizesGroup), 2, 0);
    sizes->addWidget(WPercentEdit, 2, 1);
    sizes->addWidget(new QLabel(QStringLiteral("x"), SizesGroup), 2, 2);
    sizes->addWidget(HPercentEdit, 2, 3);
    sizes->addWidget(buddyLabel(QStringLiteral("Pixels:"), WPixelEdit, SizesGroup), 3, 0);
    sizes->addWidget(WPixelEdit, 3, 1);
    sizes->addWidget(new QLabel(QStringLiteral("x"), SizesGroup), 3, 2);
    sizes->addWidget(HPixelEdit, 3, 3);
    sizes->setColumnStretch(1, 1);
    sizes->setColumnStretch(3, 1);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    main->setSpacing(kMargin);
    main->addLayout(top);
    main->addWidget(SizesGroup);
    // A fixed width, the one the size area needs; the height follows the area (setSizesShown).
    fixedWidth_ = main->sizeHint().width();

    drawAdvImages();
    connect(FormatCombo, &QComboBox::currentIndexChanged, this, &TAdvConvertForm::FormatComboChange);
    connect(AdvBtn, &QPushButton::clicked, this, &TAdvConvertForm::AdvBtnClick);
    // Lossless WebP takes the number as the effort of its compression, not as a quality.
    connect(LosslessCB, &QCheckBox::toggled, this, [this](bool lossless) {
        WebPQualityLabel->setText(lossless ? QStringLiteral("&Effort:") : QStringLiteral("&Quality:"));
    });
    connect(SrcSizesBtn, &QPushButton::clicked, this, &TAdvConvertForm::SrcSizesBtnClick);
    connect(OKBtn, &QPushButton::clicked, this, &TAdvConvertForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(WPercentEdit, &TUpDownEdit::textChanged, this,
            [this](const QString& t) { editChanged(&TConvertSizes::WPercent, &TConvertSizes::WPercentChanged, t); });
    connect(HPercentEdit, &TUpDownEdit::textChanged, this,
            [this](const QString& t) { editChanged(&TConvertSizes::HPercent, &TConvertSizes::HPercentChanged, t); });
    connect(WPixelEdit, &TUpDownEdit::textChanged, this,
            [this](const QString& t) { editChanged(&TConvertSizes::WPixels, &TConvertSizes::WPixelsChanged, t); });
    connect(HPixelEdit, &TUpDownEdit::textChanged, this,
            [this](const QString& t) { editChanged(&TConvertSizes::HPixels, &TConvertSizes::HPixelsChanged, t); });
    showWebPOptions();
    setSizesShown(false);
}

void TAdvConvertForm::Prepare(const TConvertChoice& choice, const imaging::TImageFileInfo& info, int sourceWidth,
                              int sourceHeight)
{
    {
        const QSignalBlocker quiet(FormatCombo);
        FormatCombo->setCurrentIndex(FormatIndexOf(ConvertKindOf(choice.Kind)));
    }
    fillDepths();
    WebPQualityEdit->setValue(choice.WebPQuality);
    LosslessCB->setChecked(choice.WebPLossless);

    sizes_.SetSource(sourceWidth, sourceHeight);
    WPercentEdit->SetLimits(1, 100);
    HPercentEdit->SetLimits(1, 100);
    WPixelEdit->SetLimits(1, sourceWidth);
    HPixelEdit->SetLimits(1, sourceHeight);
    SyncCB->setChecked(choice.Proportional);
    sizes_.Reset();
    showSizes();

    SrcResLabel->setText(app::ColorDepthText(app::ColorCountForBits(info.Bits)));
    SrcSizeLabel->setText(QStringLiteral("%1 x %2").arg(sourceWidth).arg(sourceHeight));
    setSizesShown(choice.Advanced);
}

TConvertChoice TAdvConvertForm::Choice() const
{
    TConvertChoice c;
    c.Kind = ConvertKindOf(FormatCombo->currentData().toInt());
    c.Depth = imaging::ColorDepthOption(ColorDepthCombo->currentData().toInt());
    bool ok = false;
    c.Width = EditNumber(WPixelEdit->text(), &ok);
    if (!ok)
        c.Width = 0;
    c.Height = EditNumber(HPixelEdit->text(), &ok);
    if (!ok)
        c.Height = 0;
    c.Advanced = sizesShown_;
    c.Proportional = SyncCB->isChecked();
    c.WebPQuality = WebPQualityEdit->value();
    c.WebPLossless = LosslessCB->isChecked();
    return c;
}

void TAdvConvertForm::fillDepths()
{
    ColorDepthCombo->clear();
    for (const TDepthItem& item : DepthItemsOf(ConvertKindOf(FormatCombo->currentData().toInt())))
        ColorDepthCombo->addItem(QString::fromLatin1(item.text), int(item.option));
    ColorDepthCombo->setCurrentIndex(0);
    showWebPOptions();
}

void TAdvConvertForm::FormatComboChange() { fillDepths(); }

void TAdvConvertForm::showWebPOptions()
{
    const bool webp = FormatCombo->currentData().toInt() == imaging::ikWebp;
    for (QWidget* w : {static_cast<QWidget*>(WebPQualityLabel), static_cast<QWidget*>(WebPQualityEdit),
                       static_cast<QWidget*>(LosslessCB)})
        w->setVisible(webp);
    fitHeight();
}

void TAdvConvertForm::setSizesShown(bool shown)
{
    sizesShown_ = shown;
    SizesGroup->setVisible(shown);
    // The glyph follows the state from the start, so that it never points the wrong way.
    advImageIndex_ = shown ? 1 : 0;
    AdvBtn->setIcon(advImageList_[size_t(advImageIndex_)]);
    fitHeight();
}

void TAdvConvertForm::fitHeight()
{
    // The client height ends 10 pixels below the group, or below "Advanced" while it is hidden:
    // the layout's bottom margin.
    if (QLayout* l = layout()) {
        l->invalidate();
        setFixedSize(fixedWidth_, l->sizeHint().height());
    }
}

void TAdvConvertForm::AdvBtnClick() { setSizesShown(!sizesShown_); }

void TAdvConvertForm::SrcSizesBtnClick()
{
    WPercentEdit->SetPosition(100);
    HPercentEdit->SetPosition(100);
}

void TAdvConvertForm::showSizes()
{
    const std::pair<TUpDownEdit*, const QString*> edits[] = {{WPercentEdit, &sizes_.WPercent},
                                                             {HPercentEdit, &sizes_.HPercent},
                                                             {WPixelEdit, &sizes_.WPixels},
                                                             {HPixelEdit, &sizes_.HPixels}};
    const bool was = updating_;
    updating_ = true;
    for (const auto& [edit, text] : edits) {
        if (edit->text() != *text) // an unchanged edit keeps its cursor
            edit->SetText(*text);
    }
    updating_ = was;
}

void TAdvConvertForm::editChanged(QString TConvertSizes::*field, void (TConvertSizes::*rule)(), const QString& text)
{
    if (updating_)
        return;
    sizes_.*field = text;
    sizes_.Proportional = SyncCB->isChecked();
    (sizes_.*rule)();
    showSizes();
}

void TAdvConvertForm::OKBtnClick()
{
    const TConvertSizes::Check check = sizes_.Validate();
    if (check != TConvertSizes::Check::Ok) {
        widgets::MessageDlg(this, CheckText(check), widgets::TMsgDlgType::mtError, widgets::mbOK);
        return;
    }
    accept();
}

void TAdvConvertForm::drawAdvImages()
{
    const QColor color = palette().color(QPalette::ButtonText);
    const qreal ratio = devicePixelRatio();
    advImageList_[0] = QIcon(arrowGlyph(false, color, ratio));
    advImageList_[1] = QIcon(arrowGlyph(true, color, ratio));
    AdvBtn->setIcon(advImageList_[size_t(advImageIndex_)]);
}

void TAdvConvertForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    drawAdvImages(); // now on its screen, at its pixel ratio
    if (centred_)
        return;
    centred_ = true;
    const QScreen* s = parentWidget() ? parentWidget()->screen() : screen();
    if (s) {
        QRect r = frameGeometry();
        r.moveCenter(s->availableGeometry().center());
        move(r.topLeft());
    }
}

void TAdvConvertForm::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        drawAdvImages();
}

bool ShowConvertDialog(QWidget* parent, TConvertChoice& choice, const imaging::TImageFileInfo& info, int sourceWidth,
                       int sourceHeight, const std::function<void()>& openOptions)
{
    TAdvConvertForm form(parent);
    form.Prepare(choice, info, sourceWidth, sourceHeight);
    if (openOptions) {
        form.optionsBtn()->setEnabled(true);
        QObject::connect(form.optionsBtn(), &QPushButton::clicked, &form, openOptions);
    }
    if (form.exec() != QDialog::Accepted)
        return false;
    choice = form.Choice();
    return true;
}

} // namespace convert
