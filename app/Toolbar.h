#pragma once
// The main window's toolbar (ToolPanel): the widget that shows the controls of the toolbar
// table, and their glyphs.
#include "app/ToolbarTable.h"

#include <QWidget>

#include <array>

class QIcon;
class QFrame;
class QToolButton;

namespace app {

// One set of glyphs for all buttons: the desktop theme's when it has every name, else our own,
// so that the toolbar never mixes two styles.
QIcon ToolbarIcon(const ToolButtonSpec& spec, bool useTheme);
bool ThemeHasAllToolbarIcons();

class TToolbar : public QWidget {
    Q_OBJECT
public:
    // glyphsLater: the buttons stay without glyphs until LoadGlyphs, so that looking through
    // the desktop's icon theme need not delay the window's first paint.
    explicit TToolbar(QWidget* parent = nullptr, bool glyphsLater = false);
    void LoadGlyphs();

    // A button's id gives its button, a separator's its frame; the other call gives nullptr.
    QToolButton* button(ToolId id) const { return buttons_[size_t(id)]; }
    QFrame* separator(ToolId id) const { return separators_[size_t(id)]; }

    // Flat or raised buttons, Back and Forward widths, separators shown only when flat; the other
    // buttons keep their places until the next LayoutToolbar.
    void setFlat(bool flat);
    bool flat() const { return flat_; }
    void LayoutToolbar();

private:
    QWidget* control(int index) const;

    bool flat_ = true;
    std::array<QToolButton*, size_t(ToolId::Count)> buttons_{};
    std::array<QFrame*, size_t(ToolId::Count)> separators_{};
};

} // namespace app
