#include "module/frame/screen_guards.h"

#include "module/frame/ks_application.h"

namespace ksc {

TWaitShown::TWaitShown(const char* text) { KsApp().ShowWait(text); }

TWaitShown::~TWaitShown() {
    try {
        KsApp().HideWait();
    } catch (...) {
        // The work's own failure is the one to report.
    }
}

}  // namespace ksc
