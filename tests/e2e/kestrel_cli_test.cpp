// The kestrel command's output is a contract: scripts read these lines.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "db/connection.h"
#include "e2e_fixture.h"
#include "support/pg_server.h"

namespace ks::e2e {
namespace {

struct CliRun {
    int status = -1;
    std::vector<std::string> lines;
};

// `prefix` goes before the program: variables ("NAME=value ").
CliRun kestrel(const std::string& args, const std::string& prefix = "") {
    CliRun run;
    // Standard error is dropped unless args redirect it themselves.
    const std::string command = prefix + binaryDir() + "/bin/kestrel " + args +
                                (args.find("2>") == std::string::npos ? " 2>/dev/null" : "");
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    std::string out;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
    run.status = ::pclose(pipe);
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) run.lines.push_back(line);
    return run;
}

TEST(KestrelCli, VersionPrintsTheBuildVersion) {
    CliRun r = kestrel("--version");
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0].rfind("kestrel ", 0), 0u);
    EXPECT_NE(r.lines[0].find('.'), std::string::npos);
}

TEST(KestrelCli, ExecPrintsResultTextAndLastErrorOnAFreshDatabase) {
    CliRun r = kestrel("exec -1");
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(r.lines[0], "result=1");
    EXPECT_EQ(r.lines[1].rfind("text=", 0), 0u);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(r.lines[1].c_str() + 5)) << r.lines[1];
    EXPECT_STREQ(doc.document_element().name(), "FormList");
    EXPECT_STREQ(doc.document_element().attribute("Ver").value(), "2.8");
    std::vector<int> ids;
    for (pugi::xml_node item : doc.document_element().children("Item")) ids.push_back(item.attribute("ID").as_int());
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 5, 6, 7, 8}));
    EXPECT_EQ(r.lines[2], "lasterror=");

    r = kestrel("exec 4 --param 0 --text abc");
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(r.lines[0], "result=3");
    EXPECT_EQ(r.lines[1], "text=abc");
    EXPECT_EQ(r.lines[2], "lasterror=命令(4)不存在或没有注册窗口");
}

TEST(KestrelCli, FailedStartUpPrintsActiveZeroFirst) {
    CliRun r = kestrel("exec -10 --product-name Other");
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> expected = {"active=0", "result=1", "text=116",
                                               "lasterror=该文件不是当前应用程序的子系统."};
    EXPECT_EQ(r.lines, expected);

    r = kestrel("exec -10 --host-version 1.58");
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines[0], "active=0");
}

// A usage error prints nothing on standard output, names the fault on standard
// error and exits with its own status (a missing binary exits 127 and fails).
TEST(KestrelCli, UsageErrorsNameTheFaultAndExitNonZero) {
    ASSERT_TRUE(std::filesystem::exists(binaryDir() + "/bin/kestrel"));
    const struct {
        const char* args;
        int status;
        const char* message;
    } cases[] = {
        {"exec", 1, "kestrel exec: 用法: kestrel exec CMD"},
        {"exec one", 1, "kestrel exec: CMD 不是整数: one"},
        {"exec 1 --bogus 2", 1, "kestrel exec: 未知选项 --bogus."},
        {"nosuchcommand", 2, "kestrel: unknown command 'nosuchcommand'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const CliRun out = kestrel(c.args);
        EXPECT_TRUE(out.lines.empty()) << "nothing on standard output";
        // Standard error only.
        const CliRun err = kestrel(std::string(c.args) + " 2>&1 >/dev/null");
        ASSERT_TRUE(WIFEXITED(err.status));
        EXPECT_EQ(WEXITSTATUS(err.status), c.status);
        ASSERT_FALSE(err.lines.empty());
        EXPECT_EQ(err.lines[0].rfind(c.message, 0), 0u) << err.lines[0];
    }
}

// A replica is opened read-only next to the database; one that cannot be opened
// stops the start.
TEST(KestrelCli, ExecOpensTheNamedReplica) {
    char pattern[] = "/tmp/kestrel-cli-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(pattern);
    const std::string db = (dir / "kestrel.db").string();
    const CliRun init = kestrel("init --db " + db);
    ASSERT_EQ(init.status, 0);
    // Sign in as the administrator with the password init printed.
    const std::string pwFile = (dir / "admin.pw").string();
    for (const std::string& line : init.lines)
        if (line.rfind("user=admin password=", 0) == 0) std::ofstream(pwFile) << line.substr(20) << "\n";
    const std::string signIn = " --password-file " + pwFile;
    CliRun r = kestrel("exec -1 --db " + db + signIn + " --work " + dir.string() + " --replica " + db);
    EXPECT_EQ(r.status, 0);
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines[0], "result=1");
    r = kestrel("exec -1 --db " + db + signIn + " --work " + dir.string() + " --replica " + (dir / "missing.db").string());
    EXPECT_NE(r.status, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.db"));
    std::filesystem::remove_all(dir);
}

// The password init printed for a user ("" when it printed none).
std::string initPassword(const CliRun& init, const std::string& user) {
    const std::string prefix = "user=" + user + " password=";
    for (const std::string& line : init.lines)
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
    return {};
}

// The whole host on one PostgreSQL database: init makes the member tables and
// the host's own with their sign-ins, check finds nothing, exec signs in and
// runs the module, a user added by one process signs in in the next, and the
// replica is a read-only session on the server.
TEST(KestrelCli, InitCheckAndExecOnAServerDatabase) {
    ks::testing::PgDatabase server;
    if (!server.ok()) GTEST_SKIP() << server.reason();
    char pattern[] = "/tmp/kestrel-cli-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(pattern);
    const std::string db = "'" + server.connectionString() + "'";
    const CliRun init = kestrel("init --db " + db + " --demo 5 --today 2024-06-03");
    ASSERT_EQ(init.status, 0);
    ASSERT_EQ(init.lines.size(), 3u);
    EXPECT_EQ(init.lines[0].rfind("created=", 0), 0u);
    EXPECT_NE(init.lines[0].find(" patients=5 "), std::string::npos) << init.lines[0];
    const std::string adminPw = initPassword(init, "admin"), deskPw = initPassword(init, "desk");
    ASSERT_EQ(adminPw.size(), 16u);
    ASSERT_EQ(deskPw.size(), 16u);
    EXPECT_EQ(kestrel("check --db " + db).status, 0);

    const std::string work = " --work " + dir.string();
    CliRun r = kestrel("exec -1 --db " + db + work, "KESTREL_PASSWORD=" + adminPw + " ");
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(r.lines[0], "result=1");
    EXPECT_EQ(r.lines[2], "lasterror=");
    r = kestrel("exec -1 --db " + db + work, "KESTREL_PASSWORD=" + deskPw + " ");
    EXPECT_NE(r.status, 0) << "the administrator's password is not the front desk's";
    r = kestrel("exec -1 --db " + db + work + " --user desk --replica " + db, "KESTREL_PASSWORD=" + deskPw + " ");
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines[0], "result=1");

    // Another process adds a user; the next one signs in as that user.
    const std::string pw = (dir / "clerk.pw").string();
    std::ofstream(pw) << "clerk-Pass-1\n";
    EXPECT_EQ(kestrel("user add clerk --name 王五 --db " + db + " --password-file " + pw).status, 0);
    r = kestrel("exec -1 --db " + db + work + " --user clerk --password-file " + pw);
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines[0], "result=1");
    Connection conn(server.connectionString());
    conn.open();
    EXPECT_EQ(conn.scalar("SELECT UserName FROM KsUser WHERE UserCode = 'clerk'").asString(), "王五");
    EXPECT_GT(conn.scalar("SELECT COUNT(*) FROM KsLog").asInt(), 0) << "the host logs into the server database";
    std::filesystem::remove_all(dir);
}

// What cannot be worked on is refused before anything runs, with a text that
// says why: a server nobody listens on (within the connect timeout, naming host
// and port), a database that is not there, a schema newer than the program.
TEST(KestrelCli, UnreachableMissingAndNewerDatabasesAreRefused) {
    const auto refusal = [](const std::string& args) {
        const CliRun r = kestrel(args + " 2>&1", "KESTREL_PASSWORD=x ");
        std::string text;
        for (const std::string& line : r.lines) text += line + "\n";
        return std::make_pair(r.status, text);
    };
    auto [status, text] = refusal("exec -1 --db 'postgresql://kestrel@127.0.0.1:1/kestrel?connect_timeout=3'");
    EXPECT_NE(status, 0);
    EXPECT_NE(text.find("无法连接数据库服务器 127.0.0.1:1"), std::string::npos) << text;
    EXPECT_EQ(text.find("result="), std::string::npos) << text;

    ks::testing::PgDatabase server;
    if (server.ok()) {
        std::tie(status, text) =
            refusal("exec -1 --db '" + ks::testing::pgWithDatabase(ks::testing::pgServerUri(), "ks_no_such_db") + "'");
        EXPECT_NE(status, 0);
        EXPECT_NE(text.find("上没有数据库 'ks_no_such_db'"), std::string::npos) << text;
    }

    char pattern[] = "/tmp/kestrel-cli-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(pattern);
    std::vector<std::string> targets = {(dir / "kestrel.db").string()};
    if (server.ok()) targets.push_back(server.connectionString());
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        ASSERT_EQ(kestrel("init --db '" + target + "'").status, 0);
        {
            Connection conn(engineOf(target) == Engine::PostgreSQL ? target : "Data Source=" + target);
            conn.open();
            conn.exec("INSERT INTO SchemaVersion (Version, Name, Applied) VALUES (99, 'later', ?)",
                      {Value(conn.serverTime())});
        }
        std::tie(status, text) = refusal("exec -1 --db '" + target + "' --work " + dir.string());
        EXPECT_NE(status, 0);
        EXPECT_NE(text.find("数据库的结构版本为 99"), std::string::npos) << text;
        EXPECT_EQ(text.find("result="), std::string::npos) << text;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ks::e2e
