#include "app/Toolbar.h"

#include <QFile>
#include <QFrame>
#include <QIcon>
#include <QToolButton>

// The glyphs live in a static library, whose resources must be registered by hand.
static void initToolbarResources()
{
    Q_INIT_RESOURCE(toolbar);
}

namespace app {

namespace {

constexpr ToolButtonSpec kButtons[] = {
    {"BrowseBtn", "File browser on/off", ToolKind::Toggle, 25, 0, "view-list-tree"},
    {"BackwardBtn", "Back", ToolKind::DropDown, 36, 2, "go-previous"},
    {"ForwardBtn", "Forward", ToolKind::DropDown, 36, 4, "go-next"},
    {"S1", "", ToolKind::Separator, 2, 4, ""},
    {"CopyBtn", "Copy", ToolKind::Push, 25, 0, "edit-copy"},
    {"StretchBtn", "Stretch", ToolKind::Toggle, 25, 0, "zoom-fit-best"},
    {"AutoSizeBtn", "Auto Size", ToolKind::Toggle, 25, 0, "zoom-original"},
    {"TileBtn", "Tile", ToolKind::Toggle, 25, 0, "view-grid"},
    {"AnimateBtn", "Animate GIFs", ToolKind::Toggle, 25, 4, "media-playback-start"},
    {"S2", "", ToolKind::Separator, 2, 4, ""},
    {"PrevBtn", "Previous", ToolKind::Push, 25, 0, "go-up"},
    {"NextBtn", "Next", ToolKind::Push, 25, 0, "go-down"},
    {"SlideShowBtn", "Run slide show", ToolKind::Toggle, 25, 0, "x-office-presentation"},
    {"FullScreenBtn", "Full Screen", ToolKind::Push, 25, 4, "view-fullscreen"},
    {"S3", "", ToolKind::Separator, 2, 4, ""},
    {"FilterBtn", "Filter", ToolKind::DropDown, 34, 2, "edit-find"},
    {"BookmarksBtn", "Bookmarks", ToolKind::DropDown, 34, 4, "user-bookmarks"},
    {"S4", "", ToolKind::Separator, 2, 4, ""},
    {"OptionsBtn", "Options", ToolKind::Push, 25, 0, "preferences-system"},
};

bool isBackOrForward(const ToolButtonSpec& s)
{
    return qstrcmp(s.name, "BackwardBtn") == 0 || qstrcmp(s.name, "ForwardBtn") == 0;
}

} // namespace

std::span<const ToolButtonSpec> ToolButtons()
{
    return kButtons;
}

int ToolButtonWidth(const ToolButtonSpec& spec, bool flat)
{
    return isBackOrForward(spec) && !flat ? spec.width + 2 : spec.width;
}

std::vector<int> LayoutToolbarPositions(const std::vector<bool>& visible, const std::vector<int>& widths)
{
    const std::size_t n = std::size(kButtons);
    std::vector<int> x(n, -1);
    if (visible.size() != n || widths.size() != n)
        return x;
    // Browse first at 6, then a gap of 2 before Back, or 4 when Back is hidden.
    int pos = 6;
    if (visible[0]) {
        x[0] = 6;
        pos += widths[0];
    }
    pos += visible[1] ? 2 : 4;
    for (std::size_t i = 1; i < n; ++i) {
        if (!visible[i])
            continue;
        x[i] = pos;
        pos += widths[i] + kButtons[i].gapAfter;
    }
    return x;
}

bool ThemeHasAllToolbarIcons()
{
    for (const ToolButtonSpec& s : kButtons)
        if (s.kind != ToolKind::Separator && !QIcon::hasThemeIcon(QLatin1String(s.themeIcon)))
            return false;
    return true;
}

QIcon ToolbarIcon(const ToolButtonSpec& spec, bool useTheme)
{
    if (useTheme)
        return QIcon::fromTheme(QLatin1String(spec.themeIcon));
    return QIcon(QStringLiteral(":/toolbar/%1.svg").arg(QLatin1String(spec.name)));
}

TToolbar::TToolbar(QWidget* parent) : QWidget(parent)
{
    initToolbarResources();
    setObjectName(QStringLiteral("ToolPanel"));
    setFixedHeight(kToolPanelHeight);
    const bool theme = ThemeHasAllToolbarIcons();
    for (const ToolButtonSpec& s : kButtons) {
        const QString name = QLatin1String(s.name);
        if (s.kind == ToolKind::Separator) {
            auto* sep = new QFrame(this);
            sep->setObjectName(name);
            sep->setFrameShape(QFrame::VLine);
            sep->setFrameShadow(QFrame::Sunken);
            sep->setGeometry(0, kToolButtonTop, s.width, kToolButtonSize);
            separators_.insert(name, sep);
            continue;
        }
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setToolTip(QString::fromUtf8(s.hint));
        b->setIcon(ToolbarIcon(s, theme));
        b->setIconSize(QSize(16, 16));
        b->setFocusPolicy(Qt::NoFocus);
        b->setCheckable(s.kind == ToolKind::Toggle);
        if (s.kind == ToolKind::DropDown)
            b->setPopupMode(QToolButton::MenuButtonPopup);
        b->setGeometry(0, kToolButtonTop, s.width, kToolButtonSize);
        buttons_.insert(name, b);
    }
    setFlat(true);
    LayoutToolbar();
}

QWidget* TToolbar::control(int index) const
{
    const QString name = QLatin1String(kButtons[index].name);
    if (QWidget* b = buttons_.value(name))
        return b;
    return separators_.value(name);
}

void TToolbar::setFlat(bool flat)
{
    flat_ = flat;
    for (int i = 0; i < int(std::size(kButtons)); ++i) {
        const ToolButtonSpec& s = kButtons[i];
        QWidget* w = control(i);
        if (s.kind == ToolKind::Separator) {
            w->setVisible(flat);
            continue;
        }
        static_cast<QToolButton*>(w)->setAutoRaise(flat);
        w->resize(ToolButtonWidth(s, flat), kToolButtonSize);
    }
}

void TToolbar::LayoutToolbar()
{
    const int n = int(std::size(kButtons));
    std::vector<bool> visible(n);
    std::vector<int> widths(n);
    for (int i = 0; i < n; ++i) {
        // isHidden, not isVisible: the toolbar itself may be hidden while it is laid out.
        visible[i] = !control(i)->isHidden();
        widths[i] = control(i)->width();
    }
    const std::vector<int> x = LayoutToolbarPositions(visible, widths);
    for (int i = 0; i < n; ++i)
        if (x[i] >= 0)
            control(i)->move(x[i], kToolButtonTop);
}

} // namespace app
