/*
 * Every test in this fixture starts with a Host on a SQLite file in its own scratch folder, with
 * script 86 already on disk, a pinned clock and the headless UI. start() can be called again
 * partway through a test to rebuild the Host on the same folder and database with other options;
 * values stored earlier persist across the restart. After each start, lib is the IKSLibrary3 that
 * the application hands out for GetLibrary(0). Both TearDown and start release lib, app and host,
 * in that order, before going on.
 */
#include "host_fixture.h"

#include <fstream>

namespace ks::host::test {

void HostFixture::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrel-host-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    std::filesystem::create_directories(dir / "scripts");
    // Script 86 is written before start, so it is already on disk when the host starts.
    writeScript(86, "SELECT 7 AS ID WHERE %s <> ''");
    start();
}

void HostFixture::TearDown() {
    // lib and app both come from the host, so they are released before it.
    lib.reset();
    app.reset();
    host.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

HostOptions HostFixture::defaultOptions() const {
    HostOptions o;
    o.databasePath = (dir / "host.db").string();
    o.scriptFolder = (dir / "scripts").string();
    o.workFolder = dir.string();
    o.siteSecret = "test-site-secret";
    o.clock = &clock;
    o.workstationName = "WS-01";
    o.workstationIp = "10.0.0.8";
    o.workstationMac = "00-11-22-33-44-55";
    return o;
}

void HostFixture::start(const HostOptions& options) {
    // The old Host goes before the new one is built, so the database has one Host at a time. Each
    // start gets a fresh UI.
    lib.reset();
    app.reset();
    host.reset();
    ui = std::make_shared<HeadlessUi>();
    host = std::make_unique<Host>(options, ui);
    app = ComPtr<IKsApplication>(host->application());
    ComPtr<IKsUnknown> library;
    // ASSERT in a void function returns from start only. The test goes on with lib unset, and its
    // own checks fail.
    ASSERT_EQ(app->GetLibrary(0, library.put()), kOk);
    lib = library.as<IKSLibrary3>();
    ASSERT_TRUE(lib);
}

void HostFixture::writeScript(int no, const std::string& text) const {
    // A newline follows the text, and the library tests expect trailing line breaks to be gone on
    // read.
    std::ofstream(dir / "scripts" / ScriptStore::fileName(no)) << text << "\n";
}

// EXPECT rather than ASSERT lets the test continue after a failed call. The text is then whatever
// the out-string holds, converted from UTF-16 to UTF-8.
std::string HostFixture::text(const std::function<KsResult(KsStr*)>& call) {
    KsString t;
    const KsResult r = call(t.put());
    EXPECT_EQ(r, kOk);
    return utf16ToUtf8(t.view());
}

}  // namespace ks::host::test
