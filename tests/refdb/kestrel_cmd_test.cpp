// The contract of "kestrel init" and "kestrel check": output lines and exit codes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "refdb/schema.h"
#include "refdb_test_util.h"

namespace ks::refdb {
namespace {

using test::ScratchDb;

struct Result {
    int exitCode = -1;
    std::string out;
};

// The kestrel program is built next to this test program.
// `prefix` goes before the program: variables ("NAME=value ") or a pipe ("echo x | ").
Result kestrel(const std::string& args, const std::string& prefix = "") {
    std::string cmd = prefix + (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kestrel").string() +
                      " " + args + " 2>/dev/null" + (prefix.find('|') == std::string::npos ? " < /dev/null" : "");
    Result r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
    int status = ::pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// On a server: init fills an empty database (and refuses one with tables),
// check verifies it, and a server that is not there is named by host and port.
TEST(KestrelCommands, InitAndCheckOnAPostgreSQLDatabase) {
    test::EngineDb db(Engine::PostgreSQL);
    if (!db.ok()) GTEST_SKIP() << db.reason();
    const std::string secret = "KESTREL_SITE_SECRET=cmd-test-secret ";
    Result init = kestrel("init --db '" + db.target() + "' --demo 30 --seed 4 --today 2024-03-15", secret);
    ASSERT_EQ(init.exitCode, 0) << init.out;
    EXPECT_TRUE(std::regex_match(init.out, std::regex("created=.+ schema=" + std::to_string(latestSchemaVersion()) + " patients=30 accounts=\\d+ cards=\\d+ "
                                                      "bills=\\d+ consumption=\\d+\n"
                                                      "user=admin password=[A-Za-z0-9]{16}\n"
                                                      "user=desk password=[A-Za-z0-9]{16}\n")))
        << init.out;
    Result clean = kestrel("check --db '" + db.target() + "'", secret);
    EXPECT_EQ(clean.exitCode, 0) << clean.out;
    EXPECT_EQ(clean.out, "");

    db.open()->exec("UPDATE VBU1 SET VBU16 = VBU16 + 5 WHERE VBU01 = 3");
    Result broken = kestrel("check --db '" + db.target() + "'", secret);
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_NE(broken.out.find("VBU1 VBU01=3: deposit VBU16"), std::string::npos) << broken.out;

    // A database that holds tables is never initialised again.
    Result again = kestrel("init --db '" + db.target() + "'", secret);
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(db.open()->scalar("SELECT COUNT(*) FROM VAA1").asInt(), 30);

    // Nobody listens on port 1: the refusal names the server.
    const std::string nowhere = "postgresql://kestrel@127.0.0.1:1/kestrel?connect_timeout=3";
    const std::string cmd = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kestrel").string() +
                            " check --db '" + nowhere + "' 2>&1";
    std::string text;
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) text.append(buf, n);
    EXPECT_NE(::pclose(p), 0);
    EXPECT_NE(text.find("127.0.0.1:1"), std::string::npos) << text;
}

TEST(KestrelCommands, InitCreatesADemoDatabaseAndCheckReportsOneLinePerViolation) {
    ScratchDb db;
    Result init = kestrel("init --db '" + db.path() + "' --demo 50 --seed 4 --today 2024-03-15");
    ASSERT_EQ(init.exitCode, 0) << init.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(init.out, m,
                                 std::regex("created=(.+) schema=" + std::to_string(latestSchemaVersion()) + " patients=50 accounts=(\\d+) cards=(\\d+) "
                                            "bills=(\\d+) consumption=(\\d+)\n"
                                            "user=admin password=([A-Za-z0-9]{16})\nuser=desk password=([A-Za-z0-9]{16})\n")))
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

    // Without the site secret the digests cannot be verified, and the check says so.
    // (The key is kept outside the database's folder: KESTREL_KEY_DIR/kestrel.db.key.)
    const std::string key = (std::filesystem::path(std::getenv("KESTREL_KEY_DIR")) / "kestrel.db.key").string();
    EXPECT_FALSE(std::filesystem::exists(db.path() + ".key"));
    std::filesystem::rename(key, key + ".away");
    Result noSecret = kestrel("check --db '" + db.path() + "'");
    EXPECT_EQ(noSecret.exitCode, 1);
    EXPECT_NE(noSecret.out.find("ledger: digests not verified: the site secret is not available\n"), std::string::npos)
        << noSecret.out;
    EXPECT_FALSE(std::filesystem::exists(key));  // the check never makes one
    std::filesystem::rename(key + ".away", key);

    // An existing file is never overwritten; a missing one cannot be checked.
    EXPECT_EQ(kestrel("init --db '" + db.path() + "'").exitCode, 1);
    EXPECT_EQ(kestrel("check --db '" + db.path() + ".missing'").exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(db.path() + ".missing"));
}

// Users and rights from the command line; passwords never on it, and exec
// signs in with them.
TEST(KestrelCommands, UsersAreAddedGrantedAndSignInToExec) {
    ScratchDb db;
    Result init = kestrel("init --db '" + db.path() + "'");
    ASSERT_EQ(init.exitCode, 0) << init.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(init.out, m, std::regex("user=admin password=(\\S+)\n")));
    const std::string adminPassword = m[1].str();
    const std::string dbArg = " --db '" + db.path() + "'";
    // exec keeps its log in the work folder: the scratch one, not the test's.
    const std::string work = " --work '" + std::filesystem::path(db.path()).parent_path().string() + "'";
    const std::string pwFile = db.path() + ".pw";
    std::ofstream(pwFile) << "s3cret-Pass\n";

    EXPECT_EQ(kestrel("user add nurse --name 护士 --password-file '" + pwFile + "'" + dbArg).out, "user=nurse added\n");
    EXPECT_EQ(kestrel("user add nurse --password-file '" + pwFile + "'" + dbArg).exitCode, 1);  // taken
    EXPECT_EQ(kestrel("user grant nurse 1 Act_Recharge" + dbArg).out,
              "user=nurse granted=KS.Customer:1\nuser=nurse granted=KS.Customer:Act_Recharge\n");
    EXPECT_EQ(kestrel("user grant nurse Act_NoSuchNode" + dbArg).exitCode, 1);
    EXPECT_EQ(kestrel("user revoke nurse Act_Recharge" + dbArg).out, "user=nurse revoked=KS.Customer:Act_Recharge\n");
    Result list = kestrel("user list" + dbArg);
    EXPECT_NE(list.out.find("user=nurse name=护士 admin=0 active=1 password=1 rights=KS.Customer:1\n"), std::string::npos)
        << list.out;
    EXPECT_NE(list.out.find("user=admin name=系统管理员 admin=1 active=1 password=1 rights=\n"), std::string::npos);
    EXPECT_NE(list.out.find("user=desk name=前台收费员 admin=0 active=1 password=1 rights=KS.Customer:1,KS.Customer:2,"),
              std::string::npos);
    // The stored hash is slow and salted, never the password.
    {
        auto c = db.open();
        const std::string hash = c->scalar("SELECT PasswordHash FROM KsUser WHERE UserCode = 'nurse'").asString();
        EXPECT_EQ(hash.rfind("pbkdf2-sha256$600000$", 0), 0u) << hash;
        EXPECT_EQ(hash.find("s3cret"), std::string::npos);
    }

    // exec signs in: the right password runs, a wrong or missing one does not.
    EXPECT_EQ(kestrel("exec -1 --user nurse --password-file '" + pwFile + "'" + dbArg + work).exitCode, 0);
    EXPECT_EQ(kestrel("exec -1 --user nurse" + dbArg + work).exitCode, 1);
    std::ofstream(pwFile) << "wrong\n";
    Result wrong = kestrel("exec -1 --user nurse --password-file '" + pwFile + "'" + dbArg + work);
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(kestrel("exec -1" + dbArg + work, "KESTREL_PASSWORD='" + adminPassword + "' ").exitCode, 0);
    // passwd reads the new password from standard input.
    EXPECT_EQ(kestrel("user passwd nurse" + dbArg, "echo 'Another-1' | ").out, "user=nurse password changed\n");
    EXPECT_EQ(kestrel("exec -1 --user nurse" + dbArg + work, "KESTREL_PASSWORD='Another-1' ").exitCode, 0);
}

}  // namespace
}  // namespace ks::refdb
