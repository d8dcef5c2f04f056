/*
 * Runs a parsed drive script against a module loaded in a host, on a headless UI backend whose
 * clock can be pinned, and writes each event to a transcript stream. Top-level steps run one at a
 * time inside the application's run call. When a modal form shows, the backend asks formShown for
 * a list of steps; these come from a matching "when" plan, or from a plan that pick, card or input
 * built, so dialog steps run while the dialog is modal. Message boxes, both toolkit requests and
 * the module's own box form, are answered from the answers queued by answer steps. The first
 * failure is kept in failure_, later ones are dropped, and further dialogs are cancelled; run()
 * returns 0 for passed and 1 for failed.
 */
#include "drive/runner.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "base/error.h"
#include "db/connection.h"
#include "drive/drive_backend.h"
#include "drive/form_reader.h"
#include "drive/message_answers.h"
#include "drive/read_only_query.h"
#include "host/card_reader.h"
#include "host/device_sims.h"
#include "host/host.h"
#include "host/module_library.h"
#include "host/host_store.h"
#include "host/site_services.h"
#include "host/simulator_settings.h"
#include "host/toolkit_ui.h"
#include "ui/action.h"
#include "ui/application.h"
#include "ui/bars.h"
#include "ui/controls.h"
#include "ui/data_grid.h"
#include "ui/form.h"
#include "ui/pages.h"
#include "ui/property_grid.h"

namespace ks::drive {

namespace {

// The module's own message box: a modal form with the text in "lblText" and one
// button per answer.
constexpr const char* kMessageBoxClass = "TMsgBoxEx";
// Class names of the host's own dialogs; queueHostDialog plans for them and matches() compares
// them with a form's class name.
constexpr const char* kPickListClass = "TKsPickListForm";
constexpr const char* kCardReadClass = "TKsCardReadForm";
constexpr const char* kInputClass = "TKsInputForm";

// The step that failed, with the texts written to the transcript; failAt fills it only once.
struct Failure {
    int line = 0;
    std::string step, expected, found;
};

// A step that did not hold; caught by the interpreter, never by the toolkit.
class StepFailed {
public:
    // Not derived from std::exception, so only handlers for StepFailed catch it: runTop,
    // dialogStep and formHidden turn it into fail().
    StepFailed(std::string expected, std::string found) : expected(std::move(expected)), found(std::move(found)) {}
    std::string expected, found;
};

// Only ASCII A to Z change; all other bytes, including those of multibyte characters, are kept as
// they are.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A text in double quotes on one transcript line.
std::string quote(std::string_view s) {
    // Escapes the quote, the backslash and three control characters so a value stays on one
    // transcript line, e.g. a"b becomes "a\"b".
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out += c;
        }
    }
    return out + "\"";
}

// Returns whether the word was understood, and only then writes out: "Yes" sets true, while
// "maybe" returns false and leaves out as it was.
bool parseBool(const std::string& text, bool& out) {
    const std::string t = lower(text);
    if (t == "on" || t == "yes" || t == "1" || t == "true" || t == "checked") return out = true, true;
    // The assignment yields false, so the negation returns true after setting out to false.
    if (t == "off" || t == "no" || t == "0" || t == "false" || t == "unchecked") return !(out = false);
    return false;
}

// Equal texts match at once; otherwise the numeric comparison below decides.
bool sameValue(const std::string& expected, const std::string& found) {
    if (expected == found) return true;
    // Numbers compare as numbers: 100 matches 100.0 and 100.0000.
    char* endA = nullptr;
    char* endB = nullptr;
    const double a = std::strtod(expected.c_str(), &endA);
    const double b = std::strtod(found.c_str(), &endB);
    // Both texts must be nonempty and read whole by strtod: "100" and "100.0" differ by 0 and
    // match, while "100 kg" matches 100 only as identical text. The tolerance is absolute, so
    // large numbers must agree almost exactly.
    return !expected.empty() && !found.empty() && *endA == 0 && *endB == 0 && std::fabs(a - b) < 1e-9;
}

// With 25 items and max 20, prints the first 20, then ", ... (25 in all)"; an empty list gives
// "(none)".
std::string joinList(const std::vector<std::string>& items, std::size_t max = 20) {
    std::string out;
    for (std::size_t i = 0; i < items.size() && i < max; ++i) out += (i ? ", " : "") + items[i];
    if (items.size() > max) out += ", ... (" + std::to_string(items.size()) + " in all)";
    return out.empty() ? "(none)" : out;
}

// Steps to run inside a modal dialog whose class or name is formClass. showing is the showing of
// that class it is for (1 for the first); 0 takes any showing no numbered plan claims. used makes
// each plan serve one dialog only.
struct Plan {
    std::string formClass;
    int showing = 0;
    std::vector<Step> steps;
    int line = 0;
    std::string source;
    bool used = false;
};

// The steps of a dialog that is showing, and the next one to run.
struct DialogRun {
    // next is the index after the last dialog step that started; formHidden runs the steps from
    // there on once the dialog has closed.
    std::vector<Step> steps;
    std::size_t next = 0;
};

// Kept in the order the boxes appeared; each expect box reads the next one from checkedBoxes_.
struct BoxSeen {
    std::string caption, text;
};

// A control named in a step: a component of the form, or a grid's column
// written GRID.COLUMN.
struct Target {
    // For a plain control only component is set; for a grid column grid and column are set, and
    // component points at the column too.
    ui::Component* component = nullptr;
    ui::DataGrid* grid = nullptr;
    ui::GridColumn* column = nullptr;
};

}  // namespace

// The backend calls formShown, formHidden and messageBox on this object as forms appear and close
// and boxes are asked.
class Runner::Impl : public BackendObserver {
public:
    // The backend starts at a fixed clock time; with pinClock the host and the default server
    // clock read that clock, so a run sees the same times each time and wait steps move them.
    Impl(DriveOptions options, std::ostream& out)
        : opt_(std::move(options)), out_(out), backend_(DateTime::fromParts({2024, 6, 3, 9, 30, 0}), *this) {
        if (opt_.pinClock) {
            opt_.host.clock = &backend_.clock();
            setDefaultServerClock(&backend_.clock());
        }
    }
    // The host goes first, while the server clock still points at the backend's clock; only then
    // is the default cleared.
    ~Impl() override {
        host_.reset();
        if (opt_.pinClock) setDefaultServerClock(nullptr);
    }

    // Checks every expect sql statement, also those nested in blocks, before anything runs, so a
    // query that does not read or compile becomes a ScriptError with its line. The first such step
    // opens the database through query().
    void prepare(const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            if (s.word == "expect" && lower(s.arg(0)) == "sql") {
                try {
                    query().check(s.arg(1));
                } catch (const Error& e) {
                    throw ScriptError(s.line, std::string("expect sql: ") + e.what());
                }
            }
            prepare(s.block);
        }
    }

    // A failed module start sets failure_, so the loop then runs no step; closeEverything still
    // runs, and the result line is the transcript's last.
    int run(const std::vector<Step>& steps) {
        startHost();
        for (const Step& s : steps) {
            if (failure_) break;
            runTop(s);
        }
        // Unused plans and answers are reported only on success, so an earlier failure stays the
        // one reported.
        if (!failure_) checkEverythingUsed();
        closeEverything();
        out_ << "result: " << (failure_ ? "failed" : "passed") << "\n";
        out_.flush();
        return failure_ ? 1 : 0;
    }

    // ---- backend events ----
    std::vector<ui::HeadlessBackend::Step> formShown(ui::Form& form) override {
        // The module's own box form gets a single step that answers it; it is logged as a box, not
        // as a shown form, and its id makes formHidden stay silent when it closes.
        if (form.className() == kMessageBoxClass) {
            boxForms_.insert(form.id());
            return {[this](ui::Form& f) { answerBoxForm(f); }};
        }
        out_ << "shown " << form.className() << " " << quote(form.caption()) << (form.isModal() ? " modal" : "")
             << "\n";
        // Modeless forms get no steps; they become the current screen through open or screen.
        if (!form.isModal()) return {};
        // After a failure each modal dialog is cancelled at once so the module's call can return.
        if (failure_) return {cancelStep()};
        // Counts the showings of each class while no failure is set, 1 for the first.
        const int showing = ++showings_[form.className()];
        Plan* plan = nullptr;
        // Among plans for this exact showing the last matching one is taken; only without one does
        // the next loop take the first unused plan with showing 0.
        for (Plan& p : plans_)
            if (!p.used && p.showing == showing && matches(form, p.formClass)) plan = &p;
        for (Plan& p : plans_)
            if (!plan && !p.used && p.showing == 0 && matches(form, p.formClass)) plan = &p;
        // An unplanned dialog fails the run and is cancelled.
        if (!plan) {
            fail("a when block for the dialog " + form.className(),
                 "the dialog " + form.className() + " " + quote(form.caption()) + " showed without one");
            return {cancelStep()};
        }
        plan->used = true;
        // The steps are copied under the form's id; each backend step looks them up by that id, so
        // steps left when the dialog closes can still be run by formHidden.
        dialogs_[form.id()] = {plan->steps, 0};
        std::vector<ui::HeadlessBackend::Step> steps;
        for (std::size_t i = 0; i < plan->steps.size(); ++i) steps.push_back(dialogStep(form.id(), i));
        // After the block: the dialog should have closed with ok or cancel.
        steps.push_back([this, line = plan->line, source = plan->source](ui::Form& f) {
            if (!failure_)
                failAt(line, source, "the dialog " + f.className() + " closed by its steps (end with ok or cancel)",
                       "it is still open");
            cancel(f);
        });
        return steps;
    }

    void formHidden(ui::Form& form) override {
        // A box form was logged when answered; erasing its id here keeps the set small.
        if (boxForms_.erase(form.id())) return;
        out_ << "closed " << form.className();
        if (form.isModal()) out_ << " " << resultWord(form.modalResult());
        out_ << "\n";
        auto it = dialogs_.find(form.id());
        if (it == dialogs_.end()) return;
        // Moved out and erased before the steps run, so a dialog step still queued for this id
        // finds nothing and does nothing.
        const DialogRun run = std::move(it->second);
        dialogs_.erase(it);
        // Steps after the one that closed the dialog: checks of what it left
        // behind run now; anything that acts on the dialog is too late.
        for (std::size_t i = run.next; i < run.steps.size() && !failure_; ++i) {
            const Step& s = run.steps[i];
            // Only checks and queued answers make sense after the dialog closed; the first other
            // step fails and stops the rest. act still gets the closed form, so expect can read
            // what its controls hold.
            if (s.word != "expect" && s.word != "answer" && s.word != "pick" && s.word != "card" && s.word != "input") {
                // Pushed so fail() reports this step's line and source.
                running_.push_back(&s);
                fail(s.source + " while " + form.className() + " is open",
                     "the dialog closed (" + resultWord(form.modalResult()) + ") before this step");
                running_.pop_back();
                break;
            }
            if (s.echo) echo(s);
            running_.push_back(&s);
            try {
                act(s, &form);
            } catch (const StepFailed& x) {
                fail(x.expected, x.found);
            }
            running_.pop_back();
        }
    }

    // Each toolkit button becomes a choice named "btn" plus its result word; a request with no
    // buttons gets one OK choice, so chooseButton always has one to return. The chosen result goes
    // back to the toolkit.
    int messageBox(const ui::MessageBoxRequest& request) override {
        std::vector<BoxButton> choices;
        for (const ui::MessageButton& b : request.buttons)
            choices.push_back({"btn" + resultWord(b.result), withoutAccelerator(b.caption), b.result});
        if (choices.empty()) choices.push_back({"btnOK", "OK", ui::mrOk});
        const std::size_t i = chooseButton(request.caption, request.text, choices);
        out_ << "box " << quote(request.caption) << " " << iconWord(request.icon) << " " << quote(request.text)
             << " -> " << choices[i].caption << "\n";
        boxes_.push_back({request.caption, request.text});
        return choices[i].result;
    }

private:
    // ---- start and stop ----
    ReadOnlyQuery& query() {
        // Opened on first use, by prepare or an expect sql step, and kept for the whole run.
        if (!query_) query_ = std::make_unique<ReadOnlyQuery>(opt_.host.databasePath);
        return *query_;
    }

    void startHost() {
        host_ = std::make_unique<host::Host>(opt_.host, std::make_shared<host::ToolkitUi>());
        host_->loadModule(opt_.modulePath.empty() ? host::defaultModulePath(host_->core().programFolder())
                                                  : opt_.modulePath);
        if (!host_->packageActive())
            failAt(0, "(start)", "the module starts", "it did not start: " + host_->packageLastError());
    }

    // Closes visible modeless forms, newest first, processing events after each; modal forms are
    // left to their steps or to cancellation. The module is unloaded last.
    void closeEverything() {
        const auto shown = backend_.shownForms();
        for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
            ui::Form* f = ui::Form::byId(it->id);
            if (f && f->visible() && !f->isModal()) ui::application().run([&] { f->close(); });
            backend_.processPendingEvents();
        }
        if (host_) host_->unloadModule();
        backend_.processPendingEvents();
    }

    // Reports only the first unused plan, then an answer no box consumed; failAt keeps only the
    // first anyway.
    void checkEverythingUsed() {
        for (const Plan& p : plans_)
            if (!p.used) {
                failAt(p.line, p.source, "the dialog " + p.formClass + " to show", "it never showed" + shownClasses());
                return;
            }
        if (!answers_.empty()) failAt(answers_.firstLine(), answers_.firstSource(), "a message box to answer", "no message box asked");
    }

    // Each class once, in order of first showing, skipping box forms; used to explain "never
    // showed".
    std::string shownClasses() const {
        std::vector<std::string> names;
        for (const auto& f : backend_.shownForms())
            if (f.className != kMessageBoxClass &&
                std::find(names.begin(), names.end(), f.className) == names.end())
                names.push_back(f.className);
        return "; forms shown: " + joinList(names);
    }

    // ---- failures ----
    void failAt(int line, const std::string& step, const std::string& expected, const std::string& found) {
        // Only the first failure is written and kept; later calls return at once, so cleanup code
        // can call fail freely.
        if (failure_) return;
        failure_ = Failure{line, step, expected, found};
        out_ << "FAILED line " << line << ": " << step << "\n";
        out_ << "expected: " << expected << "\n";
        out_ << "found: " << found << "\n";
    }
    void fail(const std::string& expected, const std::string& found) {
        const Step* s = running_.empty() ? nullptr : running_.back();
        failAt(s ? s->line : 0, s ? s->source : "", expected, found);
    }

    // ---- steps ----
    void runTop(const Step& s) {
        // Runs the step inside the application's run call, so modal dialogs it opens are driven by
        // their backend steps before it returns; pending events are processed afterwards.
        echo(s);
        running_.push_back(&s);
        ui::application().run([&] {
            try {
                act(s, nullptr);
            } catch (const StepFailed& f) {
                fail(f.expected, f.found);
            }
        });
        running_.pop_back();
        backend_.processPendingEvents();
    }

    ui::HeadlessBackend::Step dialogStep(int formId, std::size_t index) {
        // Once failed, any dialog still running its steps is cancelled instead.
        return [this, formId, index](ui::Form& f) {
            if (failure_) {
                cancel(f);
                return;
            }
            auto run = dialogs_.find(formId);
            // The run is gone when the dialog already closed; the step then does nothing.
            if (run == dialogs_.end()) return;
            // Set before the step acts: if this step closes the dialog, formHidden continues with
            // the following step, not with this one again.
            run->second.next = index + 1;
            // A copy, since closing the dialog erases the entry in dialogs_ while this step still
            // runs; running_ points at the copy.
            const Step s = run->second.steps[index];
            if (s.echo) echo(s);
            running_.push_back(&s);
            // Removes the step from running_ on every exit, also when an exception other than
            // StepFailed leaves act.
            struct Pop {
                std::vector<const Step*>& v;
                ~Pop() { v.pop_back(); }
            } pop{running_};
            try {
                act(s, &f);
            } catch (const StepFailed& x) {
                fail(x.expected, x.found);
                // A failed step cancels the dialog so its modal loop ends.
                cancel(f);
            }
        };
    }

    ui::HeadlessBackend::Step cancelStep() {
        return [this](ui::Form& f) { cancel(f); };
    }

    void cancel(ui::Form& f) {
        // Only a modal form has a result to set; a modeless form is left as it is.
        if (f.isModal()) f.setModalResult(ui::mrCancel);
    }

    void echo(const Step& s) { out_ << s.line << "> " << s.source << "\n"; }

    bool matches(const ui::Form& form, const std::string& key) const {
        // The class name must match exactly; the form's name matches in any case, and an empty
        // name never does.
        return form.className() == key || (!form.name().empty() && lower(form.name()) == lower(key));
    }

    ui::Form& here(ui::Form* dialog) {
        // In a dialog step the dialog is the target; otherwise the screen chosen by open or
        // screen, which must still be visible.
        if (dialog) return *dialog;
        ui::Form* f = ui::Form::byId(current_);
        if (!f || !f->visible()) throw StepFailed("an open screen", "no screen is open; use open N");
        return *f;
    }

    ui::Form* findOpen(const std::string& key) const {
        const auto& shown = backend_.shownForms();
        // Searches the newest shown form first, so the most recent visible match wins.
        for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
            ui::Form* f = ui::Form::byId(it->id);
            if (f && f->visible() && matches(*f, key)) return f;
        }
        return nullptr;
    }

    std::string openClasses() const {
        std::vector<std::string> names;
        for (const auto& r : backend_.shownForms()) {
            ui::Form* f = ui::Form::byId(r.id);
            if (f && f->visible() && std::find(names.begin(), names.end(), r.className) == names.end())
                names.push_back(r.className);
        }
        return "open forms: " + joinList(names);
    }

    // Tries the whole name as a component first (a column found this way also fills grid), then as
    // GRID.COLUMN split at the first dot: "grdItems.Price" finds grid grdItems, then its column
    // Price. Failures list the names of the given kind so the script's author sees the choices.
    Target resolve(ui::Form& form, const std::string& name, std::string_view kind) {
        Target t;
        t.component = findByNameOrCaption(form, name);
        if (auto* col = dynamic_cast<ui::GridColumn*>(t.component)) {
            t.column = col;
            t.grid = col->grid();
            return t;
        }
        if (t.component) return t;
        const std::size_t dot = name.find('.');
        if (dot != std::string::npos) {
            auto* grid = dynamic_cast<ui::DataGrid*>(findByNameOrCaption(form, name.substr(0, dot)));
            if (!grid)
                throw StepFailed("a grid " + name.substr(0, dot) + " on " + form.className(),
                                 "the grids are: " + namesOn(form, "grid"));
            ui::GridColumn* col = findColumn(*grid, name.substr(dot + 1));
            if (!col)
                throw StepFailed("a column " + name.substr(dot + 1) + " in " + grid->name(),
                                 "the columns are: " + columnNames(*grid));
            t.component = col;
            t.grid = grid;
            t.column = col;
            return t;
        }
        throw StepFailed(name + " on " + form.className(), "the names are: " + namesOn(form, kind));
    }

    ui::DataGrid& gridNamed(ui::Form& form, const std::string& name) {
        auto* grid = dynamic_cast<ui::DataGrid*>(findByNameOrCaption(form, name));
        if (!grid) throw StepFailed("a grid " + name + " on " + form.className(), "the grids are: " + namesOn(form, "grid"));
        return *grid;
    }

    ui::GridColumn& columnOf(ui::DataGrid& grid, const std::string& name) {
        ui::GridColumn* col = findColumn(grid, name);
        if (!col) throw StepFailed("a column " + name + " in " + grid.name(), "the columns are: " + columnNames(grid));
        return *col;
    }

    // Walks records in display order and focuses the first whose display text in the column equals
    // value exactly, with no numeric comparison; with no match all seen texts are listed.
    void focusRow(ui::DataGrid& grid, const std::string& columnName, const std::string& value) {
        ui::GridColumn& col = columnOf(grid, columnName);
        std::vector<std::string> seen;
        for (int record : grid.orderedRecords()) {
            const std::string text = grid.displayText(record, col);
            if (text == value) {
                if (!grid.setFocusedRecord(record))
                    throw StepFailed("the row to take the focus", "the grid refused to move to it");
                return;
            }
            seen.push_back(quote(text));
        }
        throw StepFailed("a row of " + grid.name() + " whose " + col.caption() + " is " + quote(value),
                         "the values are: " + joinList(seen));
    }

    // The value of a step: its last word.
    static const std::string& lastArg(const Step& s) { return s.args.back().text; }

    // Dispatches on the step word; dialog is the modal form in dialog steps and null in top-level
    // ones. choose, ok and cancel use dialog directly, so they need a dialog.
    void act(const Step& s, ui::Form* dialog) {
        const std::string& w = s.word;
        if (w == "open") return open(s);
        if (w == "close") {
            // With no argument, close means the current screen.
            ui::Form* f = s.args.empty() ? &here(nullptr) : findOpen(s.arg(0));
            if (!f) throw StepFailed("an open form " + s.arg(0), openClasses());
            if (!f->close()) throw StepFailed(f->className() + " to close", "it stayed open");
            return;
        }
        if (w == "screen") {
            ui::Form* f = findOpen(s.arg(0));
            if (!f || f->isModal()) throw StepFailed("an open screen " + s.arg(0), openClasses());
            current_ = f->id();
            return;
        }
        if (w == "click") return click(here(dialog), s.arg(0));
        if (w == "set") return set(here(dialog), s.arg(0), lastArg(s));
        if (w == "press") {
            // The button index is 0 unless given; a second argument that is not an integer makes
            // stoi throw.
            const int button = s.args.size() > 1 ? std::stoi(s.arg(1)) : 0;
            Target t = resolve(here(dialog), s.arg(0), "value");
            bool ran = false;
            if (auto* row = dynamic_cast<ui::EditorRow*>(t.component))
                ran = row->pressButton(button);
            else if (t.column)
                ran = t.grid->pressButton(*t.column, button);
            else
                throw StepFailed("an editor row or GRID.COLUMN", s.arg(0) + " is a " + t.component->className());
            if (!ran) throw StepFailed("the button " + std::to_string(button) + " of " + s.arg(0) + " to run",
                                       "it has no such button, or it is hidden or disabled");
            return;
        }
        if (w == "append") {
            ui::DataGrid& grid = gridNamed(here(dialog), s.arg(0));
            if (!grid.appendRecord()) throw StepFailed("a new row in " + grid.name(), "refused: " + grid.lastError());
            return;
        }
        if (w == "focus") return focusRow(gridNamed(here(dialog), s.arg(0)), s.arg(1), lastArg(s));
        if (w == "choose") {
            // choose works on the dialog's first grid.
            auto grids = dialog->componentsOf<ui::DataGrid>();
            if (grids.empty()) throw StepFailed("a list to choose from on " + dialog->className(), "the dialog has none");
            return focusRow(*grids.front(), s.arg(0), lastArg(s));
        }
        if (w == "ok") return closeWith(*dialog, true);
        if (w == "cancel") return closeWith(*dialog, false);
        if (w == "answer") {
            // Only queued; chooseButton consumes it when a box is asked.
            answers_.add(s.line, s.source, s.arg(0));
            return;
        }
        if (w == "pick" || w == "card" || w == "input") return queueHostDialog(s);
        if (w == "when") {
            // Stored for a later dialog; its block runs only when that dialog shows.
            plans_.push_back({s.arg(0), s.showing, s.block, s.line, s.source, false});
            return;
        }
        if (w == "show") {
            ui::Form& form = here(dialog);
            const ui::Component* target = &form;
            if (!s.args.empty()) target = resolve(form, s.arg(0), "grid").component;
            for (const std::string& line : showLines(*target)) out_ << "| " << line << "\n";
            return;
        }
        if (w == "expect") return expect(s, dialog);
        if (w == "screenshot") return screenshot(here(dialog), s.arg(0));
        if (w == "wait") {
            // Moves the backend clock forward by the given milliseconds.
            backend_.advanceMs(std::stoll(s.arg(0)));
            return;
        }
        if (w == "simulator") {
            const std::optional<host::SimulatorSetting> setting = host::findSimulatorSetting(s.arg(0), s.arg(1));
            if (!setting) {
                std::string known;
                for (const std::string& line : host::simulatorSettingNames())
                    known += (known.empty() ? "" : "; ") + line;
                throw StepFailed("a simulator setting " + s.arg(0) + " " + s.arg(1), "the settings are " + known);
            }
            host::saveSimulatorSetting(host_->core(), *setting, lastArg(s));
            return;
        }
        if (w == "writer") {
            // The card writer the card stock writes blank cards with.
            if (lower(s.arg(0)) == "fail")
                host::failNextWrites(host_->core().db(), "VBU_Card", std::stoi(s.arg(1)), s.arg(2));
            else
                host::placeCards(host_->core().db(), "VBU_Card", {s.arg(1)});
            return;
        }
        // Each service starts once; later service steps keep the running one.
        if (w == "service") {
            // A site service simulated on loopback for the rest of the run;
            // the module's settings point at it.
            if (lower(s.arg(0)) == "refund") {
                if (!refund_) refund_ = host::startRefundService(host_->core());
            } else if (!prepay_) {
                prepay_ = host::startPrepayService(host_->core());
            }
            return;
        }
        if (w == "device") {
            host::DeviceExchange r;
            try {
                r = host::runDeviceCommand(host_->core(), s.arg(0), std::stoi(s.arg(1)), lastArg(s));
            } catch (const Error& e) {
                throw StepFailed("an answer of " + s.arg(0), e.what());
            }
            out_ << "device " << r.answer << " " << quote(r.reply) << "\n";
            return;
        }
        throw StepFailed("a step word", w);  // the parser refuses these before
    }

    void open(const Step& s) {
        // Arguments after the command come in pairs. For "open 12 x 5" param is 5; for "x VAA01=5"
        // stoi throws and the text is VAA01=5; "12abc" sets both param 12 and the text, since stoi
        // stops early. An unpaired last argument is ignored.
        const int command = std::stoi(s.arg(0));
        int param = 0;
        std::string text;
        for (std::size_t i = 1; i + 1 < s.args.size(); i += 2) {
            const std::string& value = s.arg(i + 1);
            if (s.arg(i) == "--text") {
                text = value;
            } else {
                // A number is the parameter; anything else is the request text
                // of a service command ("VAA01=5").
                try {
                    std::size_t used = 0;
                    param = std::stoi(value, &used);
                    if (used != value.size()) text = value;
                } catch (const std::exception&) {
                    text = value;
                }
            }
        }
        const host::ExecuteResult r = host_->execute(command, param, text);
        const std::string lastError = host_->packageLastError();
        out_ << "result " << r.answer;
        // The returned text is shown only when it differs from the text sent.
        if (!r.text.empty() && r.text != text) out_ << " text " << quote(r.text);
        if (!lastError.empty()) out_ << " lasterror " << quote(lastError);
        out_ << "\n";
        // The newest visible modeless form becomes the current screen; with none, current_ keeps
        // its earlier value.
        const auto& shown = backend_.shownForms();
        for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
            ui::Form* f = ui::Form::byId(it->id);
            if (f && f->visible() && !f->isModal()) {
                current_ = f->id();
                break;
            }
        }
        // The result line is written first; the step then fails unless the call worked and
        // answered 1.
        if (r.call != kOk || r.answer != 1)
            throw StepFailed("result 1", "result " + std::to_string(r.answer) +
                                             (lastError.empty() ? std::string() : ": " + lastError));
    }

    // A page counts as clicked when its page control makes it the active page.
    void click(ui::Form& form, const std::string& name) {
        Target t = resolve(form, name, "click");
        bool ran = false;
        if (auto* b = dynamic_cast<ui::Button*>(t.component))
            ran = b->click();
        else if (auto* i = dynamic_cast<ui::BarItem*>(t.component))
            ran = i->click();
        else if (auto* a = dynamic_cast<ui::Action*>(t.component))
            ran = a->execute();
        else if (auto* k = dynamic_cast<ui::CheckBox*>(t.component))
            ran = k->click();
        else if (auto* p = dynamic_cast<ui::Page*>(t.component))
            ran = p->pageControl() && p->pageControl()->setActivePage(p);
        else
            throw StepFailed("a button, bar item, action, check box or page " + name,
                             name + " is a " + t.component->className());
        if (!ran) throw StepFailed(name + " to run", name + " is hidden or disabled");
    }

    // Check-box editor rows and check boxes take words parseBool knows; a check box is clicked
    // only when its state differs, then checked again. A grid cell is written in the focused
    // record, so the grid needs a row.
    void set(ui::Form& form, const std::string& name, const std::string& text) {
        Target t = resolve(form, name, "value");
        if (auto* row = dynamic_cast<ui::EditorRow*>(t.component)) {
            if (!row->editable()) throw StepFailed(name + " to take " + quote(text), "the row cannot be edited now");
            bool ok = false;
            if (row->kind() == ui::EditorKind::CheckBox) {
                bool on = false;
                if (!parseBool(text, on)) throw StepFailed("on or off for the check box " + name, quote(text));
                ok = row->setChecked(on);
            } else {
                ok = row->enterText(text);
            }
            if (!ok) throw StepFailed(name + " to take " + quote(text), "refused: " + row->lastError());
        } else if (t.column) {
            const int record = t.grid->focusedRecord();
            if (record < 0) throw StepFailed("a row in " + t.grid->name(), "the grid has no rows; use append");
            if (!t.grid->enterValue(record, *t.column, Value(text)))
                throw StepFailed(name + " to take " + quote(text), "refused: " + t.grid->lastError());
        } else if (auto* k = dynamic_cast<ui::CheckBox*>(t.component)) {
            bool on = false;
            if (!parseBool(text, on)) throw StepFailed("on or off for the check box " + name, quote(text));
            if (k->checked() != on) k->click();
            if (k->checked() != on) throw StepFailed(name + " " + text, "the check box did not change");
        } else if (auto* e = dynamic_cast<ui::Edit*>(t.component)) {
            if (!e->typeText(text)) throw StepFailed(name + " to take " + quote(text), "the box is read-only or disabled");
        } else if (auto* c = dynamic_cast<ui::ComboBox*>(t.component)) {
            try {
                c->setText(text);
            } catch (const Error& e) {
                throw StepFailed(name + " to take " + quote(text), std::string("refused: ") + e.what() +
                                                                        "; the items are: " + joinList(c->items()));
            }
        } else {
            throw StepFailed("an editor row, cell, edit box, combo box or check box " + name,
                             name + " is a " + t.component->className());
        }
    }

    void closeWith(ui::Form& dialog, bool ok) {
        // Tries btnOK or btnCancel by name, then a button with the matching modal result, then the
        // default or cancel button.
        ui::Button* button = dialog.tryFind<ui::Button>(ok ? "btnOK" : "btnCancel");
        for (ui::Button* b : dialog.componentsOf<ui::Button>())
            if (!button && b->modalResult() == (ok ? ui::mrOk : ui::mrCancel)) button = b;
        for (ui::Button* b : dialog.componentsOf<ui::Button>())
            if (!button && (ok ? b->isDefault() : b->isCancel())) button = b;
        if (!button) {
            // cancel without any such button closes the form directly; ok without one fails.
            if (!ok) {
                dialog.close();
                return;
            }
            throw StepFailed("an OK button on " + dialog.className(), "the buttons are: " + namesOn(dialog, "click"));
        }
        if (!button->click()) throw StepFailed(button->name() + " to run", "it is hidden or disabled");
    }

    // "pick", "card" and "input" answer the host's own dialogs: the pick list,
    // the card dialog and the input prompt.
    void queueHostDialog(const Step& s) {
        // Built steps carry the original line and source so failures point at it; arguments count
        // as quoted and echo is off.
        auto make = [&](std::string word, std::vector<std::string> args) {
            Step x;
            x.line = s.line;
            x.source = s.source;
            x.word = std::move(word);
            for (std::string& a : args) x.args.push_back({std::move(a), true});
            x.echo = false;
            return x;
        };
        // Only a single unquoted cancel cancels; a quoted "cancel" is a value to enter.
        const bool cancelled = s.args.size() == 1 && !s.args[0].quoted && lower(s.arg(0)) == "cancel";
        Plan plan;
        plan.line = s.line;
        plan.source = s.source;
        // The plan has showing 0, so it takes the next showing of that class with no numbered
        // plan.
        plan.formClass = s.word == "pick" ? kPickListClass : s.word == "card" ? kCardReadClass : kInputClass;
        if (cancelled)
            plan.steps.push_back(make("cancel", {}));
        else if (s.word == "pick")
            plan.steps.push_back(make("choose", {s.arg(0), lastArg(s)}));
        else
            plan.steps.push_back(make("set", {s.word == "card" ? "edtCardNo" : "edtValue", s.arg(0)}));
        if (!cancelled) plan.steps.push_back(make("ok", {}));
        plans_.push_back(std::move(plan));
    }

    void screenshot(ui::Form& form, const std::string& name) {
        // Appends .png unless the name already ends in it and is longer than four characters, so
        // ".png" alone becomes ".png.png".
        const std::string file = name.size() > 4 && name.substr(name.size() - 4) == ".png" ? name : name + ".png";
        out_ << "screenshot " << file << "\n";
        // With no folder the screenshot is only logged, so a script runs the same whether or not
        // screenshots are drawn.
        if (opt_.screenshotFolder.empty()) return;
        if (!opt_.screenshot) throw StepFailed("a screenshot", "this build draws no screenshots");
        const std::string error = opt_.screenshot(form, opt_.screenshotFolder + "/" + file);
        if (!error.empty()) throw StepFailed("a screenshot " + file, error);
    }

    void expect(const Step& s, ui::Form* dialog) {
        // A quoted first word never selects a kind; it falls through to the control check.
        const std::string what = s.args[0].quoted ? std::string() : lower(s.arg(0));
        const std::string& want = lastArg(s);
        auto check = [&](const std::string& found) {
            // Only rows and sql go through sameValue; the other checks compare text exactly.
            if (!sameValue(want, found)) throw StepFailed(want, found);
        };
        if (what == "box") {
            // Boxes are checked in the order they appeared; each expect box consumes one.
            if (checkedBoxes_ >= boxes_.size()) throw StepFailed(quote(want), "no message box since the last check");
            const BoxSeen& b = boxes_[checkedBoxes_++];
            if (b.text != want) throw StepFailed(quote(want), quote(b.text));
        } else if (what == "rows") {
            check(std::to_string(gridNamed(here(dialog), s.arg(1)).recordCount()));
        } else if (what == "row") {
            ui::DataGrid& grid = gridNamed(here(dialog), s.arg(1));
            const int n = std::stoi(s.arg(2));
            const std::vector<int> records = grid.orderedRecords();
            // n counts rows from 1 in display order.
            if (n < 1 || n > static_cast<int>(records.size()))
                throw StepFailed(quote(want), grid.name() + " has " + std::to_string(records.size()) + " rows");
            const std::string found = recordText(grid, records[static_cast<std::size_t>(n - 1)]);
            if (found != want) throw StepFailed(quote(want), quote(found));
        } else if (what == "open" || what == "closed") {
            const bool isOpen = findOpen(s.arg(1)) != nullptr;
            if (isOpen != (what == "open")) throw StepFailed(s.arg(1) + " " + what, openClasses());
        } else if (what == "result") {
            const auto& shown = backend_.shownForms();
            // Takes the newest modal showing whose class or name equals the argument exactly, case
            // included.
            auto it = std::find_if(shown.rbegin(), shown.rend(),
                                   [&](const auto& r) { return r.modal && (r.className == s.arg(1) || r.name == s.arg(1)); });
            if (it == shown.rend()) throw StepFailed("the dialog " + s.arg(1) + " closed", "it never showed" + shownClasses());
            if (ui::Form* f = ui::Form::byId(it->id); f && f->visible())
                throw StepFailed("the dialog " + s.arg(1) + " closed", "it is still open");
            const std::string found = resultWord(it->modalResult);
            // want may be the result word in any case, or its number.
            if (lower(want) != found && want != std::to_string(it->modalResult)) throw StepFailed(want, found);
        } else if (what == "shown" || what == "hidden") {
            Target t = resolve(here(dialog), s.arg(1), "any");
            bool shown = false;
            try {
                shown = isShown(*t.component);
            } catch (const Error& e) {
                throw StepFailed(s.arg(1) + " " + what, e.what());
            }
            if (shown != (what == "shown")) throw StepFailed(s.arg(1) + " " + what, shown ? "shown" : "hidden");
        } else if (what == "sql") {
            std::string found;
            try {
                found = query().firstValue(s.arg(1));
            } catch (const Error& e) {
                throw StepFailed(want, e.what());
            }
            check(found);
        } else {
            // Any other first word names a control whose value is compared.
            Target t = resolve(here(dialog), s.arg(0), "value");
            std::string found;
            try {
                found = valueText(*t.component);
            } catch (const Error& e) {
                throw StepFailed(quote(want), e.what());
            }
            if (found != want) throw StepFailed(quote(want), quote(found));
        }
    }

    // ---- message boxes ----
    std::size_t chooseButton(const std::string& caption, const std::string& text,
                             const std::vector<BoxButton>& buttons) {
        // answers_ is told whether the run already failed; a failure tied to a queued answer is
        // reported at that answer's line.
        const BoxChoice c = answers_.choose(caption, text, buttons, failure_.has_value());
        if (c.failed && c.line)
            failAt(c.line, c.source, c.expected, c.found);
        else if (c.failed)
            fail(c.expected, c.found);
        return c.index;
    }

    // Only visible buttons are offered; the text comes from lblText, or is empty without it.
    void answerBoxForm(ui::Form& box) {
        std::vector<ui::Button*> buttons;
        for (ui::Button* b : box.componentsOf<ui::Button>())
            if (b->effectiveVisible()) buttons.push_back(b);
        auto* label = box.tryFind<ui::Label>("lblText");
        const std::string text = label ? label->caption() : std::string();
        if (buttons.empty()) {
            fail("a message box with buttons", "the box " + quote(text) + " has none");
            box.close();
            return;
        }
        std::vector<BoxButton> choices;
        for (ui::Button* b : buttons) choices.push_back({b->name(), withoutAccelerator(b->caption()), b->modalResult()});
        const std::size_t i = chooseButton(box.caption(), text, choices);
        // The module's box keeps its toolkit icon as the form's tag.
        const std::int64_t tag = box.tag();
        // A tag outside the icon range logs as no icon.
        const auto icon = tag >= 0 && tag <= static_cast<std::int64_t>(ui::MessageIcon::Application)
                              ? static_cast<ui::MessageIcon>(tag)
                              : ui::MessageIcon::None;
        out_ << "box " << quote(box.caption()) << " " << iconWord(icon) << " " << quote(text) << " -> " << buttons[i]->name() << "\n";
        boxes_.push_back({box.caption(), text});
        // Clicking closes the box, and formHidden then drops its id.
        buttons[i]->click();
    }

    DriveOptions opt_;
    std::ostream& out_;
    DriveBackend backend_;
    // Declared after backend_, so it is built after it and undone before it is destroyed.
    ui::ScopedBackend scope_{backend_};
    std::unique_ptr<host::Host> host_;
    std::unique_ptr<host::PrepayServiceSim> prepay_;
    std::unique_ptr<host::RefundServiceSim> refund_;
    std::unique_ptr<ReadOnlyQuery> query_;
    std::optional<Failure> failure_;
    std::vector<Plan> plans_;
    // Showings of each modal class so far; formShown compares them with a plan's showing.
    std::map<std::string, int> showings_;
    MessageAnswers answers_;
    std::vector<BoxSeen> boxes_;
    std::size_t checkedBoxes_ = 0;
    // Ids of open box forms, so formHidden knows which closings to leave unlogged.
    std::set<int> boxForms_;
    std::map<int, DialogRun> dialogs_;
    // Steps now running, innermost last; fail() reports the last one.
    std::vector<const Step*> running_;
    // Id of the current screen; 0 until open or screen sets one.
    int current_ = 0;
};

// Runner only forwards to Impl, which holds all state.
Runner::Runner(DriveOptions options, std::ostream& transcript)
    : impl_(std::make_unique<Impl>(std::move(options), transcript)) {}
Runner::~Runner() = default;

void Runner::prepare(const std::vector<Step>& steps) { impl_->prepare(steps); }
int Runner::run(const std::vector<Step>& steps) { return impl_->run(steps); }

}  // namespace ks::drive
