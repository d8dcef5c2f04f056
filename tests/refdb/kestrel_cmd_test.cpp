// The contract of "kestrel init" and "kestrel check": output lines and exit codes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <regex>

#include "refdb_test_util.h"

namespace ks::refdb {
namespace {

using test::ScratchDb;

struct Result {
    int exitCode = -1;
    std::string out;
};

// The kestrel program is built next to this test program.
Result kestrel(const std::string& args) {
    std::string cmd = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kestrel").string() + " " +
                      args + " 2>/dev/null";
    Result r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
    int status = ::pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(KestrelCommands, InitCreatesADemoDatabaseAndCheckReportsOneLinePerViolation) {
    ScratchDb db;
    Result init = kestrel("init --db '" + db.path() + "' --demo 50 --seed 4 --today 2024-03-15");
    ASSERT_EQ(init.exitCode, 0) << init.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(init.out, m,
                                 std::regex("created=(.+) schema=3 patients=50 accounts=(\\d+) cards=(\\d+) "
                                            "bills=(\\d+) consumption=(\\d+)\n")))
        << init.out;
    EXPECT_EQ(m[1].str(), db.path());

    Result clean = kestrel("check --db '" + db.path() + "'");
    EXPECT_EQ(clean.exitCode, 0);
    EXPECT_EQ(clean.out, "");

    {
        auto c = db.open();
        // The host's own tables are there too: the admin user can sign in.
        EXPECT_EQ(c->scalar("SELECT COUNT(*) FROM KsUser WHERE UserCode = 'admin'").asInt(), 1);
        c->exec("UPDATE VBU1 SET VBU16 = VBU16 + 5 WHERE VBU01 = 3");
        c->exec("UPDATE VBU1 SET VBU15 = -1, VBU13 = VBU13 WHERE VBU01 = 4");
    }
    Result broken = kestrel("check --db '" + db.path() + "'");
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_NE(broken.out.find("VBU1 VBU01=3: deposit VBU16 "), std::string::npos) << broken.out;
    EXPECT_NE(broken.out.find("VBU1 VBU01=4: gift balance -1.00 is below zero\n"), std::string::npos) << broken.out;

    // An existing file is never overwritten; a missing one cannot be checked.
    EXPECT_EQ(kestrel("init --db '" + db.path() + "'").exitCode, 1);
    EXPECT_EQ(kestrel("check --db '" + db.path() + ".missing'").exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(db.path() + ".missing"));
}

}  // namespace
}  // namespace ks::refdb
