#include "app/Toolbar.h"

#include <QFile>
#include <QFrame>
#include <QIcon>
#include <QToolButton>

// The glyphs live in a static library, whose resources must be registered by hand.
static void initToolbarResources() { Q_INIT_RESOURCE(toolbar); }

namespace app {

bool ThemeHasAllToolbarIcons()
{
    for (const ToolButtonSpec& s : ToolButtons())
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

TToolbar::TToolbar(QWidget* parent, bool glyphsLater) : QWidget(parent)
{
    setObjectName(QStringLiteral("ToolPanel"));
    setFixedHeight(kToolPanelHeight);
    for (const ToolButtonSpec& s : ToolButtons()) {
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
    if (!glyphsLater)
        LoadGlyphs();
}

void TToolbar::LoadGlyphs()
{
    initToolbarResources();
    const bool theme = ThemeHasAllToolbarIcons();
    for (const ToolButtonSpec& s : ToolButtons())
        if (QToolButton* b = buttons_[size_t(s.id)])
            b->setIcon(ToolbarIcon(s, theme));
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
    for (int i = 0; i < int(ToolButtons().size()); ++i) {
        const ToolButtonSpec& s = ToolButtons()[i];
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
    const int n = int(ToolButtons().size());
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
