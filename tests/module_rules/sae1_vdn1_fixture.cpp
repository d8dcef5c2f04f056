/*
 * Builds a throwaway world for each settings screen test. SetUp makes a temporary folder with a
 * new reference database, registers the settings procedures and the two screen classes, installs
 * the headless backend with its dialog drivers, and then starts the host and module signed in as
 * admin. TearDown stops the host first, then unregisters the classes, removes the backend scope
 * and deletes the folder. Tests reach the module through execute, lastError and openScreen, and
 * the database through rows, scalar and exec. They also queue answers in boxAnswers, picks and
 * cards, which the drivers take first in, first out.
 */
#include "module_rules/sae1_vdn1_fixture.h"

#include <cstdlib>

#include "base/text_codec.h"
#include "host/card_reader.h"
#include "host/data_picker_service.h"
#include "module/frame/case_package.h"
#include "module/frame/form_classes.h"
#include "module/frame/ks_application.h"
#include "module/frame/module_entry.h"
#include "module/rules/sae1_update_form.h"
#include "module/rules/vdn1_form.h"
#include "refdb/database.h"
#include "refdb/settings_procedures.h"
#include "ui/application.h"
#include "ui/controls.h"

namespace settings_test {

void SettingsFixture::SetUp() {
    // mkdtemp fills in the trailing XXXXXX in place, so afterwards pattern holds the real name of
    // the created folder. A failure stops SetUp before any database is made.
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrel-settings-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    ks::refdb::createDatabase((dir / "kestrel.db").string());
    ks::refdb::registerSettingsProcedures();
    ksc::RegisterFormClass("Tfrm_SAE1_Update", [] { return std::make_unique<ksc::Tfrm_SAE1_Update>(); });
    ksc::RegisterFormClass("Tfrm_VDN1", [] { return std::make_unique<ksc::Tfrm_VDN1>(); });
    scope = std::make_unique<ks::ui::ScopedBackend>(backend);

    backend.setDriver("TMsgBoxEx", [this](ks::ui::Form& form) {
        auto& box = dynamic_cast<ksc::TMsgBoxEx&>(form);
        boxes.push_back({box.caption(), box.Text(), box.IconKind()});
        // With no queued answer, the box presses its first button. For example, boxAnswers {mrYes}
        // makes the next box click the button named for mrYes, and later boxes fall back to the
        // first button again.
        int answer = box.Buttons().front()->modalResult();
        if (!boxAnswers.empty()) {
            answer = boxAnswers.front();
            boxAnswers.pop_front();
        }
        box.find<ks::ui::Button>(ksc::MsgBoxButtonName(answer)).click();
    });
    backend.setDriver("TKsPickListForm", [this](ks::ui::Form& form) {
        auto& dialog = dynamic_cast<ks::host::TKsPickListForm&>(form);
        // The search text and row count are recorded before any choice is made, so tests can check
        // what the dialog opened with even when it is cancelled.
        pickSearches.push_back(dialog.search->text());
        pickRowCounts.push_back(dialog.rows.recordCount());
        PickChoice choice;
        if (!picks.empty()) {
            choice = picks.front();
            picks.pop_front();
        }
        // OK is clicked only when a queued field is named and locate finds a row holding its
        // value. An empty queue, an empty entry or a value with no matching row all cancel.
        if (!choice.field.empty() && dialog.rows.locate(choice.field, choice.value))
            dialog.ok->click();
        else
            dialog.cancel->click();
    });
    backend.setDriver("TKsCardReadForm", [this](ks::ui::Form& form) {
        auto& dialog = dynamic_cast<ks::host::TKsCardReadForm&>(form);
        // Without a queued card, the dialog is cancelled with an empty card number.
        CardChoice choice{{}, true};
        if (!cards.empty()) {
            choice = cards.front();
            cards.pop_front();
        }
        dialog.cardNo->setText(choice.cardNo);
        (choice.cancel ? dialog.cancel : dialog.ok)->click();
    });
    startHost("admin");
}

void SettingsFixture::TearDown() {
    stopHost();
    ksc::UnregisterFormClass("Tfrm_SAE1_Update");
    ksc::UnregisterFormClass("Tfrm_VDN1");
    scope.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

void SettingsFixture::startHost(const std::string& userCode) {
    ks::host::HostOptions o;
    o.databasePath = (dir / "kestrel.db").string();
    o.workFolder = dir.string();
    o.siteSecret = "settings-site-secret";
    o.userCode = userCode;
    ui = std::make_shared<ks::host::HeadlessUi>();
    host = std::make_unique<ks::host::Host>(o, ui);
    ks::IKSExtention* raw = nullptr;
    // The module instance is created against the host application and adopted by the smart
    // pointer. It must then report itself active, or the test stops with its last error.
    ASSERT_EQ(ksc::CreateModuleInstance(&raw, host->application()), ks::kOk);
    package = ks::ComPtr<ks::IKSExtention>::adopt(raw);
    ks::KsBool active = ks::kFalse;
    package->GetActive(&active);
    ASSERT_EQ(active, ks::kTrue) << lastError();
}

void SettingsFixture::stopHost() {
    // Open screens are destroyed while the package still exists. Then the package is dropped and
    // the module released, and pending events are processed before the host goes away.
    ksc::ScreenOwner().DestroyAll();
    package = nullptr;
    ksc::ReleaseModuleInstance();
    backend.processPendingEvents();
    host.reset();
}

void SettingsFixture::signInAs(const std::string& userCode, const std::string& userName,
                               const std::vector<std::string>& rights) {
    auto& db = host->core().db();
    db.exec("INSERT INTO KsUser (UserCode, UserName) VALUES (?, ?)", {ks::Value(userCode), ks::Value(userName)});
    const ks::Value id = db.scalar("SELECT UserId FROM KsUser WHERE UserCode = ?", {ks::Value(userCode)});
    for (const std::string& right : rights) {
        // Rights are stored under module KS.Customer, and INSERT OR IGNORE lets several users
        // share one privilege name. The host is restarted afterwards so the module starts as the
        // new user.
        db.exec("INSERT OR IGNORE INTO KsPrivilege (Module, Name) VALUES ('KS.Customer', ?)", {ks::Value(right)});
        db.exec("INSERT INTO KsUserPrivilege (UserId, Module, Name) VALUES (?, 'KS.Customer', ?)", {id, ks::Value(right)});
    }
    stopHost();
    startHost(userCode);
}

int SettingsFixture::execute(int command) {
    ks::KsString text;
    // The answer stays -1 if Execute leaves it untouched. A return other than kOk is reported, but
    // the answer is still returned.
    std::int32_t answer = -1;
    EXPECT_EQ(package->Execute(command, 0, text.inout(), &answer), ks::kOk);
    return answer;
}

std::string SettingsFixture::lastError() {
    ks::KsString text;
    // After stopHost there is no package, so the empty text gives an empty string.
    if (package) package->GetLastError(text.put());
    return ks::utf16ToUtf8(text.view());
}

ks::ui::Form* SettingsFixture::openScreen(const std::string& className) {
    return ksc::CasePackage() ? ksc::CasePackage()->FindOpenForm(className) : nullptr;
}

void SettingsFixture::userEvent(const std::function<void()>& event) { ks::ui::application().run(event); }

std::vector<std::vector<ks::Value>> SettingsFixture::rows(const std::string& sql) {
    std::vector<std::vector<ks::Value>> out;
    for (const auto& r : host->core().db().rows(sql)) out.emplace_back(r.begin(), r.end());
    return out;
}

ks::Value SettingsFixture::scalar(const std::string& sql) { return host->core().db().scalar(sql); }

void SettingsFixture::exec(const std::string& sql) { host->core().db().exec(sql); }

void SettingsFixture::drive(const std::string& formClass, std::vector<std::function<void(ks::ui::Form&)>> steps) {
    backend.setDriverSteps(formClass, std::move(steps));
}

}  // namespace settings_test
