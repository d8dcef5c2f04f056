// Where the host finds its numbered scripts when it is not told.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/host_options.h"
#include "support/scoped_env.h"

namespace ks::host {
namespace {

TEST(HostOptions, ScriptsAreFoundBesideTheExecutableOrWhereTheEnvironmentSays) {
    // ScopedEnv puts KESTREL_SCRIPTS back as it was when the test ends.
    const test::ScopedEnv restore({"KESTREL_SCRIPTS"});
    ::unsetenv("KESTREL_SCRIPTS");
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
    const std::filesystem::path folder = defaultScriptFolder();
    // Without the variable, the folder is two levels above the executable, then
    // share/kestrel/scripts. For example, /opt/k/bin/test gives /opt/k/share/kestrel/scripts.
    // Script 6476 must be installed there.
    EXPECT_EQ(folder, exe.parent_path().parent_path() / "share" / "kestrel" / "scripts");
    EXPECT_TRUE(std::filesystem::exists(folder / "6476.sql")) << folder;

    ::setenv("KESTREL_SCRIPTS", "/srv/kestrel/scripts", 1);
    // When the variable is set, its value is returned as given.
    EXPECT_EQ(defaultScriptFolder(), "/srv/kestrel/scripts");
}

}  // namespace
}  // namespace ks::host
