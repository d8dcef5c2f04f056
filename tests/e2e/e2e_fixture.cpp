/*
 * Sets up the end-to-end tests of the reference host. Each test gets a fresh temporary folder and
 * the headless toolkit backend, then a host that loads the built module. ScreensE2e adds a
 * reference database and drivers for the message box and pick list forms. The drivers record what
 * was shown and reply from the queued answers and picks, so a test queues a person's choices
 * before it acts. TearDown destroys the host before releasing the backend and removing the folder.
 */
#include "e2e_fixture.h"

#include <cstdlib>
#include <stdexcept>

#include "host/data_picker_service.h"
#include "refdb/database.h"
#include "ui/controls.h"
#include "ui/property_grid.h"

namespace ks::e2e {

// A set, non-empty KS_BINARY_DIR overrides the folder fixed at build time.
std::string binaryDir() {
    const char* dir = std::getenv("KS_BINARY_DIR");
    return dir && *dir ? dir : KS_E2E_BINARY_DIR;
}

std::string modulePath() { return binaryDir() + "/lib/libKSCustomer.so"; }

void E2eFixture::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrel-e2e-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, so pattern then holds the path of the created folder.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    installed = std::make_unique<ui::ScopedBackend>(backend);
}

void E2eFixture::TearDown() {
    host.reset();  // releases the package and the module first
    installed.reset();
    // The error_code form keeps a failed removal from throwing during teardown.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

host::HostOptions E2eFixture::defaultOptions() const {
    host::HostOptions o;
    o.databasePath = (dir / "kestrel.db").string();
    o.workFolder = dir.string();
    o.siteSecret = "e2e-site-secret";
    return o;
}

void E2eFixture::start(const host::HostOptions& options) {
    // Destroying any earlier host first lets one test call start again with other options.
    host.reset();
    toolkit = std::make_shared<host::ToolkitUi>();
    host = std::make_unique<host::Host>(options, toolkit);
    host->loadModule(modulePath());
}

host::ExecuteResult E2eFixture::exec(int command, int param, const std::string& text) {
    host::ExecuteResult r = host->execute(command, param, text);
    // Only the call itself is checked here; r.answer is left for the caller to judge.
    EXPECT_EQ(r.call, kOk) << "Execute(" << command << ") failed as a call";
    return r;
}

void ScreensE2e::SetUp() {
    E2eFixture::SetUp();
    // Stops if the base SetUp failed to make the folder.
    if (HasFatalFailure()) return;
    refdb::createDatabase(defaultOptions().databasePath);
    // Records "caption:text", then clicks the next queued answer, or the box's first button when
    // none is queued.
    backend.setDriver("TMsgBoxEx", [this](ui::Form& box) {
        boxes.push_back(box.caption() + ":" + box.find<ui::Label>("lblText").caption());
        std::string button = box.componentsOf<ui::Button>().front()->name();
        if (!answers.empty()) {
            button = answers.front();
            answers.pop_front();
        }
        box.find<ui::Button>(button).click();
    });
    // Records the search text and row count, then takes the next pick. OK is clicked only when a
    // row is located whose field holds the value; an empty queue or a failed locate cancels.
    backend.setDriver("TKsPickListForm", [this](ui::Form& form) {
        auto& dialog = dynamic_cast<host::TKsPickListForm&>(form);
        searches.push_back(dialog.search->text());
        searchRows.push_back(dialog.rows.recordCount());
        auto [field, value] = picks.empty() ? std::pair<std::string, Value>{} : picks.front();
        if (!picks.empty()) picks.pop_front();
        if (!field.empty() && dialog.rows.locate(field, value))
            dialog.ok->click();
        else
            dialog.cancel->click();
    });
    start();
    ASSERT_TRUE(host->packageActive()) << host->packageLastError();
}

ui::Form& ScreensE2e::openCommand(int command, const std::string& className) {
    auto r = exec(command);
    EXPECT_EQ(r.answer, 1) << host->packageLastError();
    // Shown forms are searched newest first, so the latest showing of the class wins. An entry
    // byId no longer finds is skipped.
    for (auto it = backend.shownForms().rbegin(); it != backend.shownForms().rend(); ++it)
        if (it->className == className)
            if (ui::Form* f = ui::Form::byId(it->id)) return *f;
    throw std::runtime_error(className + " is not open: " + host->packageLastError());
}

int ScreensE2e::lastResult(const std::string& className) const {
    for (auto it = backend.shownForms().rbegin(); it != backend.shownForms().rend(); ++it)
        if (it->className == className) return it->modalResult;
    return -1;
}

std::vector<std::vector<Value>> ScreensE2e::rows(const std::string& sql) { return host->core().db().rows(sql); }

ui::EditorRow& ScreensE2e::row(ui::Form& f, const char* name) {
    // Assumes the form has at least one property grid, since front() is taken on the list.
    return f.componentsOf<ui::PropertyGrid>().front()->row(name);
}

void ScreensE2e::press(ui::Form& f, const char* name) { row(f, name).pressButton(0); }

void ScreensE2e::click(ui::Form& f, const char* name) { f.find<ui::Button>(name).click(); }

}  // namespace ks::e2e
