/*
 * Maps each editor mode to its display name by the enum's numeric order.
 */
#include "module/member/account_editor_port.h"

#include <iterator>

namespace ksc {

const char* EditorModeName(EditorMode mode) {
    static constexpr const char* kNames[] = {"发卡", "补卡", "挂失", "退卡", "充值", "更改密码", "退费"};
    const auto i = static_cast<unsigned>(mode);
    // Out-of-range values give an empty name instead of indexing past the table.
    return i < std::size(kNames) ? kNames[i] : "";
}

}  // namespace ksc
