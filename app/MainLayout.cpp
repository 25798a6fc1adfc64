#include "app/MainLayout.h"

#include <QFrame>
#include <QShowEvent>
#include <QSplitter>
#include <QVBoxLayout>

namespace app {

namespace {
constexpr int kMargin = 5;
constexpr int kMinBrowseSide = 100;
constexpr int kMinDirSide = 90;
} // namespace

TMainLayout::TMainLayout(QWidget* fileList, QWidget* folderTree, QWidget* driveSelector, QWidget* picture,
                         QWidget* parent)
    : QWidget(parent)
{
    hSplit_ = new QSplitter(Qt::Horizontal, this);
    hSplit_->setObjectName(QStringLiteral("VertSplitter"));
    hSplit_->setHandleWidth(3);
    hSplit_->setChildrenCollapsible(false);

    browsePanel_ = new QWidget;
    browsePanel_->setObjectName(QStringLiteral("BrowsePanel"));
    browsePanel_->setMinimumWidth(kMinBrowseSide);
    auto* browseLayout = new QVBoxLayout(browsePanel_);
    browseLayout->setContentsMargins(0, 0, 0, 0);

    vSplit_ = new QSplitter(Qt::Vertical, browsePanel_);
    vSplit_->setObjectName(QStringLiteral("HorzSplitter"));
    vSplit_->setHandleWidth(4);
    vSplit_->setChildrenCollapsible(false);
    browseLayout->addWidget(vSplit_);

    // The layouts recompute the margins of 5 on every resize of a pane.
    filePanel_ = new QWidget;
    filePanel_->setObjectName(QStringLiteral("FilePanel"));
    filePanel_->setMinimumHeight(kMinDirSide);
    auto* fileLayout = new QVBoxLayout(filePanel_);
    fileLayout->setContentsMargins(kMargin, kMargin, kMargin, 0);
    fileLayout->addWidget(fileList);

    dirPanel_ = new QWidget;
    dirPanel_->setObjectName(QStringLiteral("DirPanel"));
    dirPanel_->setMinimumHeight(kMinDirSide);
    auto* dirLayout = new QVBoxLayout(dirPanel_);
    dirLayout->setContentsMargins(kMargin, 0, kMargin, kMargin);
    dirLayout->setSpacing(kMargin);
    dirLayout->addWidget(folderTree, 1);
    dirLayout->addWidget(driveSelector, 0);

    vSplit_->addWidget(filePanel_);
    vSplit_->addWidget(dirPanel_);
    vSplit_->setStretchFactor(0, 1);
    vSplit_->setStretchFactor(1, 0);

    viewPanel_ = new QFrame;
    viewPanel_->setObjectName(QStringLiteral("ViewPanel"));
    viewPanel_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    viewPanel_->setMinimumWidth(kMinBrowseSide);
    auto* viewLayout = new QVBoxLayout(viewPanel_);
    viewLayout->setContentsMargins(viewPanel_->frameWidth(), viewPanel_->frameWidth(), viewPanel_->frameWidth(),
                                   viewPanel_->frameWidth());
    viewLayout->addWidget(picture);

    hSplit_->addWidget(browsePanel_);
    hSplit_->addWidget(viewPanel_);
    hSplit_->setStretchFactor(0, 0);
    hSplit_->setStretchFactor(1, 1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(hSplit_);

    connect(hSplit_, &QSplitter::splitterMoved, this, [this] { wDiv_ = browsePanel_->width(); });
    connect(vSplit_, &QSplitter::splitterMoved, this, [this] { hDiv_ = dirPanel_->height(); });
    applySizes();
}

int TMainLayout::WDiv() const { return wDiv_; }

void TMainLayout::setWDiv(int width)
{
    wDiv_ = width;
    applySizes();
}

int TMainLayout::HDiv() const { return hDiv_; }

void TMainLayout::setHDiv(int height)
{
    hDiv_ = height;
    applySizes();
}

void TMainLayout::setBrowserVisible(bool on)
{
    browserVisible_ = on;
    browsePanel_->setVisible(on);
    if (on)
        applySizes();
}

void TMainLayout::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applySizes();
}

void TMainLayout::applySizes()
{
    const int total = hSplit_->width() > 0 ? hSplit_->width() : width();
    if (browserVisible_)
        hSplit_->setSizes({wDiv_, std::max(kMinBrowseSide, total - wDiv_ - hSplit_->handleWidth())});
    const int height = vSplit_->height() > 0 ? vSplit_->height() : 400;
    vSplit_->setSizes({std::max(kMinDirSide, height - hDiv_ - vSplit_->handleWidth()), hDiv_});
}

} // namespace app
