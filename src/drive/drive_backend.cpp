#include "drive/drive_backend.h"

#include "ui/form.h"

namespace ks::drive {

void DriveBackend::showForm(ui::Form& form) {
    std::vector<Step> steps = observer_.formShown(form);
    if (form.isModal()) {
        // Drivers are looked up by class name first; the name stands in for a
        // form without a class name of its own.
        const std::string key = form.className().empty() ? form.name() : form.className();
        setDriverSteps(key, std::move(steps));
    }
    HeadlessBackend::showForm(form);
}

void DriveBackend::hideForm(ui::Form& form) {
    HeadlessBackend::hideForm(form);
    observer_.formHidden(form);
}

int DriveBackend::messageBox(const ui::MessageBoxRequest& request) {
    const int answer = observer_.messageBox(request);
    queueMessageBoxAnswer(answer);
    return HeadlessBackend::messageBox(request);
}

}  // namespace ks::drive
