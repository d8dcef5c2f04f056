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

#include "e2e_fixture.h"

namespace ks::e2e {
namespace {

struct CliRun {
    int status = -1;
    std::vector<std::string> lines;
};

CliRun kestrel(const std::string& args) {
    CliRun run;
    // Standard error is dropped unless args redirect it themselves.
    const std::string command = binaryDir() + "/bin/kestrel " + args +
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

}  // namespace
}  // namespace ks::e2e
