#pragma once
// The views of the model's controls and the factory that picks one for a
// component (null for components that have no widget of their own: actions,
// bar items, timers, menus).
#include <memory>

#include "qtui/view.h"

namespace ks::qtui {

std::unique_ptr<View> createView(FormWindow& window, ui::Component& component);

}  // namespace ks::qtui
