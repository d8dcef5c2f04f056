/*
 * Builds the shared test setup: a GridScreen form whose grid shows its own table, a helper that
 * refills a table, and a fixture that creates a temporary directory and reference database, starts
 * a host with a headless UI and a fixed clock, and attaches the module's application to it.
 * TearDown undoes this in reverse order.
 */
#include "picker/picker_fixture.h"

#include "module/frame/ks_application.h"
#include "module/frame/msg_box.h"
#include "refdb/database.h"
#include "refdb/sql_files.h"

namespace ksc::test {

GridScreen::GridScreen() : Form("frmPickerTest") {
    grid = create<ks::ui::DataGrid>("LeftGridDBTv");
    grid->setTable(&table);
}

// Unbinds the grid here because the table member is destroyed only after this body runs.
GridScreen::~GridScreen() { grid->setTable(nullptr); }

void fillTable(ks::MemTable& t, const std::vector<std::pair<std::string, ks::FieldType>>& fields,
               const std::vector<std::vector<ks::Value>>& rows) {
    t.clearFields();
    for (const auto& [name, type] : fields) t.addField(name, type, 40);
    t.open();
    for (const auto& row : rows) t.appendRow(row);
    t.first();
}

void PickerFixture::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrel-picker-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    const std::string db = (dir / "kestrel.db").string();
    ks::refdb::createDatabase(db);

    ks::host::HostOptions o;
    o.databasePath = db;
    o.scriptFolder = ks::refdb::sourceFolder() + "/scripts";
    o.workFolder = dir.string();
    o.programFolder = dir.string();
    o.siteSecret = "test-site-secret";
    o.clock = &clock;
    o.workstationName = "WS-01";
    ui = std::make_shared<ks::host::HeadlessUi>();
    host = std::make_unique<ks::host::Host>(o, ui);
    ksc::CreateKsApp();
    ksc::KsApp().SetHost(host->application());
    ksc::KsApp().AttachLibrary();
    recordModuleMessages();
}

void PickerFixture::TearDown() {
    // The application is destroyed before the host it was attached to.
    ksc::DestroyKsApp();
    host.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

void PickerFixture::recordModuleMessages() {
    // Captures the shared list by value so the driver keeps it alive; every box is answered OK.
    backend.setDriver("TMsgBoxEx", [list = boxes](ks::ui::Form& f) {
        list->push_back(dynamic_cast<ksc::TMsgBoxEx&>(f).Text());
        f.setModalResult(ks::ui::mrOk);
    });
}

std::vector<std::string> PickerFixture::moduleMessages() const { return *boxes; }

}  // namespace ksc::test
