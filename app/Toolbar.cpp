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

using config::Msg;

constexpr ToolButtonSpec kButtons[] = {
#define ZORVEX_TOOL_ROW(id, hint, kind, width, gap, icon) \
    {ToolId::id, #id, hint, ToolKind::kind, width, gap, icon},
    ZORVEX_TOOL_BUTTONS(ZORVEX_TOOL_ROW)
#undef ZORVEX_TOOL_ROW
};
static_assert(std::size(kButtons) == size_t(ToolId::Count));

bool isBackOrForward(const ToolButtonSpec& s)
{
    return s.id == ToolId::BackwardBtn || s.id == ToolId::ForwardBtn;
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
            separators_[size_t(s.id)] = sep;
            continue;
        }
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setToolTip(s.hint.text());
        b->setIcon(ToolbarIcon(s, theme));
        b->setIconSize(QSize(16, 16));
        b->setFocusPolicy(Qt::NoFocus);
        b->setCheckable(s.kind == ToolKind::Toggle);
        if (s.kind == ToolKind::DropDown)
            b->setPopupMode(QToolButton::MenuButtonPopup);
        b->setGeometry(0, kToolButtonTop, s.width, kToolButtonSize);
        buttons_[size_t(s.id)] = b;
    }
    setFlat(true);
    LayoutToolbar();
}

QWidget* TToolbar::control(int index) const
{
    if (QWidget* b = buttons_[size_t(index)])
        return b;
    return separators_[size_t(index)];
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
