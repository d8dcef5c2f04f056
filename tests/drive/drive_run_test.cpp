// kestrel drive end to end: the real module on the reference host, headless,
// driven by scripts; the transcript and the exit status are the contract.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "support/pg_server.h"

namespace {

namespace fs = std::filesystem;

// The environment variable wins when it is set and non-empty; otherwise the KS_DRIVE_BINARY_DIR
// value compiled in is used.
std::string binaryDir() {
    const char* dir = std::getenv("KS_BINARY_DIR");
    return dir && *dir ? dir : KS_DRIVE_BINARY_DIR;
}
std::string sourceDir() {
    const char* dir = std::getenv("KS_SOURCE_DIR");
    return dir && *dir ? dir : KS_DRIVE_SOURCE_DIR;
}

// Reads the file in binary, so line endings compare byte for byte with the transcripts; a file
// that cannot be opened gives an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Outcome of one run. status is the exit code, or -1 when the process could not be started or did
// not exit normally.
struct DriveResult {
    int status = -1;
    std::string out, err;
};

class DriveRun : public ::testing::Test {
protected:
    // mkdtemp replaces the XXXXXX in place, so each test gets its own fresh folder and runs never
    // share logs, passwords or databases.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kestrel-drive-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    // Removal errors go into ec, so a leftover file cannot fail a test that has already run.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Runs "kestrel drive ARGS" with the script text on standard input ("-")
    // or as the script file given in args.
    DriveResult drive(const std::string& args, const std::string& script = {}) {
        DriveResult run;
        const fs::path errFile = dir / "stderr.txt";
        // The host writes its log and document copies into the working folder.
        // A database made by demoDatabase() is signed in to as its administrator.
        std::string command = "cd " + dir.string() + " && KESTREL_PASSWORD_FILE=" + (dir / "admin.pw").string() + " " +
                              binaryDir() + "/bin/kestrel drive " + args + " 2>" + errFile.string();
        // An empty script means args already name a script file. Otherwise the text is written to
        // script.drive and redirected to standard input, which the "-" argument reads.
        if (!script.empty()) {
            std::ofstream(dir / "script.drive", std::ios::binary) << script;
            command += " < " + (dir / "script.drive").string();
        }
        // Only standard output comes through the pipe. Standard error was redirected to errFile
        // and is read once the process has ended.
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return run;
        std::array<char, 4096> buf;
        std::size_t n;
        while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) run.out.append(buf.data(), n);
        // pclose waits for the process to end. The exit code is taken only for a normal exit, so a
        // process ended by a signal leaves -1.
        const int status = ::pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.err = readFile(errFile);
        return run;
    }

    // A fresh demo database of the reference host in the test folder, or on a
    // server when `db` names one (an empty database).
    std::string demoDatabase(std::string db = {}) {
        // With no name given the database is a file in the test folder; otherwise the string goes
        // to init unchanged, as a server connection string.
        if (db.empty()) db = (dir / "demo.db").string();
        // init prints the administrator's password once: keep it for the runs.
        const std::string command = binaryDir() + "/bin/kestrel init --db '" + db + "'" +
                                    " --demo 20 --today 2024-06-03 2>/dev/null | sed -n 's/^user=admin password=//p' > " +
                                    (dir / "admin.pw").string();
        // std::system reports the status of the pipeline's last command, sed, so the size check on
        // admin.pw below is what shows that init printed the password line.
        EXPECT_EQ(std::system(command.c_str()), 0);
        EXPECT_EQ(readFile(dir / "admin.pw").size(), 17u);
        return db;
    }

    // Reads the first column of the first row read-only, through SQLite and not kestrel, so the
    // stored file is what gets checked; a failed prepare or no row gives an empty string.
    std::string scalar(const std::string& db, const std::string& sql) {
        sqlite3* h = nullptr;
        sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* s = nullptr;
        std::string out;
        if (sqlite3_prepare_v2(h, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
        sqlite3_close(h);
        return out;
    }

    // The per-test folder: the working directory of every run and the home of scripts, password
    // files, demo databases and stderr captures.
    fs::path dir;
};

// The screens' scripts are the documentation's: each runs on a fresh demo
// database and its transcript is the one checked in, line for line.
TEST_F(DriveRun, TheSettingsScreensScriptsGiveTheirTranscripts) {
    for (const char* name : {"1-member-filter", "1-account-actions", "1-secondary-card-refund", "2-account-editor",
                             "2-account-editor-prepay", "5-package-combinations", "6-discount-cards", "7-rule-application", "8-usage-scope",
                             "9-module-parameters", "devices-terminal-and-online-pay", "3-card-stock-in",
                             "3-card-batch-write", "3-card-delete", "2-account-editor-payments",
                             "2-account-editor-netrefund"}) {
        // Each name maps to docs/drive/NAME.drive and tests/drive/transcripts/NAME.txt, and the
        // script is passed as a path rather than on standard input.
        const fs::path script = fs::path(sourceDir()) / "docs/drive" / (std::string(name) + ".drive");
        const DriveResult r = drive(script.string());
        // The transcript and stderr go into the failure message, so a broken script shows where it
        // stopped.
        EXPECT_EQ(r.status, 0) << name << "\n" << r.out << r.err;
        // Exact comparison: any added, dropped or reworded line fails.
        EXPECT_EQ(r.out, readFile(fs::path(sourceDir()) / "tests/drive/transcripts" / (std::string(name) + ".txt")))
            << name;
    }
}

// The same scripts on a PostgreSQL server: the host's tables, the member
// tables and the procedures all on one server database, made by "kestrel init".
TEST_F(DriveRun, TheSettingsScreensScriptsGiveTheirTranscriptsOnAServer) {
    for (const char* name : {"1-member-filter", "1-account-actions", "1-secondary-card-refund", "2-account-editor",
                             "2-account-editor-prepay", "5-package-combinations", "6-discount-cards", "7-rule-application", "8-usage-scope",
                             "9-module-parameters", "devices-terminal-and-online-pay", "3-card-stock-in",
                             "3-card-batch-write", "3-card-delete", "2-account-editor-payments",
                             "2-account-editor-netrefund"}) {
        // A fresh server database per script, so changes made by one script cannot reach the next.
        // Without a reachable server the test is skipped, not failed.
        ks::testing::PgDatabase server;
        if (!server.ok()) GTEST_SKIP() << server.reason();
        const std::string db = demoDatabase(server.connectionString());
        const fs::path script = fs::path(sourceDir()) / "docs/drive" / (std::string(name) + ".drive");
        // The single quotes keep the connection string one shell word.
        const DriveResult r = drive("--db '" + db + "' " + script.string());
        EXPECT_EQ(r.status, 0) << name << "\n" << r.out << r.err;
        // A named database runs on the workstation's clock, not the pinned one:
        // the moments written now differ, nothing else does.
        const std::regex moment("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d");
        // Every text shaped like YYYY-MM-DD hh:mm:ss becomes <now> on both sides, so only the
        // moments may differ.
        const auto unpinned = [&](const std::string& text) { return std::regex_replace(text, moment, "<now>"); };
        EXPECT_EQ(unpinned(r.out),
                  unpinned(readFile(fs::path(sourceDir()) / "tests/drive/transcripts" / (std::string(name) + ".txt"))))
            << name;
    }
}

TEST_F(DriveRun, AFailedExpectationStopsWithLineExpectedFoundAndClosesEveryScreen) {
    const DriveResult r = drive("-",
                        "open 7\n"
                        "open 8\n"
                        "expect rows grdList = 3\n"
                        "click 刷新\n");
    // Status 1 means the script ran and a step failed, as opposed to 2 for a script refused before
    // running.
    EXPECT_EQ(r.status, 1);
    // The failure gives the script line number and the step, then expected and found on lines of
    // their own.
    EXPECT_NE(r.out.find("FAILED line 3: expect rows grdList = 3\nexpected: 3\nfound: 4\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("4> click"), std::string::npos) << "nothing runs after the failure";
    EXPECT_NE(r.out.find("closed Tfrm_SAM1\nclosed Tfrm_SAD1\nresult: failed\n"), std::string::npos) << r.out;
}

TEST_F(DriveRun, NothingWaitsForAnAnswerThatIsNotThere) {
    struct Case {
        std::string script, failedLine, found;
    };
    // Each case is a script the module would otherwise block on or run past. The failing line, the
    // found text and a failed result are checked for each.
    const std::vector<Case> cases = {
        // A question without an answer fails with its caption and text.
        {"open 7\nclick 删除\n", "FAILED line 2: click 删除",
         "found: the box \"提示\" \"确定要删除当前会员规则吗？\" was not answered"},
        // A dialog without a when block is cancelled and fails.
        {"open 7\nclick 新增\n", "FAILED line 2: click 新增",
         "found: the dialog Tfrm_SAD1_Update \"会员规则编辑\" showed without one"},
        // A block that leaves its dialog open fails at the when line.
        {"open 7\nwhen Tfrm_SAD1_Update\n  set 参数1 \"5\"\nend\nclick 新增\n", "FAILED line 2: when Tfrm_SAD1_Update",
         "found: it is still open"},
        // A dialog that never shows, an answer no box asked for.
        {"open 7\nwhen Tfrm_SAM1_Update\n  ok\nend\n", "FAILED line 2: when Tfrm_SAM1_Update", "found: it never showed"},
        {"open 7\nanswer yes\nclick 刷新\n", "FAILED line 2: answer yes", "found: no message box asked"},
        // An answer that is not a button of the box.
        {"open 7\nanswer maybe\nclick 删除\n", "FAILED line 2: answer maybe", "found: the buttons are: btnYes (是), btnNo (否)"},
    };
    for (const Case& c : cases) {
        const DriveResult r = drive("-", c.script);
        EXPECT_EQ(r.status, 1) << c.script << r.out;
        EXPECT_NE(r.out.find(c.failedLine + "\n"), std::string::npos) << c.script << r.out;
        EXPECT_NE(r.out.find(c.found), std::string::npos) << c.script << r.out;
        EXPECT_NE(r.out.find("result: failed\n"), std::string::npos) << r.out;
    }
}

TEST_F(DriveRun, ABlockForTheNthShowingAnswersThatShowingOnly) {
    // The block given 2 answers only the second showing and the plain block the first, though the
    // numbered block is written first.
    const DriveResult r = drive("-",
                                "open 7\n"
                                "when Tfrm_SAD1_Update 2\n"
                                "  expect 会员类型 = \"\"\n"
                                "  cancel\n"
                                "end\n"
                                "when Tfrm_SAD1_Update\n"
                                "  ok\n"
                                "  cancel\n"
                                "end\n"
                                "click 新增\n"
                                "click 新增\n");
    EXPECT_EQ(r.status, 0) << r.out;
    const std::size_t first = r.out.find("7> ok\n");
    const std::size_t second = r.out.find("3> expect 会员类型");
    ASSERT_NE(first, std::string::npos) << r.out;
    ASSERT_NE(second, std::string::npos) << r.out;
    EXPECT_LT(first, r.out.find("11> click 新增")) << r.out;
    EXPECT_GT(second, r.out.find("11> click 新增")) << r.out;
}

TEST_F(DriveRun, UnknownNamesFailWithTheNamesThatExist) {
    struct Case {
        std::string script, found;
    };
    // Each unknown name fails with a list of what the screen has. For focus, both an unknown
    // column and an unknown value are covered.
    const std::vector<Case> cases = {
        {"open 7\nclick Act_Frobnicate\n", "found: the names are: Act_Add, Act_Delete, Act_Edit, btnAdd, btnClose"},
        {"open 7\nexpect rows grdMissing = 1\n", "found: the grids are: grdList"},
        {"open 7\nfocus grdList 参数9 = 1\n", "found: the columns are: col_SAA04, col_SAB04, col_SAC04"},
        {"open 7\nfocus grdList 参数1 = 77\n", "found: the values are: \"10\", \"2000\""},
        {"open 7\nscreen Tfrm_Nothing\n", "found: open forms: Tfrm_SAD1"},
    };
    for (const Case& c : cases) {
        const DriveResult r = drive("-", c.script);
        EXPECT_EQ(r.status, 1) << c.script;
        EXPECT_NE(r.out.find("FAILED line 2: "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.found), std::string::npos) << c.script << r.out;
    }
}

TEST_F(DriveRun, BadScriptsAndWritingChecksAreRefusedBeforeAnythingRuns) {
    const std::string db = demoDatabase();
    // The row count is read straight from the file before any run and compared at the end, to show
    // no case changed the database.
    const std::string before = scalar(db, "SELECT COUNT(*) FROM SAD1");
    struct Case {
        std::string script, says;
    };
    // Every case is rejected while the script is read. expect sql takes a single SELECT only, even
    // inside a when block. Quotes, step names and UTF-8 are checked too.
    const std::vector<Case> cases = {
        {"open 7\nclick 删除\nexpect sql \"DELETE FROM SAD1\" = 0\n",
         "line 3: expect sql: only one SELECT statement is allowed"},
        {"open 7\nexpect sql \"SELECT 1; DELETE FROM SAD1\" = 1\n", "line 2: expect sql: only one statement"},
        {"open 7\nwhen Tfrm_SAD1_Update\n  expect sql \"UPDATE SAD1 SET SAD05 = 'x'\" = 1\n  ok\nend\n",
         "line 3: expect sql: only one SELECT"},
        {"open 7\nclick \"Act_Add\n", "line 2: unbalanced quote"},
        {"open 7\ntouch grdList\n", "line 2: unknown step \"touch\""},
        {"open 7\nset \xC3\x28\n", "line 2: the script is not UTF-8 text"},
    };
    for (const Case& c : cases) {
        const DriveResult r = drive("--db " + db + " -", c.script);
        // Status 2 with nothing on standard output: the refusal comes before the first step is
        // echoed, and the reason goes to standard error.
        EXPECT_EQ(r.status, 2) << c.script;
        EXPECT_EQ(r.out, "") << "nothing ran: " << c.script;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.script << " -> " << r.err;
    }
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM SAD1"), before);
}

TEST_F(DriveRun, ADatabaseGivenWithDbIsDrivenAndChangedByTheScreensOnly) {
    const std::string db = demoDatabase();
    const std::string before = scalar(db, "SELECT COUNT(*) FROM SAD1");
    // The script selects the row showing 2000 and answers yes ahead of the confirmation. It then
    // deletes the row and checks the new count itself with expect sql.
    const DriveResult r = drive("--db " + db + " -",
                        "open 7\n"
                        "focus grdList 参数1 \"2000\"\n"
                        "answer yes\n"
                        "click 删除\n"
                        "expect sql \"SELECT COUNT(*) FROM SAD1\" = " +
                            std::to_string(std::stoi(before) - 1) + "\n");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The change is confirmed again outside kestrel: one row fewer, and none left with SAD05 equal
    // to 2000.
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM SAD1"), std::to_string(std::stoi(before) - 1));
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM SAD1 WHERE SAD05 = '2000'"), "0");
}

#ifdef KS_DRIVE_WITH_QT
TEST_F(DriveRun, ScreenshotsOfTheScreenAndOfADialogAreDrawnOffscreen) {
    const fs::path shots = dir / "shots";
    const DriveResult r = drive("--screenshots " + shots.string() + " -",
                                "open 7\n"
                                "screenshot list\n"
                                "when Tfrm_SAD1_Update\n  screenshot editor.png\n  cancel\nend\n"
                                "click 新增\n");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (const char* name : {"list.png", "editor.png"}) {
        const std::string png = readFile(shots / name);
        // A real image is expected: more than 1000 bytes, with bytes 1 to 3 of the PNG signature
        // reading PNG.
        ASSERT_GT(png.size(), 1000u) << name;
        EXPECT_EQ(png.substr(1, 3), "PNG") << name;
    }
    // Without --screenshots the step is in the transcript and writes nothing.
    EXPECT_EQ(drive("-", "open 7\nscreenshot list\n").out.find("screenshot list.png\n") != std::string::npos, true);
}
#endif

TEST_F(DriveRun, TheUserSignedInWithUserNeedsTheRightToTheCommand) {
    const std::string db = demoDatabase();
    const std::string pw = (dir / "clerk.pw").string();
    // The same file sets the clerk's password in user add and signs the clerk in below.
    std::ofstream(pw) << "clerk-Pass-1\n";
    const std::string add = binaryDir() + "/bin/kestrel user add clerk --name 王五 --db " + db + " --password-file " + pw +
                            " >/dev/null 2>&1";
    ASSERT_EQ(std::system(add.c_str()), 0);
    // Without the clerk's password the drive does not start.
    EXPECT_NE(drive("--db " + db + " --user clerk -", "open 7\n").status, 0);
    const DriveResult r = drive("--db " + db + " --user clerk --password-file " + pw + " -", "open 7\n");
    // The clerk signs in but lacks the right to command 7. open reports result 3 with the last
    // error, and the step fails expecting result 1, so the status is 1 rather than a refusal.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("result 3 lasterror \"[王五]:没有权限操作[会员规则应用].\"\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("FAILED line 1: open 7\nexpected: result 1\n"), std::string::npos) << r.out;
}

// Simulated devices and components are set by name; the settings are host
// parameters, so the database shows them.
TEST_F(DriveRun, SimulatorSettingsAreSetByNameAndUnknownOnesListWhatExists) {
    const DriveResult r = drive("-",
                                "simulator Ks.Insurance Result = 3\n"
                                "simulator ks.insurance card \"PtName=李四\\nIAK05=YB1\"\n"
                                "expect sql \"SELECT Value FROM KsParameter WHERE SystemNo = 90 AND ProgramNo = 210 "
                                "AND ParamNo = 3\" = 3\n"
                                "expect sql \"SELECT Value FROM KsParameter WHERE Name = 'Card'\" = \"PtName=李四\\nIAK05=YB1\"\n"
                                "simulator Ks.Insurance Colour red\n");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("FAILED line 5: simulator Ks.Insurance Colour red\nexpected: a simulator setting Ks.Insurance "
                         "Colour\nfound: the settings are "),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Ks.Insurance: Enabled, Count, Result, ErrorText, Card, CountReply, CardReply"),
              std::string::npos)
        << r.out;
}

// A device switched off is not there for a test of it either.
TEST_F(DriveRun, ADeviceStepOnADeviceSwitchedOffFails) {
    const DriveResult r = drive("-",
                                "device IKSPOSClient 1 \"VAA01=1\\nTransAmount=10.00\\nMemo=\\nTransId=0\"\n"
                                "simulator UnionPayPOS Enabled 0\n"
                                "device IKSPOSClient 1 \"VAA01=1\\nTransAmount=10.00\\nMemo=\\nTransId=0\"\n");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    // The answer is echoed with its CRLF line ends written as \r\n, and this first transaction
    // gets TransId=1.
    EXPECT_NE(r.out.find("device 1 \"TransAmountOk=10.00\\r\\nTransId=1\\r\\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("FAILED line 3: device IKSPOSClient 1 \"VAA01=1\\nTransAmount=10.00\\nMemo=\\nTransId=0\"\n"
                         "expected: an answer of IKSPOSClient\nfound: 服务 IKSPOSClient 不可用."),
              std::string::npos)
        << r.out;
}

TEST_F(DriveRun, AnUnknownUserIsRefused) {
    const DriveResult r = drive("--user nobody -", "open 7\n");
    // The refusal comes before any step: no standard output at all, only a message on standard
    // error and a non-zero status.
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(r.err.empty());
}

}  // namespace
