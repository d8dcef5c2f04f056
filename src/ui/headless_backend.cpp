/*
 * Stands in for a windowing backend: forms, dialogs, message boxes, URLs and beeps are only
 * recorded, and modal forms are driven by scripted steps. showForm opens a Session for each modal
 * form. handleModalMessage is called once per round of that form's modal loop and runs its next
 * step. hideForm drops the session and stores the modal result in the form's record. Timers run on
 * the FixedClock handed to the TimerService, so time moves only through advanceMs.
 */
#include "ui/headless_backend.h"

#include <algorithm>

#include "base/error.h"
#include "ui/application.h"
#include "ui/form.h"

namespace ks::ui {

// timers_ is declared after clock_, so clock_ is built before the service that is given it.
HeadlessBackend::HeadlessBackend(DateTime start) : clock_(start), timers_(clock_) {}

HeadlessBackend::~HeadlessBackend() {
    // Uninstalls only when this backend is the installed one, leaving any other backend in place.
    if (Backend::currentOrNull() == this) Backend::install(nullptr);
}

void HeadlessBackend::setDriver(const std::string& formKey, Step step) {
    drivers_[formKey] = std::vector<Step>{std::move(step)};
}

void HeadlessBackend::setDriverSteps(const std::string& formKey, std::vector<Step> steps) {
    drivers_[formKey] = std::move(steps);
}

void HeadlessBackend::removeDriver(const std::string& formKey) { drivers_.erase(formKey); }

void HeadlessBackend::queueFileDialogAnswer(std::string path, int filterIndex) {
    dialogAnswers_.push_back({std::move(path), filterIndex});
}

void HeadlessBackend::clearRecords() {
    shown_.clear();
    boxes_.clear();
    dialogs_.clear();
    urls_.clear();
    beeps_ = 0;
}

// Searches newest first, so a form shown modally again while still in a session finds its
// innermost one.
HeadlessBackend::Session* HeadlessBackend::sessionOf(const Form& form) {
    for (auto it = sessions_.rbegin(); it != sessions_.rend(); ++it)
        if (it->formId == form.id()) return &*it;
    return nullptr;
}

void HeadlessBackend::showForm(Form& form) {
    shown_.push_back({form.id(), form.className(), form.name(), form.caption(), form.isModal(), 0});
    if (!form.isModal()) return;
    Session session;
    session.formId = form.id();
    auto it = drivers_.find(form.className());
    // The class name wins; the form name is tried only when no driver has the class name and the
    // name is not empty.
    if (it == drivers_.end() && !form.name().empty()) it = drivers_.find(form.name());
    if (it != drivers_.end()) session.steps = it->second;
    sessions_.push_back(std::move(session));
}

void HeadlessBackend::hideForm(Form& form) {
    auto it = std::find_if(sessions_.rbegin(), sessions_.rend(), [&](const Session& s) { return s.formId == form.id(); });
    if (it == sessions_.rend()) return;
    // std::next(it).base() is the forward iterator to the element it points at, the innermost
    // session of this form.
    sessions_.erase(std::next(it).base());
    for (auto rec = shown_.rbegin(); rec != shown_.rend(); ++rec)
        if (rec->id == form.id() && rec->modal) {
            rec->modalResult = form.modalResult();
            break;
        }
}

void HeadlessBackend::handleModalMessage(Form& form) {
    Session* session = sessionOf(form);
    if (!session) throw Error("Form " + form.className() + " runs a modal loop without being shown modally");
    // Returns right after running a step, so session, which a step can invalidate by growing
    // sessions_, is not used again.
    if (session->next < session->steps.size()) {
        // Copy: the step may show further modal forms, which grow sessions_.
        Step step = session->steps[session->next++];
        application().run([&] { step(form); });
        return;
    }
    // The first round past the steps closes the form; if another round still comes, close did not
    // end the loop and it is reported.
    if (session->closeAsked)
        throw Error("Modal form " + form.className() + " did not close after its driver finished (modal result " +
                    std::to_string(form.modalResult()) + ")");
    session->closeAsked = true;
    form.close();
}

int HeadlessBackend::messageBox(const MessageBoxRequest& request) {
    int answer = request.defaultResult();
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    }
    boxes_.push_back({request, answer});
    return answer;
}

FileDialogResult HeadlessBackend::fileDialog(bool save, const FileDialogRequest& request) {
    // Without a queued answer the path stays empty (cancelled) and the proposed filter index is
    // kept.
    FileDialogResult answer{{}, request.filterIndex};
    if (!dialogAnswers_.empty()) {
        answer = dialogAnswers_.front();
        dialogAnswers_.pop_front();
        if (answer.filterIndex == 0) answer.filterIndex = request.filterIndex;
    }
    dialogs_.push_back({save, request, answer});
    return answer;
}

FileDialogResult HeadlessBackend::openFileDialog(const FileDialogRequest& request) { return fileDialog(false, request); }
FileDialogResult HeadlessBackend::saveFileDialog(const FileDialogRequest& request) { return fileDialog(true, request); }

bool HeadlessBackend::openUrl(const std::string& url) {
    urls_.push_back(url);
    return true;
}

void HeadlessBackend::processPendingEvents() {
    runPosted();
    timers_.runDue();
}

void HeadlessBackend::advanceMs(std::int64_t ms) {
    const DateTime target = clock_.now().addMs(ms);
    while (true) {
        auto due = timers_.nextDue();
        // Fires timers in time order up to and including target; e.g. from 0 with timers due at 40
        // and 300, advanceMs(250) runs the first with the clock at 40, leaves the second, and ends
        // at 250.
        if (!due || *due > target) break;
        // The clock never moves backwards; a timer already overdue runs at the present time.
        if (*due > clock_.now()) clock_.set(*due);
        timers_.runDue();
    }
    clock_.set(target);
}

}  // namespace ks::ui
