#pragma once
// DriveBackend: the headless backend of a drive run. It tells its observer about
// every form shown and hidden and about every message box asked through the
// backend, and lets the observer choose the driver steps of a modal form at the
// moment it shows (so that a script can say beforehand how the n-th showing of a
// dialog is answered). Everything else is the headless backend's.
#include <string>
#include <vector>

#include "ui/headless_backend.h"

namespace ks::drive {

class BackendObserver {
public:
    virtual ~BackendObserver() = default;
    // A form became visible. For a modal form the answer is the list of steps its
    // modal loop runs, one a round; when they are used up the form is closed.
    virtual std::vector<ui::HeadlessBackend::Step> formShown(ui::Form& form) = 0;
    virtual void formHidden(ui::Form& form) = 0;
    // A message box asked through the backend; answers the result of the button.
    virtual int messageBox(const ui::MessageBoxRequest& request) = 0;
};

class DriveBackend : public ui::HeadlessBackend {
public:
    DriveBackend(DateTime start, BackendObserver& observer) : HeadlessBackend(start), observer_(observer) {}

    void showForm(ui::Form& form) override;
    void hideForm(ui::Form& form) override;
    int messageBox(const ui::MessageBoxRequest& request) override;

private:
    BackendObserver& observer_;
};

}  // namespace ks::drive
