/*
 * SetUp creates a scratch folder holding a reference database and registers the screen classes. It
 * then installs the headless backend and sets drivers for message boxes, pick lists and card
 * dialogs; each driver records what it showed and consumes the next queued answer. Finally it
 * starts the host as admin. startHost builds a host on that database file and creates the module
 * package, which must report active. stopHost and TearDown undo these steps in reverse, and the
 * data helpers query the host's database directly.
 */
#include "support/screen_fixture.h"

#include <cstdlib>

#include "base/text_codec.h"
#include "host/card_reader.h"
#include "host/data_picker_service.h"
#include "kestrel/picker.h"
#include "module/data/data_picker.h"
#include "module/frame/case_package.h"
#include "module/frame/form_classes.h"
#include "module/module_entry.h"
#include "module/screen_catalogue.h"
#include "refdb/database.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "ui/property_grid.h"

namespace ks::test {

namespace {

// Gives an empty list when no host picker exists or its parameters cannot be read.
std::vector<ks::Value> PickerInputParams() {
    std::vector<ks::Value> out;
    ks::IKSDataPicker* picker = ksc::DataPickerExists() ? ksc::DataPicker().HostPicker() : nullptr;
    if (!picker) return out;
    ks::ComPtr<ks::IKSParams> params;
    if (ks::failed(picker->GetInputParams(params.put())) || !params) return out;
    std::int32_t n = 0;
    params->GetCount(&n);
    for (std::int32_t i = 0; i < n; ++i) {
        ks::KsVariant v{};
        params->GetParam(i, &v);
        // Types other than int, float and string become an empty Value, so positions still match
        // the parameter indexes.
        switch (v.Type) {
            case ks::kVtInt: out.emplace_back(static_cast<long long>(v.Int)); break;
            case ks::kVtFloat: out.emplace_back(v.Float); break;
            case ks::kVtString: out.emplace_back(ks::utf16ToUtf8(ks::viewString(v.Str))); break;
            default: out.emplace_back(); break;
        }
        // Each variant is cleared after copying, releasing any string it held.
        ks::variantClear(v);
    }
    return out;
}

}  // namespace

void ScreenFixture::SetUp() {
    scratch = std::make_unique<ScratchFolder>("kestrel-screens");
    dir = scratch->path();
    ks::refdb::createDatabase((dir / "kestrel.db").string());
    ksc::RegisterScreenClasses();
    // The backend stays installed for the whole test and is dropped in TearDown only after the
    // host has stopped.
    scope = std::make_unique<ks::ui::ScopedBackend>(backend);

    backend.setDriver("TMsgBoxEx", [this](ks::ui::Form& form) {
        auto& box = dynamic_cast<ksc::TMsgBoxEx&>(form);
        ShownBox shown{box.caption(), box.Text(), box.IconKind(), {}};
        for (const ks::ui::Button* b : box.Buttons()) shown.buttons.push_back(b->name());
        boxes.push_back(shown);
        // Defaults to the first button's modal result, which is how an unanswered box presses its
        // first button.
        int answer = box.Buttons().front()->modalResult();
        if (!boxAnswers.empty()) {
            answer = boxAnswers.front();
            boxAnswers.pop_front();
        }
        box.find<ks::ui::Button>(ksc::MsgBoxButtonName(answer)).click();
    });
    backend.setDriver("TKsPickListForm", [this](ks::ui::Form& form) {
        auto& dialog = dynamic_cast<ks::host::TKsPickListForm&>(form);
        // Search text, parameters and row count are recorded before choosing, so a cancelled
        // dialog is recorded as well.
        pickSearches.push_back(dialog.search->text());
        pickParams.push_back(PickerInputParams());
        pickRowCounts.push_back(dialog.rows.recordCount());
        PickChoice choice;
        if (!picks.empty()) {
            choice = picks.front();
            picks.pop_front();
        }
        // The dialog is cancelled when the choice has no field or no row matches the value.
        if (!choice.field.empty() && dialog.rows.locate(choice.field, choice.value))
            dialog.ok->click();
        else
            dialog.cancel->click();
    });
    backend.setDriver("TKsCardReadForm", [this](ks::ui::Form& form) {
        auto& dialog = dynamic_cast<ks::host::TKsCardReadForm&>(form);
        // The default choice is a cancellation, so a dialog with no queued card is cancelled.
        CardChoice choice{{}, true};
        if (!cards.empty()) {
            choice = cards.front();
            cards.pop_front();
        }
        // Recorded before the fields are filled, so the state is the one the module set.
        cardDialogs.push_back({dialog.caption(), dialog.state->caption()});
        dialog.cardNo->setText(choice.cardNo);
        dialog.holder->setText(choice.holder);
        dialog.fault->setText(choice.fault);
        (choice.cancel ? dialog.cancel : dialog.ok)->click();
    });
    // Every test starts as admin; restartAs and signInAs switch to another user.
    startHost("admin");
}

// The host stops before the screen classes and the backend go, and the scratch folder is removed
// last, once nothing holds the database file.
void ScreenFixture::TearDown() {
    stopHost();
    ksc::UnregisterScreenClasses();
    scope.reset();
    scratch.reset();
}

void ScreenFixture::startHost(const std::string& userCode) {
    ks::host::HostOptions o;
    o.databasePath = (dir / "kestrel.db").string();
    o.workFolder = dir.string();
    o.siteSecret = "settings-site-secret";
    o.userCode = userCode;
    o.scriptFolder = scriptFolder;
    // A fresh HeadlessUi on each start, so its queued input answers do not carry over a restart.
    ui = std::make_shared<ks::host::HeadlessUi>();
    host = std::make_unique<ks::host::Host>(o, ui);
    ks::IKSExtention* raw = nullptr;
    // ASSERT_EQ leaves only startHost when it fails; the test is marked failed but the caller goes
    // on.
    ASSERT_EQ(ksc::CreateModuleInstance(&raw, host->application()), ks::kOk);
    package = ks::ComPtr<ks::IKSExtention>::adopt(raw);
    ks::KsBool active = ks::kFalse;
    package->GetActive(&active);
    ASSERT_EQ(active, ks::kTrue) << lastError();
}

void ScreenFixture::stopHost() {
    // Screens are destroyed before the package is released. Pending events then run while the host
    // still exists, and only after that is the host reset.
    ksc::ScreenOwner().DestroyAll();
    package = nullptr;
    ksc::ReleaseModuleInstance();
    backend.processPendingEvents();
    host.reset();
}

void ScreenFixture::restartAs(const std::string& userCode) {
    stopHost();
    startHost(userCode);
}

void ScreenFixture::signInAs(const std::string& userCode, const std::string& userName,
                               const std::vector<std::string>& rights) {
    addUser(userCode, userName, rights);
    // The user is written through the running host before the restart that signs in as it.
    restartAs(userCode);
}

int ScreenFixture::execute(int command) {
    ks::KsString text;
    std::int32_t answer = -1;
    // answer stays -1 when Execute does not set it.
    EXPECT_EQ(package->Execute(command, 0, text.inout(), &answer), ks::kOk);
    return answer;
}

std::string ScreenFixture::lastError() {
    ks::KsString text;
    // Without a package the text stays empty.
    if (package) package->GetLastError(text.put());
    return ks::utf16ToUtf8(text.view());
}

ks::ui::Form* ScreenFixture::openScreen(const std::string& className) {
    return ksc::CasePackage() ? ksc::CasePackage()->FindOpenForm(className) : nullptr;
}

void ScreenFixture::userEvent(const std::function<void()>& event) { ks::ui::application().run(event); }

void ScreenFixture::addUser(const std::string& userCode, const std::string& userName,
                              const std::vector<std::string>& rights) {
    auto& db = host->core().db();
    // Rights are stored under the module 'KS.Customer'; INSERT OR IGNORE reuses a privilege row
    // that already exists.
    db.exec("INSERT INTO KsUser (UserCode, UserName) VALUES (?, ?)", {ks::Value(userCode), ks::Value(userName)});
    const ks::Value id = db.scalar("SELECT UserId FROM KsUser WHERE UserCode = ?", {ks::Value(userCode)});
    for (const std::string& right : rights) {
        db.exec("INSERT OR IGNORE INTO KsPrivilege (Module, Name) VALUES ('KS.Customer', ?)", {ks::Value(right)});
        db.exec("INSERT INTO KsUserPrivilege (UserId, Module, Name) VALUES (?, 'KS.Customer', ?)",
                {id, ks::Value(right)});
    }
}

std::vector<std::vector<ks::Value>> ScreenFixture::rows(const std::string& sql) {
    std::vector<std::vector<ks::Value>> out;
    // Each result row is copied into a plain vector of values.
    for (const auto& r : host->core().db().rows(sql)) out.emplace_back(r.begin(), r.end());
    return out;
}

ks::Value ScreenFixture::scalar(const std::string& sql) { return host->core().db().scalar(sql); }

void ScreenFixture::exec(const std::string& sql) { host->core().db().exec(sql); }

std::vector<std::string> ScreenFixture::statements(const std::string& fragment) {
    std::vector<std::string> out;
    // Log rows are read in LogId order and filtered by substring here rather than in SQL.
    for (const auto& r : host->core().db().rows(
             "SELECT Text FROM KsLog WHERE Source = 'CoreDm' AND Action = '执行详情' ORDER BY LogId")) {
        const std::string text = r[0].asString();
        if (text.find(fragment) != std::string::npos) out.push_back(text);
    }
    return out;
}

// The steps replace any steps already set for that form class.
void ScreenFixture::drive(const std::string& formClass, std::vector<Step> steps) {
    backend.setDriverSteps(formClass, std::move(steps));
}

void Press(ks::ui::PropertyGrid& grid, const std::string& row) { grid.row(row).pressButton(0); }

void Click(ks::ui::Form& form, const std::string& button) { form.find<ks::ui::Button>(button).click(); }

// Only rows the grid currently shows are included.
std::vector<std::string> ShownRowCaptions(const ks::ui::PropertyGrid& grid) {
    std::vector<std::string> out;
    for (const ks::ui::EditorRow* row : grid.shownEditorRows()) out.push_back(row->caption());
    return out;
}

}  // namespace ks::test
