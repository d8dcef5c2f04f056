// The procedures that move money or cards, run on SQLite while the test VFS
// fails the n-th write, sync or lock, for n = 1, 2, ... until the call goes
// through. After each failure the procedure has reported an error, the
// database is exactly as before the call, the ledger check is clean, and the
// same call without faults then succeeds and leaves the database exactly as a
// call that never met a fault.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <stdlib.h>

#include "base/format.h"
#include "db/dialect.h"
#include "base/sql_text.h"
#include "refdb/card_digest.h"
#include "refdb/check.h"
#include "refdb/ledger.h"
#include "refdb/refdb_test_util.h"
#include "refdb/sql_files.h"
#include "support/faulty_vfs.h"

namespace ks::refdb {
namespace {

using testing::FaultyVfs;
using testing::IoOp;
namespace fs = std::filesystem;

constexpr const char* kOper = "<OperInfo UserId=\"1\" EmpId=\"5\" EmpNo=\"1004\" EmpName=\"刘洋\"/>";

// Runs a command as the core data module does: the refusal, "" when it went through.
std::string exec(Connection& c, const std::string& sql, std::vector<std::pair<std::string, Value>> values = {}) {
    Parameters params;
    for (const auto& [name, v] : values) params.add(name).setValue(v);
    try {
        c.execute(sql, &params, false);
        return "";
    } catch (const DbError& e) {
        return std::string("refused: ") + e.what();
    } catch (const std::exception& e) {
        return std::string("failed: ") + e.what();
    }
}

std::string editorDoc(const std::string& key, const std::string& vbu, const std::string& vcb,
                      const std::string& vbl, const std::string& rootMore = "") {
    std::string x = "<Root";
    if (!key.empty()) x += " RequestKey=\"" + key + "\"";
    x += rootMore.empty() ? ">" : " " + rootMore + ">";
    if (!vbu.empty()) x += "<VBU><Ie RecordID=\"1\" " + vbu + "/></VBU>";
    if (!vcb.empty()) x += "<VCB><Ie RecordID=\"1\" " + vcb + "/></VCB>";
    if (!vbl.empty()) x += "<VBL><Ie RecordID=\"1\" " + vbl + "/></VBL>";
    return x + "<OperInfo UserId=\"1\" EmpId=\"5\" EmpNo=\"1004\" EmpName=\"刘洋\" FileVer=\"0002.0008.0000.0001\"/></Root>";
}

std::string chargeBill(const char* basic, const char* gift = "0", const char* points = "0") {
    return std::string("NO=\"\" VBL15=\"01\" VBL14=\"现金\" BCE01=\"5\" BCE02=\"1004\" BCE03=\"刘洋\" FAF01=\"0\" "
                       "VBL12=\"\" VBL13=\"") +
           basic + "\" VBL13A=\"" + gift + "\" VBL13B=\"" + points + "\"";
}

std::string save(Connection& c, int state, const std::string& xml) {
    return exec(c, std::string(scriptText(6449, Engine::SQLite)),
                {{"Ver", "2.8.0.1"}, {"Xml", xml}, {"State", state}, {"VBU01", 0}, {"VAA01", 0}, {"VBL01", 0}});
}

std::string charge(Connection& c, int state, const std::string& xml, const std::string& payBills = "") {
    return exec(c, "Exec Customer_VBU1_Charge :Xml , :VBU01 , :VAA01 , :VBU07 ,:State , :VBL01 out , :VBL02 out , :PayBills",
                {{"Xml", xml}, {"VBU01", 10}, {"VAA01", 3}, {"VBU07", 1}, {"State", state}, {"VBL01", 0},
                 {"VBL02", ""}, {"PayBills", payBills}});
}

std::string stockIn(Connection& c, int state, const std::string& fah, const std::string& cards = "") {
    const std::string xml = std::string("<Root>") + kOper +
                            "<FAH1><Ie AAK01=\"5\" FAH06=\"会员卡入库明细\" FAH07=\"VIP\" "
                            "VCB17=\"9999-12-31 00:00:00\" VCB05=\"enc\" FAH15=\"2024-03-15 10:20:30\" BCE01A=\"5\" "
                            "BCE03A=\"刘洋\" FAH22=\"8\" ID_Format=\"1\" " +
                            fah + "/></FAH1>" + cards + "</Root>";
    return exec(c, std::string(scriptText(6452, Engine::SQLite)), {{"VER", "2.8.0.1"}, {"XML", xml}, {"State", state}});
}

// Customer_VBU3_Charge on consumption card 13: Atype 1 pays after, 2 refunds.
std::string attachCharge(Connection& c, int atype, const char* basic, const char* gift, const char* giftBack) {
    return exec(c, "Exec Customer_VBU3_Charge :Xml , :VBU01 , :Atype",
                {{"Xml", std::string("<Root RequestKey=\"attach-") + std::to_string(atype) + "\"><VBL1><Ie RecordID=\"1\" VBL01=\"0\" VBL13=\"" + basic +
                             "\" VBL14=\"现金\" VBL13B=\"" + gift + "\" VBL15=\"01\" VBU15=\"" + giftBack +
                             "\" EmpId=\"5\" EmpNo=\"1004\" EmpName=\"刘洋\" AMemo=\"\"/></VBL1>" + kOper + "</Root>"},
                 {"VBU01", 13},
                 {"Atype", atype}});
}

// One procedure call: the rows it needs beyond the shared ones, and the call.
struct ProcedureCase {
    const char* name;
    std::function<void(Connection&)> prepare;
    std::function<std::string(Connection&)> call;
};

const std::vector<ProcedureCase>& procedureCases() {
    static const std::vector<ProcedureCase> cases = {
        {"issue", nullptr,
         [](Connection& c) {
             return save(c, 0,
                         editorDoc("issue-1",
                                   "VBU01=\"0\" VAA01=\"0\" VBU03=\"202412345678\" VBU07=\"1\" VBU08=\"1\" VBU09=\"C0FFEE\" "
                                   "VBU16=\"0\" VBU22=\"2030-12-31 00:00:00:000\" VAA05=\"孙八\" ABW01=\"1\" VAA10=\"35\" "
                                   "ClearVAA1=\"\"",
                                   "VCB01=\"104\" VCB02=\"ID104\" VCB03=\"5D41402ABC4B2A76B9719D911017C592\" VCB04=\"K104\" "
                                   "VCB05=\"\" DeviceId=\"0\" BCE01=\"5\" BCE03=\"刘洋\" VCB12=\"2\" "
                                   "VCB17=\"2030-12-31 00:00:00:000\"",
                                   "NO=\"\" VBL15=\"01\" VBL14=\"现金\" BCE01=\"5\" BCE02=\"1004\" BCE03=\"刘洋\" FAF01=\"0\" "
                                   "VBL11=\"\" VBL13C=\"50\" VBL12C=\"押金:50.00\" VBL04=\"5\" VBL12=\"开卡\" VBL05=\"0\" "
                                   "VBL13=\"100\" VBL13A=\"10\" VBL13B=\"0\""));
         }},
        {"replacement", nullptr,
         [](Connection& c) {
             return save(c, 1,
                         editorDoc("replace-1", "VBU01=\"10\" VAA01=\"3\" VBU03=\"202400000010\" VBU16=\"0\"",
                                   "VCB01=\"104\" VCB02=\"ID104\" VCB04=\"K104\" VCB17=\"2030-12-31\"",
                                   chargeBill("15") + " VBL04=\"6\" VBL05=\"0\""));
         }},
        {"loss report with fee", nullptr,
         [](Connection& c) { return save(c, 4, editorDoc("loss-1", "VBU01=\"10\"", "", chargeBill("5"), "Mode=\"2\"")); }},
        {"return", nullptr,
         [](Connection& c) {
             return save(c, 3,
                         editorDoc("return-1", "VBU01=\"10\" VAA01=\"3\" VBU14=\"200\" VBU15=\"30\" VBU16=\"20\" ClearVAA1=\"1\"",
                                   "",
                                   chargeBill("-200", "-30", "-15") +
                                       " VBL04=\"5\" VBL05=\"4\" VBL13C=\"-20\" VBL12C=\"退押金:-20.00\""));
         }},
        {"password", nullptr,
         [](Connection& c) { return save(c, 5, editorDoc("", "VBU01=\"10\" VBU09=\"NEWDIGEST\"", "", "")); }},
        {"recharge", nullptr,
         [](Connection& c) { return charge(c, 0, editorDoc("recharge-1", "", "", chargeBill("100", "10", "5"))); }},
        {"refund with refund numbers", nullptr,
         [](Connection& c) { return charge(c, 2, editorDoc("refund-1", "", "", chargeBill("-50")), "R001,"); }},
        {"auto-charge", [](Connection& c) {
             c.exec("INSERT INTO VAI1 (VAI01, VAA01, ACF01, VAI04, VAI13, VAI22, VAI31) VALUES"
                    " (1, 3, 1, '门诊药费', 50, 0, '2024-03-14 09:00:00'), (3, 3, 0, '挂号费', 30, 0, '2024-03-15 08:00:00')");
         },
         [](Connection& c) {
             return exec(c, "Exec Customer_Balance_AutoCharge :VAA01 , :EmpId , :EmpNo , :EmpName , :DeptId",
                         {{"VAA01", 3}, {"EmpId", 5}, {"EmpNo", "1004"}, {"EmpName", "刘洋"}, {"DeptId", 2}});
         }},
        {"whole deposit to balance", nullptr,
         [](Connection& c) {
             return exec(c, "Exec Customer_PrePay_Change :Xml ,:VBU01 , :EmpId , :EmpNo , :EmpName ",
                         {{"Xml", ""}, {"VBU01", 10}, {"EmpId", 5}, {"EmpNo", "1004"}, {"EmpName", "刘洋"}});
         }},
        {"secondary-card refund", nullptr, [](Connection& c) { return attachCharge(c, 2, "50", "", "0"); }},
        {"secondary-card after-pay", nullptr, [](Connection& c) { return attachCharge(c, 1, "30", "0", ""); }},
        {"stock-in with pre-charged accounts", nullptr,
         [](Connection& c) {
             return stockIn(c, 0, "VBU07=\"2\" FAH13=\"100.5\" VBU15=\"20\" FAH08=\"1\" FAH09=\"3\" FAH12=\"3\"");
         }},
        {"stock-in of typed cards", nullptr,
         [](Connection& c) {
             return stockIn(c, 1, "VBU07=\"1\" FAH08=\"\" FAH09=\"\" FAH12=\"\"",
                            "<VCB1><Ie VCB02=\"E1\" VCB04=\"E1\"/><Ie VCB02=\"E2\"/></VCB1>");
         }},
        {"card written", nullptr,
         [](Connection& c) {
             const std::string xml = std::string("<Root>") + kOper +
                                     "<VCB><Ie VCB01=\"104\" VCB02=\"ID104\" VCB04=\"K104\" VCB17=\"2031-01-01\"/></VCB></Root>";
             return exec(c, format(scriptText(6451, Engine::SQLite), {Value(quoteSql(xml)), Value(1)}));
         }},
        {"batch create", nullptr,
         [](Connection& c) {
             return exec(c, "Exec Customer_Batch_CreateCards :Xml",
                         {{"Xml", std::string("<Root>") + kOper + "<VCB1><Ie VCB02=\"R1\" VCB03=\"" + md5Hex("R1") +
                                      "\" VCB04=\"VIP00015\" VCB05=\"enc\" VCB17=\"9999-12-31\" BCE01=\"5\" BCE03=\"刘洋\" "
                                      "CardSeq=\"15\"/><Ie VCB02=\"R2\" VCB04=\"VIP00016\" CardSeq=\"16\"/></VCB1></Root>"}});
         }},
        {"delete cards", nullptr,
         [](Connection& c) {
             return exec(c, "Exec Customer_Cards_Delete :Xml ",
                         {{"Xml", std::string("<Root>") + kOper +
                                      "<VCB1><Ie VCB01=\"104\"/><Ie VCB01=\"105\"/></VCB1></Root>"}});
         }},
    };
    return cases;
}

// Every row of every table, in a stable order.
std::string snapshot(Connection& c) {
    std::string out;
    const RowSet tables = c.select("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    for (const auto& t : tables.rows) {
        const std::string name = t[0].asString();
        const RowSet rows = c.select("SELECT * FROM \"" + name + "\"");
        std::vector<std::string> lines;
        for (const auto& r : rows.rows) {
            std::string line;
            for (const Value& v : r) line += (v.isNull() ? std::string("-") : v.asString()) + "|";
            lines.push_back(std::move(line));
        }
        std::sort(lines.begin(), lines.end());
        out += "[" + name + "]\n";
        for (const auto& l : lines) out += l + "\n";
    }
    return out;
}

std::string violations(Connection& c) {
    std::string out;
    for (const auto& v : checkDatabase(c)) out += v.line() + "\n";
    return out;
}

// The first line where two snapshots differ.
std::string firstDifference(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    const auto lineOf = [i](const std::string& s) {
        const std::size_t from = s.rfind('\n', i == 0 ? 0 : i - 1);
        const std::size_t start = from == std::string::npos ? 0 : from + 1;
        return s.substr(start, s.find('\n', start) - start);
    };
    return "before: " + lineOf(a) + "\nafter:  " + lineOf(b);
}

// The faults each call meets, one kind after the other, at every n. Writes fail
// alternately as an I/O error of that one write (odd n) and as a full disk that
// refuses every write from the n-th on (even n).
struct FaultKind {
    IoOp op;
    int code;         // the odd n's; the even n's when evenCode is set
    int evenCode;     // 0: the same as code
    bool evenSticky;  // the even n's fail every later operation too
    const char* name;
};
const FaultKind kFaults[] = {
    {IoOp::Write, SQLITE_IOERR, SQLITE_FULL, true, "write fails (I/O error / disk full)"},
    {IoOp::Sync, SQLITE_IOERR, 0, false, "sync fails"},
    {IoOp::Lock, SQLITE_BUSY, SQLITE_IOERR, false, "lock busy / lock fails"},
};

class RefdbIoFaults : public ::testing::TestWithParam<std::size_t> {
protected:
    static void SetUpTestSuite() { FaultyVfs::install(); }

    void SetUp() override {
        const ProcedureCase& pc = procedureCases()[GetParam()];
        // Memory-backed when the system has it: the calls sync often, and what
        // is counted is the sync asked for, not the disk's.
        const fs::path shm = "/dev/shm";
        std::string pattern =
            ((fs::is_directory(shm) ? shm : fs::temp_directory_path()) / "ks-io-faults-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        templatePath_ = (dir_ / "template.db").string();
        workPath_ = (dir_ / "work.db").string();
        createDatabase(templatePath_);
        {
            auto c = std::make_unique<Connection>(connectionStringFor(templatePath_));
            c->open();
            c->setServerClock(&clock_);
            seed(*c);
            if (pc.prepare) pc.prepare(*c);
            db::syncKeySequences(*c);
        }
        // The outcome of a call that meets no fault.
        auto c = openCopy();
        const std::string refusal = pc.call(*c);
        ASSERT_EQ(refusal, "") << pc.name;
        clean_ = snapshot(*c);
        ASSERT_EQ(violations(*c), "");
    }

    // The rows every case starts from: two patients, accounts 10 (in use, 200
    // paid with a deposit of 20 on card 100, 30 given, 15 points) and 12
    // (closed), consumption card 13 under account 10, card 104 in stock,
    // refund records.
    void seed(Connection& c) {
        c.exec("INSERT INTO VAA1 (VAA01, VAA05, ABW01, VAA10) VALUES (3, '赵六', '1', 40), (4, '钱七', '2', 30)");
        c.exec("INSERT INTO VBU1 (VBU01, VAA01, VBU03, VBU08, VBU09, VBU19, VBU21, VBU22) VALUES"
               " (10, 3, '202400000010', 1, 'OLD', 1, 1, '2030-12-31'),"
               " (12, 3, '202400000012', 1, NULL, 1, 2, NULL)");
        c.exec("INSERT INTO VBU1 (VBU01, VAA01, VBU03, VBU08, VBU21, VBU01A, VBU07) VALUES"
               " (13, 3, '202400000013', 1, 1, 10, 3)");
        c.exec("INSERT INTO VEB1 (VBU01, VEB09) VALUES (13, 500)");
        c.exec("INSERT INTO VCB1 (VCB01, VBU01, VCB02, VCB04, VCB12) VALUES (100, 10, 'ID100', 'K100', 2)");
        c.exec("INSERT INTO VCB1 (VCB01, VCB02, VCB04, VCB12) VALUES (104, 'ID104', 'K104', 1), (105, 'ID105', 'K105', 0)");
        c.exec("INSERT INTO FHN1 (FHN01, VAA01, FHN06, FHN07, FHN14) VALUES (1, 3, 'R001', 2, -50)");
        BillEntry b;
        b.account = 10;
        b.card = 100;
        b.basic = Currency::parse("200");
        b.gift = Currency::parse("30");
        b.points = Currency::parse("15");
        b.deposit = Currency::parse("20");
        postBill(c, b);
        BillEntry attach;
        attach.account = 13;
        attach.basic = Currency::parse("200");
        attach.gift = Currency::parse("50");
        postBill(c, attach);
    }

    // A connection to a fresh copy of the prepared database.
    std::unique_ptr<Connection> openCopy() {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(workPath_ + suffix);
        fs::copy_file(templatePath_, workPath_);
        if (fs::exists(templatePath_ + "-wal")) fs::copy_file(templatePath_ + "-wal", workPath_ + "-wal");
        auto c = std::make_unique<Connection>(connectionStringFor(workPath_));
        c->open();
        c->setServerClock(&clock_);
        return c;
    }

    // The files of the work database as they are now, copied as a crash would
    // leave them (the WAL index is rebuilt from the log), and opened.
    std::unique_ptr<Connection> openAfterCrash() {
        const std::string crashed = (dir_ / "crashed.db").string();
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(crashed + suffix);
        fs::copy_file(workPath_, crashed);
        if (fs::exists(workPath_ + "-wal")) fs::copy_file(workPath_ + "-wal", crashed + "-wal");
        auto c = std::make_unique<Connection>(connectionStringFor(crashed));
        c->open();
        return c;
    }

    void TearDown() override {
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }

    fs::path dir_;
    std::string templatePath_, workPath_;
    FixedClock clock_{DateTime::parse("2024-03-15 10:20:30")};
    std::string clean_;
};

TEST_P(RefdbIoFaults, EveryFailedStepLeavesNothingAndTheRetrySucceeds) {
    const ProcedureCase& pc = procedureCases()[GetParam()];
    for (const FaultKind& fault : kFaults) {
        int failures = 0, recoveredWhole = 0, n = 1;
        for (;; ++n) {
            SCOPED_TRACE(std::string(pc.name) + ", " + fault.name + ", n=" + std::to_string(n));
            ASSERT_LE(n, 300) << "the call never got through";
            auto c = openCopy();
            const std::string before = snapshot(*c);
            const bool even = n % 2 == 0 && fault.evenCode != 0;
            FaultyVfs::arm(fault.op, n, even ? fault.evenCode : fault.code, even && fault.evenSticky);
            const std::string refusal = pc.call(*c);
            const bool fired = FaultyVfs::fired();
            FaultyVfs::disarm();
            if (!fired) {
                // Past the last operation of the kind: the call is the clean one.
                ASSERT_EQ(refusal, "");
                EXPECT_EQ(snapshot(*c), clean_);
                break;
            }
            if (refusal.empty()) {
                // SQLite got past the fault itself (a lock tried again): the
                // booking stands once.
                const std::string after = snapshot(*c);
                EXPECT_EQ(after, clean_) << firstDifference(clean_, after);
                EXPECT_EQ(violations(*c), "");
                continue;
            }
            ++failures;
            const std::string after = snapshot(*c);
            ASSERT_EQ(after, before) << refusal << "\n" << firstDifference(before, after);
            ASSERT_EQ(violations(*c), "") << refusal;
            {
                // The process ending here instead: a restart recovers the call
                // whole or not at all. (A failed sync leaves it open which: the
                // log may hold the whole transaction. A retry under the same
                // request key then books nothing more.)
                auto restarted = openAfterCrash();
                const std::string recovered = snapshot(*restarted);
                if (recovered != before) {
                    ++recoveredWhole;
                    EXPECT_TRUE(recovered == clean_) << refusal << "\n" << firstDifference(clean_, recovered);
                    EXPECT_EQ(fault.op, IoOp::Sync) << "only a failed sync may leave a whole transaction behind";
                    // The caller saw an error and sends the call again: a keyed
                    // call books nothing more; one without a key is refused or
                    // changes nothing more on its own.
                    pc.call(*restarted);
                    const std::string retried = snapshot(*restarted);
                    EXPECT_TRUE(retried == clean_) << "booked again after a restart\n" << firstDifference(clean_, retried);
                    EXPECT_EQ(violations(*restarted), "");
                }
                EXPECT_EQ(violations(*restarted), "");
            }
            ASSERT_EQ(pc.call(*c), "") << "after: " << refusal;
            const std::string retried = snapshot(*c);
            ASSERT_EQ(retried, clean_) << firstDifference(clean_, retried);
        }
        RecordProperty(std::string(fault.name), std::to_string(failures) + " failures in " + std::to_string(n - 1) + ", " +
                           std::to_string(recoveredWhole) + " whole after a restart");
        EXPECT_GT(n, 1) << fault.name << ": the call never reached the operation";
    }
}

INSTANTIATE_TEST_SUITE_P(Procedures, RefdbIoFaults, ::testing::Range<std::size_t>(0, procedureCases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string name = procedureCases()[info.param].name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

}  // namespace
}  // namespace ks::refdb
