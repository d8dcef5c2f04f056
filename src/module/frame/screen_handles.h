#pragma once
// Window handles of the module's screens: the toolkit's form ids.
#include "kestrel/types.h"

namespace ks::ui {
class Form;
}

namespace ksc {

// The handle of the active screen of the process; 0 when none is active.
ks::KsHandle ActiveScreenHandle();
ks::KsHandle ScreenHandle(const ks::ui::Form& form);

}  // namespace ksc
