#pragma once
// The main window's toolbar (ToolPanel): fifteen buttons and four separators in one table, the
// positions of LayoutToolbar as a plain function, and the widget that shows them.
#include <QHash>
#include <QString>
#include <QWidget>

#include <span>
#include <vector>

class QIcon;
class QFrame;
class QToolButton;

namespace app {

enum class ToolKind { Toggle, Push, DropDown, Separator };

struct ToolButtonSpec {
    const char* name;      // "BrowseBtn", ..., or "S1".."S4"
    const char* hint;      // tooltip, exact
    ToolKind kind;
    int width;             // when flat
    int gapAfter;          // LayoutToolbar's gap after the control
    const char* themeIcon; // freedesktop icon name
};

std::span<const ToolButtonSpec> ToolButtons();

inline constexpr int kToolPanelHeight = 34;
inline constexpr int kToolButtonSize = 25;
inline constexpr int kToolButtonTop = 5;

// Width of a control for the flat or raised look (Back and Forward grow by 2 when raised).
int ToolButtonWidth(const ToolButtonSpec& spec, bool flat);

// LayoutToolbar: x positions in table order (-1 for hidden controls) given each control's
// visibility and width.
std::vector<int> LayoutToolbarPositions(const std::vector<bool>& visible, const std::vector<int>& widths);

// One set of glyphs for all buttons: the desktop theme's when it has every name, else our own,
// so that the toolbar never mixes two styles.
QIcon ToolbarIcon(const ToolButtonSpec& spec, bool useTheme);
bool ThemeHasAllToolbarIcons();

class TToolbar : public QWidget {
    Q_OBJECT
public:
    explicit TToolbar(QWidget* parent = nullptr);

    QToolButton* button(const QString& name) const { return buttons_.value(name); }
    QFrame* separator(const QString& name) const { return separators_.value(name); }

    // Flat or raised buttons, Back and Forward widths, separators shown only when flat; the other
    // buttons keep their places until the next LayoutToolbar.
    void setFlat(bool flat);
    bool flat() const { return flat_; }
    void LayoutToolbar();

private:
    QWidget* control(int index) const;

    bool flat_ = true;
    QHash<QString, QToolButton*> buttons_;
    QHash<QString, QFrame*> separators_;
};

} // namespace app
