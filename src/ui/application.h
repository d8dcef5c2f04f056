#pragma once
// Process-wide toolkit state: the application title and the handler that reports
// an error escaping a user event (a click, a key, a timer tick) instead of letting
// it end the program.
#include <exception>
#include <functional>
#include <string>

namespace ks::ui {

class Application {
public:
    // The title shown by message boxes that have no caption of their own.
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }

    // Reports an error that escaped a user event: onException when set, otherwise
    // a message box through the current backend (caption = title, error icon, one
    // "确定" button) when a backend is installed.
    void handleException(const std::exception& error);
    std::function<void(const std::exception&)> onException;

    // Runs one user event; an exception it raises goes to handleException.
    // Answers false when it did.
    bool run(const std::function<void()>& event);

private:
    std::string title_ = "Kestrel";
};

Application& application();

}  // namespace ks::ui
