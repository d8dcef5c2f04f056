// The host's own tables and connections on both engines: a database file, and a
// database of its own on the test server (those cases skip when none is
// reachable). The same behaviour is expected of both.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "db/connection.h"
#include "db/dialect.h"
#include "host/host.h"
#include "host/host_db.h"
#include "host/host_store.h"
#include "host/password.h"
#include "host/script_store.h"
#include "support/pg_server.h"

namespace ks::host::test {
namespace {

namespace fs = std::filesystem;

// A fresh host database on either engine: a file in a scratch folder, or a
// database on the test server.
class HostOnEngine : public ::testing::TestWithParam<Engine> {
protected:
    // SetUp makes a unique scratch folder for both engines, because options() puts scripts and the
    // work folder there. On PostgreSQL the target is the test server's connection string, and the
    // case skips when no server is reachable. On SQLite it is a file inside the scratch folder.
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place in the string's own buffer, so after the
        // call pattern holds the path of the folder it created.
        std::string pattern = (fs::temp_directory_path() / "kestrel-host-engine-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        if (GetParam() == Engine::PostgreSQL) {
            server = std::make_unique<ks::testing::PgDatabase>();
            // GTEST_SKIP inside SetUp skips the test body, but TearDown still runs and removes the
            // folder.
            if (!server->ok()) GTEST_SKIP() << server->reason();
            target = server->connectionString();
        } else {
            target = (dir / "host.db").string();
        }
    }
    // The error_code overload of remove_all reports a failure to delete instead of throwing from
    // TearDown. The server database is released with the fixture's unique_ptr.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // The database path is the target, so it is a file path on SQLite and a connection string on
    // PostgreSQL. The fixed secret and workstation name keep the results the same from run to run.
    HostOptions options() const {
        HostOptions o;
        o.databasePath = target;
        o.scriptFolder = (dir / "scripts").string();
        o.workFolder = dir.string();
        o.siteSecret = "host-engine-secret";
        o.workstationName = "WS-01";
        return o;
    }

    fs::path dir;
    std::unique_ptr<ks::testing::PgDatabase> server;
    std::string target;  // what --db takes
};

// Gives each instantiation a readable suffix, such as Engines/HostOnEngine.X/SQLite, instead of
// the parameter's index.
std::string engineName(const ::testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::PostgreSQL ? "PostgreSQL" : "SQLite";
}

// Each TEST_P below runs once per engine. On PostgreSQL it skips from SetUp when the server is not
// ok.
INSTANTIATE_TEST_SUITE_P(Engines, HostOnEngine, ::testing::Values(Engine::SQLite, Engine::PostgreSQL), engineName);

// Sign-ins and rights: codes without regard to case, the initial users once,
// new users numbered after the administrator's row, rights by node.
TEST_P(HostOnEngine, UsersSignInAndHoldTheirRights) {
    HostDb db(target);
    // HostDb is expected to tell the engine from the text alone: a plain path means SQLite, and
    // the server's connection string means PostgreSQL.
    EXPECT_EQ(db.engine(), GetParam());
    HostStore store(db);
    store.applySchema();
    store.applySchema();  // every start applies it again
    // Each pair is a user code and the password that signs it in, in the order admin, then desk.
    // The second call finds the users already present and makes none.
    const auto made = store.createInitialUsers();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].first, "admin");
    EXPECT_EQ(made[1].first, "desk");
    EXPECT_TRUE(store.createInitialUsers().empty()) << "the initial users are made once";

    // Only the code ignores case; the password must still match. So desk with admin's password
    // fails, and so does an unknown code.
    EXPECT_TRUE(store.signIn("DESK", made[1].second)) << "codes are the same without regard to case";
    EXPECT_FALSE(store.signIn("desk", made[0].second));
    EXPECT_FALSE(store.signIn("nobody", made[0].second));
    const auto admin = store.signIn("Admin", made[0].second);
    ASSERT_TRUE(admin);
    EXPECT_EQ(admin->id, 1);
    EXPECT_TRUE(admin->admin);
    EXPECT_EQ(admin->deptName, "信息科");

    const auto desk = store.findUser("desk");
    ASSERT_TRUE(desk);
    EXPECT_GT(desk->id, 1) << "numbered after the administrator's row";
    // holds ignores case in both the node and the right. holdsNamed checks a right by its name
    // alone.
    EXPECT_TRUE(store.holds(*desk, "KS.Customer", "Act_Recharge"));
    EXPECT_TRUE(store.holds(*desk, "ks.customer", "act_recharge"));
    EXPECT_FALSE(store.holds(*desk, "KS.Customer", "Act_Setup"));
    EXPECT_TRUE(store.holdsNamed(*desk, "ACT_NEWCARD"));

    try {
        // The taken code differs from "desk" only in case. The error names the code as it was
        // passed.
        store.addUser("DESK", "", false, "");
        ADD_FAILURE() << "a taken code in another case is refused";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "用户 DESK 已存在.");
    }
    // The password is stored hashed, and signIn takes the plain text. The two grants differ only
    // in case, so they leave one right.
    store.addUser("clerk", "收费员乙", false, hashPassword("pw-clerk"));
    store.grant("clerk", "ks.customer", "act_setup");
    store.grant("clerk", "KS.Customer", "Act_Setup");  // twice is once
    const auto clerk = store.signIn("clerk", "pw-clerk");
    ASSERT_TRUE(clerk);
    EXPECT_GT(clerk->id, desk->id);
    EXPECT_TRUE(store.holds(*clerk, "KS.Customer", "Act_Setup"));
    // The list comes back in code order: admin, clerk, desk puts clerk at index 1. In id order
    // desk would sit there instead.
    const auto users = store.listUsers();
    ASSERT_EQ(users.size(), 3u);
    EXPECT_EQ(users[1].user.code, "clerk");
    EXPECT_TRUE(users[1].hasPassword);
    // Even though the first grant was spelt in lower case, the stored right takes the node's own
    // spelling.
    EXPECT_EQ(users[1].rights, std::vector<std::string>{"KS.Customer:Act_Setup"}) << "stored as the node spells it";
    // Revoke matches without regard to case, just as grant does.
    store.revoke("clerk", "KS.CUSTOMER", "ACT_SETUP");
    EXPECT_FALSE(store.holds(*clerk, "KS.Customer", "Act_Setup"));
    try {
        // A right that no node defines is refused. The message repeats the node and right as
        // given.
        store.grant("clerk", "KS.Customer", "Act_Nothing");
        ADD_FAILURE() << "an unknown node is refused";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "权限 KS.Customer:Act_Nothing 不存在.");
    }
    EXPECT_EQ(store.program("ks.customer", 6), std::make_pair(116006, 0));
}

TEST_P(HostOnEngine, ParametersFallBackToTheSiteWideValueAndAreReplacedWhenSavedAgain) {
    // In saveParameter and readParameter the first five arguments select the same row: scope 0 is
    // site-wide and scope 1 is the user's own.
    HostDb db(target);
    HostStore store(db);
    store.applySchema();
    const DateTime now = DateTime::fromParts({2024, 5, 6, 7, 8, 9, 0});
    store.saveParameter(100, 116001, 3, 0, 5, "打印", "1", "", now);
    // With only a scope 0 row stored, a scope 1 read falls back to it and returns "1".
    EXPECT_EQ(store.readParameter(100, 116001, 3, 1, 5), "1") << "the site-wide value when the user has none";
    store.saveParameter(100, 116001, 3, 1, 5, "打印", "0", "", now);
    store.saveParameter(100, 116001, 3, 0, 5, "打印", "2", "说明", now);
    // After scope 1 is saved as "0" and scope 0 is saved again as "2", each scope reads its own
    // value. Item 4 was never saved and reads empty.
    EXPECT_EQ(store.readParameter(100, 116001, 3, 1, 5), "0");
    EXPECT_EQ(store.readParameter(100, 116001, 3, 0, 5), "2");
    EXPECT_EQ(store.readParameter(100, 116001, 4, 0, 5), "");
    // Two rows remain: one per scope. The second scope 0 save replaced its row instead of adding a
    // third.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM KsParameter").asInt(), 2);
}

// Identifiers start after what a table already holds, never repeat, and a key in
// another case is the same key.
TEST_P(HostOnEngine, NewIdentifiersFollowTheLargestStoredValue) {
    HostDb db(target);
    HostStore store(db);
    store.applySchema();
    // XYZ01 is a column in both tables: XYZ1 holds 40, and XYZ2 holds only text that is not a
    // number. That text neither fails the call nor raises the start.
    db.execSchema("CREATE TABLE XYZ1 (XYZ01 INTEGER PRIMARY KEY, XYZ02 TEXT); CREATE TABLE XYZ2 (XYZ01 TEXT)");
    db.exec("INSERT INTO XYZ1 (XYZ01, XYZ02) VALUES (40, 'a')");
    db.exec("INSERT INTO XYZ2 (XYZ01) VALUES ('not a number')");
    // 41 is the first value past the stored 40, and a count of 3 reserves 41 to 43. So the same
    // key in lower case continues at 44.
    EXPECT_EQ(store.newId("XYZ01", 3), 41);
    EXPECT_EQ(store.newId("xyz01", 1), 44);
    // No table has an OTHER column, so that counter starts at 1.
    EXPECT_EQ(store.newId("OTHER", 2), 1);
    // One counter row per key: XYZ01 and xyz01 share one row, and OTHER has its own.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM KsIdentity").asInt(), 2);
}

// The module's connection on the host's session (connection mode 1) sees the
// host's uncommitted writes; the read replica refuses every write.
TEST_P(HostOnEngine, SharedHandleAndReadOnlyReplica) {
    HostOptions o = options();
    o.replicaDatabasePath = target;
    // The scripts folder must exist before the Host is built, because this fixture makes it only
    // on demand.
    fs::create_directories(dir / "scripts");
    auto ui = std::make_shared<HeadlessUi>();
    Host host(o, ui);
    HostDb& db = host.core().db();
    // A server target is handed back unchanged. A file target is wrapped in the provider form.
    EXPECT_EQ(host.core().connectionString(),
              GetParam() == Engine::PostgreSQL ? target : "Provider=SQLite;Data Source=" + target);

    Connection shared;
    // attachShared puts this Connection on the host's own session, so it sees the open
    // transaction's uncommitted rename.
    shared.attachShared(db.connection().sharedHandle());
    EXPECT_EQ(shared.engine(), GetParam());
    // beginWrite gives the BEGIN statement for the connection's engine.
    db.execScript(db::beginWrite(db.connection()));
    db.exec("UPDATE KsUser SET UserName = ? WHERE UserId = 1", {Value("值班管理员")});
    EXPECT_EQ(shared.scalar("SELECT UserName FROM KsUser WHERE UserId = 1").asString(), "值班管理员");
    // Rolling back undoes the rename. The check at the end relies on this.
    db.execScript("ROLLBACK");

    // A replica exists only because replicaDatabasePath was set. Here it points at the same
    // database.
    ASSERT_NE(host.core().replica(), nullptr);
    Connection onReplica;
    onReplica.attachShared(host.core().replica()->sharedHandle());
    EXPECT_TRUE(onReplica.readOnly());
    EXPECT_EQ(onReplica.scalar("SELECT UserCode FROM KsUser WHERE UserId = 1").asString(), "admin");
    EXPECT_THROW(onReplica.exec("UPDATE KsUser SET UserName = 'x' WHERE UserId = 1"), DbError);
    // The host still reads the original name. The rollback undid its own write, and the replica's
    // write was refused.
    EXPECT_EQ(db.scalar("SELECT UserName FROM KsUser WHERE UserId = 1").asString(), "系统管理员");
}

// Two connections (two workstations) on one database see each other's
// committed changes.
TEST_P(HostOnEngine, TwoConnectionsSeeEachOthersChanges) {
    // Two HostDb objects on one target stand for two workstations. Each applies the schema, and
    // the second application must not fail.
    HostDb first(target);
    HostStore store(first);
    store.applySchema();
    HostDb second(target);
    HostStore other(second);
    other.applySchema();
    store.addUser("nurse", "", false, hashPassword("pw"));
    // A user added through the first connection signs in through the second. A parameter saved
    // through the second reads back through the first.
    EXPECT_TRUE(other.signIn("nurse", "pw"));
    other.saveParameter(1, 2, 3, 0, 0, "", "v", "", DateTime::fromParts({2024, 1, 2, 3, 4, 5, 0}));
    EXPECT_EQ(store.readParameter(1, 2, 3, 0, 0), "v");
    // No table has an ABC01 column, so the counter starts at 1. The other connection continues at
    // 2 because the counter is stored in the shared database.
    EXPECT_EQ(store.newId("ABC01", 1), 1);
    EXPECT_EQ(other.newId("ABC01", 1), 2);
}

// The provider's form of a server connection string, with the password from
// libpq's password file only: the host signs in to its tables through it.
TEST(HostOnServer, TheProviderConnectionStringWithThePasswordFile) {
    ks::testing::PgDatabase server;
    if (!server.ok()) GTEST_SKIP() << server.reason();
    // The tcp file holds the host and the port, separated by whitespace. If either value is
    // missing, the case skips.
    std::ifstream tcp(ks::testing::pgStateDir() + "/tcp");
    std::string host, port;
    if (!(tcp >> host >> port)) GTEST_SKIP() << "the server named by KS_TEST_PG has no password login to test";
    // The text names the user but carries no password; libpq finds it in the file that PGPASSFILE
    // names.
    const std::string text = "Provider=PostgreSQL;Host=" + host + ";Port=" + port + ";Database=" + server.name() +
                             ";User ID=postgres";
    ::setenv("PGPASSFILE", (ks::testing::pgStateDir() + "/pgpass").c_str(), 1);
    {
        // The block ends the lifetime of the HostDb and the store before PGPASSFILE is unset.
        HostDb db(text);
        EXPECT_TRUE(db.onServer());
        HostStore store(db);
        store.applySchema();
        const auto made = store.createInitialUsers();
        ASSERT_EQ(made.size(), 2u);
        EXPECT_TRUE(store.signIn("desk", made[1].second));
    }
    ::unsetenv("PGPASSFILE");
    // The same text with a Password entry is refused with DbError when the HostDb is constructed.
    EXPECT_THROW(HostDb(text + ";Password=secret"), DbError) << "a password in the text is refused";
}

// Numbered scripts: the engine's variant replaces the shared file.
TEST_P(HostOnEngine, ScriptsPreferTheEnginesVariant) {
    fs::create_directories(dir / "scripts");
    // Script 86 has both a shared file and a .pg variant, while 87 has only the shared file. So
    // PostgreSQL reads the variant for 86, and both engines read the shared file for 87.
    std::ofstream(dir / "scripts" / "0086.sql") << "SELECT 1\n";
    std::ofstream(dir / "scripts" / "0086.pg.sql") << "SELECT 2\n";
    std::ofstream(dir / "scripts" / "0087.sql") << "SELECT 3\n";
    ScriptStore scripts((dir / "scripts").string(), GetParam());
    // The file ends in a newline, but the expected text does not, so the newline is trimmed on
    // read.
    EXPECT_EQ(scripts.script(86), GetParam() == Engine::PostgreSQL ? "SELECT 2" : "SELECT 1");
    EXPECT_EQ(scripts.script(87), "SELECT 3");
    // Passing an engine tag to fileName puts the tag between the number and .sql.
    EXPECT_EQ(ScriptStore::fileName(6445, "pg"), "6445.pg.sql");
}

}  // namespace
}  // namespace ks::host::test
