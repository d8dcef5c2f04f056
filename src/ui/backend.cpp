/*
 * Keeps the installed backend in one file-level pointer and implements the queue of posted calls
 * that every backend shares.
 */
#include "ui/backend.h"

#include "base/error.h"
#include "ui/application.h"
#include "ui/form.h"

namespace ks::ui {
namespace {
Backend* g_current = nullptr;
}

int MessageBoxRequest::defaultResult() const {
    // With no buttons the result is mrOk. A negative or past-the-end defaultButton falls back to
    // the first button's result.
    if (buttons.empty()) return mrOk;
    if (defaultButton >= 0 && static_cast<std::size_t>(defaultButton) < buttons.size())
        return buttons[static_cast<std::size_t>(defaultButton)].result;
    return buttons.front().result;
}

Backend::~Backend() {
    // Clears the pointer only when this backend is the installed one, so destroying any other
    // backend leaves the installation alone.
    if (g_current == this) g_current = nullptr;
}

Backend& Backend::current() {
    if (!g_current) throw Error("No user-interface backend is installed");
    return *g_current;
}

Backend* Backend::currentOrNull() { return g_current; }

void Backend::install(Backend* backend) { g_current = backend; }

void Backend::runPosted() {
    std::vector<std::function<void()>> calls;
    // Swapping the queue out first makes calls posted while these run wait for the next round.
    // Each call runs through application().run, so one that throws is reported and the rest still
    // run.
    calls.swap(posted_);
    for (auto& call : calls) application().run(call);
}

}  // namespace ks::ui
