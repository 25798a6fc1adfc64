#include "app/ToolbarTable.h"

#include <iterator>

namespace app {

namespace {

using config::Msg;

constexpr ToolButtonSpec kButtons[] = {
#define ZORVEX_TOOL_ROW(id, hint, kind, width, gap, icon) {ToolId::id, #id, hint, ToolKind::kind, width, gap, icon},
    ZORVEX_TOOL_BUTTONS(ZORVEX_TOOL_ROW)
#undef ZORVEX_TOOL_ROW
};
static_assert(std::size(kButtons) == size_t(ToolId::Count));

bool isBackOrForward(const ToolButtonSpec& s) { return s.id == ToolId::BackwardBtn || s.id == ToolId::ForwardBtn; }

} // namespace

std::span<const ToolButtonSpec> ToolButtons() { return kButtons; }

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

} // namespace app
