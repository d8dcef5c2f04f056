#include "e2e_fixture.h"

#include <cstdlib>

namespace ks::e2e {

std::string binaryDir() {
    const char* dir = std::getenv("KS_BINARY_DIR");
    return dir && *dir ? dir : KS_E2E_BINARY_DIR;
}

std::string modulePath() { return binaryDir() + "/lib/libKSCustomer.so"; }

void E2eFixture::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrel-e2e-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    installed = std::make_unique<ui::ScopedBackend>(backend);
}

void E2eFixture::TearDown() {
    host.reset();  // releases the package and the module first
    installed.reset();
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
    host.reset();
    toolkit = std::make_shared<host::ToolkitUi>();
    host = std::make_unique<host::Host>(options, toolkit);
    host->loadModule(modulePath());
}

host::ExecuteResult E2eFixture::exec(int command, int param, const std::string& text) {
    host::ExecuteResult r = host->execute(command, param, text);
    EXPECT_EQ(r.call, kOk) << "Execute(" << command << ") failed as a call";
    return r;
}

}  // namespace ks::e2e
