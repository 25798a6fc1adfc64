#include "desktop/Wp.h"

#include "imaging/CrPanel.h"
#include "imaging/ImageFileInfo.h"
#include "platform/DesktopWallpaper.h"
#include "platform/ProgramFolder.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace desktop {

QString WallpaperFileName()
{
    const QString folder = platform::WindowsFolder();
    return folder.isEmpty() ? QString()
                            : platform::IncludeTrailingSlash(folder) + QStringLiteral("Zorvex wallpaper.bmp");
}

QString NotifyRunningDesktop(const QString& path, int mode) { return platform::ApplyDesktopWallpaper(path, mode); }

QString ApplyWallpaperSettings(platform::Registry& reg, const QString& path, int mode, int x, int y,
                               const TDesktopNotify& notify)
{
    const QString key = QString::fromLatin1(kDesktopKey);
    const bool positioned = mode == wmPositioned || mode == wmPositionedTiled;
    const bool tiled = !path.isEmpty() && (mode == wmTile || mode == wmPositionedTiled);
    const bool stretched = !path.isEmpty() && mode == wmStretchFit;
    if (reg.openKey(key, true)) {
        reg.writeValue(key, QStringLiteral("Wallpaper"), path);
        reg.writeValue(key, QStringLiteral("TileWallpaper"), tiled ? QStringLiteral("1") : QStringLiteral("0"));
        reg.writeValue(key, QStringLiteral("WallpaperStyle"), stretched ? QStringLiteral("2") : QStringLiteral("0"));
        reg.writeValue(key, QStringLiteral("WallpaperOriginX"), QString::number(positioned ? x : 0));
        reg.writeValue(key, QStringLiteral("WallpaperOriginY"), QString::number(positioned ? y : 0));
    }
    return notify ? notify(path, mode) : QString();
}

imaging::TResult SetWallpaper(imaging::TCrImagePanel& panel, const imaging::TImageFileInfo& info,
                              platform::Registry& reg, int mode, int x, int y, const TDesktopNotify& notify)
{
    if (info.IsEmpty())
        return {imaging::TResult::rsNothing, {}};
    const QString path = WallpaperFileName();
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()))
        return imaging::TResult::Failure(QStringLiteral("There is no configuration folder to keep the wallpaper in."));
    if (const imaging::TResult saved =
            panel.SaveImageFile(info, path, imaging::ikBmp, imaging::ColorDepthOption::Automatic, 0, 0);
        saved.Result != imaging::TResult::rsDone)
        return saved;
    if (mode != wmPositioned && mode != wmPositionedTiled)
        x = y = 0;
    return {imaging::TResult::rsDone, ApplyWallpaperSettings(reg, path, mode, x, y, notify)};
}

QString RemoveWallpaper(platform::Registry& reg, const TDesktopNotify& notify)
{
    return ApplyWallpaperSettings(reg, QString(), wmCenter, 0, 0, notify);
}

TWpForm::TWpForm(QSize picture, QSize screen, Apply apply, QWidget* parent)
    : QDialog(parent), picture_(picture), screen_(screen), apply_(std::move(apply))
{
    setWindowTitle(QStringLiteral("Position Wallpaper"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Image dimensions:"),
                 new QLabel(QStringLiteral("%1 x %2").arg(picture.width()).arg(picture.height())));
    form->addRow(QStringLiteral("Screen dimensions:"),
                 new QLabel(QStringLiteral("%1 x %2").arg(screen.width()).arg(screen.height())));
    left_ = new QSpinBox;
    left_->setRange(0, qMax(0, screen.width() - 1));
    top_ = new QSpinBox;
    top_->setRange(0, qMax(0, screen.height() - 1));
    auto* leftLabel = new QLabel(QStringLiteral("&Left:"));
    leftLabel->setBuddy(left_);
    auto* topLabel = new QLabel(QStringLiteral("&Top:"));
    topLabel->setBuddy(top_);
    auto* origin = new QHBoxLayout;
    origin->addWidget(leftLabel);
    origin->addWidget(left_);
    origin->addWidget(topLabel);
    origin->addWidget(top_);
    origin->addWidget(new QLabel(QStringLiteral("0 - center image")));
    centerBtn_ = new QPushButton(QStringLiteral("&Center"));
    origin->addWidget(centerBtn_);
    tile_ = new QCheckBox(QStringLiteral("&Tile around positioned image"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // Plain captions: the platform's "&Cancel" would share its key with "&Center".
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    applyBtn_ = buttons->addButton(QStringLiteral("&Apply"), QDialogButtonBox::ApplyRole);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(origin);
    layout->addWidget(tile_);
    layout->addWidget(buttons);

    const auto enableApply = [this] { applyBtn_->setEnabled(true); };
    connect(left_, &QSpinBox::valueChanged, this, enableApply);
    connect(top_, &QSpinBox::valueChanged, this, enableApply);
    connect(tile_, &QCheckBox::clicked, this, enableApply);
    connect(centerBtn_, &QPushButton::clicked, this, &TWpForm::CenterBtnClick);
    connect(applyBtn_, &QPushButton::clicked, this, &TWpForm::ApplyBtnClick);
    connect(buttons, &QDialogButtonBox::accepted, this, &TWpForm::OKBtnClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TWpForm::CenterBtnClick()
{
    // Integer division truncates toward zero; a picture larger than the screen gives a negative
    // origin, which the spin boxes hold at 0.
    left_->setValue((screen_.width() - picture_.width()) / 2);
    top_->setValue((screen_.height() - picture_.height()) / 2);
}

void TWpForm::ApplyBtnClick()
{
    applyBtn_->setEnabled(false);
    if (apply_)
        apply_(tile_->isChecked() ? wmPositionedTiled : wmPositioned, left_->value(), top_->value());
}

void TWpForm::OKBtnClick()
{
    ApplyBtnClick();
    accept();
}

} // namespace desktop
