/*
 * Holds the one process-wide Application and turns exceptions escaping user events into a report
 * instead of letting them propagate.
 */
#include "ui/application.h"

#include "ui/backend.h"
#include "ui/form.h"

namespace ks::ui {

Application& application() {
    // A function-local static is created on first use and shared by every caller.
    static Application app;
    return app;
}

void Application::handleException(const std::exception& error) {
    if (onException) {
        onException(error);
        return;
    }
    // With neither an onException handler nor an installed backend, the error is dropped without a
    // report.
    if (Backend* b = Backend::currentOrNull()) {
        MessageBoxRequest box;
        box.caption = title_;
        box.text = error.what();
        box.icon = MessageIcon::Error;
        box.buttons = {{"确定", mrOk}};
        b->messageBox(box);
    }
}

bool Application::run(const std::function<void()>& event) {
    try {
        event();
        return true;
    } catch (const std::exception& e) {
        // Only std::exception and its subclasses are caught; any other thrown type still
        // propagates.
        handleException(e);
    }
    return false;
}

}  // namespace ks::ui
