/*
 * Handles are the toolkit's form ids cast to the host handle type; with no active form the handle
 * is 0.
 */
#include "module/frame/screen_handles.h"

#include "ui/form.h"

namespace ksc {

ks::KsHandle ActiveScreenHandle() {
    const ks::ui::Form* active = ks::ui::Form::activeForm();
    return active ? static_cast<ks::KsHandle>(active->id()) : 0;
}

ks::KsHandle ScreenHandle(const ks::ui::Form& form) { return static_cast<ks::KsHandle>(form.id()); }

}  // namespace ksc
