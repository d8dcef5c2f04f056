/*
 * Builds the fixed demo database and the table of cases for every numbered read script. Callers
 * create the database with scriptCasesDatabase(), run addScriptCasesHostRows on a connection that
 * has the host schema, and then call findScriptSamples on that connection. scriptCases turns the
 * samples it found into arguments for each script. The samples are chosen by fixed ordering over
 * seeded demo data, so every run gets the same keys. Each case also lists the columns the script
 * must return and says whether rows are expected.
 */
#pragma once
// The numbered scripts the module reads with, as cases on the demo database:
// each script's arguments (keys picked from the demo data), the columns it
// must return, and whether the demo data has rows for it. The reference
// database tests run them on a connection of their own; the core data module
// tests run them through the module on a started host.
#include <cstdint>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "base/sql_text.h"
#include "base/value.h"
#include "db/connection.h"
#include "db/row_set.h"
#include "refdb/database.h"

namespace ks::refdb::test {

// The day the demo data of the cases ends on.
inline DateTime scriptCasesToday() { return DateTime::fromDate(2024, 3, 15); }

// The fixed seed, patient count and end day make the demo rows, and so the sample keys picked from
// them, the same on every run and on both engines.
inline CreateOptions scriptCasesDatabase() {
    CreateOptions options;
    options.demoPatients = 400;
    options.demo.seed = 7;
    options.demo.today = scriptCasesToday();
    return options;
}

// Rows of the host's own tables that scripts 87, 505 and 10189 read (the host
// schema must be in place).
inline void addScriptCasesHostRows(Connection& c) {
    // Parameter 16 has a site value (UserId 0, value 6) and a value for user 1 (value 8).
    // Parameter 17 has only the site value, so script 87 for user 1 returns 16.1=8 and falls back
    // to 17.1=1. The SystemNo 100 row is what case 10189 reads.
    c.exec("INSERT INTO KsParameter (SystemNo, ProgramNo, ParamNo, UserId, Name, Value) VALUES"
           " (1, 116001, 16, 0, '密码长度', '6'), (1, 116001, 16, 1, '密码长度', '8'),"
           " (1, 116001, 17, 0, '必须输入密码', '1'), (100, 116001, 101, 1, 'col_VAA05', '1;1;1')");
    // This is the single row that case 505 finds with the arguments 'WS01' and 'RegistrationView'.
    c.exec("INSERT INTO KSWorkstationView (HostName, ViewName, AppMode) VALUES ('WS01', 'RegistrationView', 256)");
}

// Sample keys of the demo data that the cases pass as arguments.
struct ScriptSamples {
    // These stay 0 until findScriptSamples fills them.
    std::int64_t account = 0, accountWithDeposit = 0, depositCard = 0, mainAccount = 0, secondary = 0;
    std::int64_t introduced = 0, memberBatch = 0, storedBatch = 0, patientPending = 0, patientTerminal = 0;
    std::int64_t patientOnline = 0, discountCard = 0;
    std::string identity, accountNo, cardNo, cardId, mobile, name, pinyin;
};

inline ScriptSamples findScriptSamples(Connection& c) {
    ScriptSamples s;
    // Each lookup reads the first column of the first row as an integer, so every query below is
    // written to return exactly one value.
    auto one = [&](const std::string& sql) { return c.scalar(sql).asInt(); };
    // This picks the lowest active account (VBU21 = 1) that has a patient and at least one bill
    // and one consumption row. Cases 6446 and 6460 expect rows for it.
    s.account = one("SELECT a.VBU01 FROM VBU1 a WHERE a.VBU21 = 1 AND EXISTS (SELECT 1 FROM VBL1 b WHERE b.VBU01 = a.VBU01)"
                    " AND EXISTS (SELECT 1 FROM VCA1 v WHERE v.VBU01 = a.VBU01) AND a.VAA01 IS NOT NULL ORDER BY a.VBU01 LIMIT 1");
    s.accountWithDeposit = one("SELECT VBU01 FROM VBU1 WHERE VBU16 > 0 AND VBU21 = 1 ORDER BY VBU01 LIMIT 1");
    // This depends on accountWithDeposit, so it has to run after the line above.
    s.depositCard = one("SELECT VCB01 FROM VBL1 WHERE VBL13C > 0 AND VBU01 = " + std::to_string(s.accountWithDeposit));
    s.secondary = one("SELECT VBU01 FROM VBU1 WHERE VBU01A <> 0 ORDER BY VBU01 LIMIT 1");
    // The main account is the VBU01A of the chosen secondary account, so this lookup follows the
    // secondary one.
    s.mainAccount = one("SELECT VBU01A FROM VBU1 WHERE VBU01 = " + std::to_string(s.secondary));
    s.introduced = one("SELECT VBU01B FROM VBU1 WHERE VBU01B <> 0 ORDER BY VBU01 LIMIT 1");
    // FAH01 <> 0 leaves out the zero batch key. The named stock-in query expects every batch it
    // lists to be non-zero.
    s.memberBatch = one("SELECT MIN(FAH01) FROM FAH1 WHERE FAH05 = 1 AND FAH01 <> 0");
    s.storedBatch = one("SELECT MIN(FAH01) FROM FAH1 WHERE FAH05 = 2");
    s.patientPending = one("SELECT VAA01 FROM VAI1 WHERE VAI22 = 0 ORDER BY VAA01 LIMIT 1");
    // Ordering by FAF01 takes the patient of the earliest terminal row that has a patient.
    s.patientTerminal = one("SELECT VAA01 FROM FAF1 WHERE VAA01 IS NOT NULL ORDER BY FAF01 LIMIT 1");
    s.patientOnline = one("SELECT VAA01 FROM VBL1 WHERE VBL15 = '09' AND VBL11 IS NOT NULL AND VAA01 IS NOT NULL"
                          " ORDER BY VBL01 LIMIT 1");
    s.discountCard = one("SELECT MIN(VDN01) FROM VDN1");
    // The text keys all come from the member-list view row of the chosen account. at(0, ...)
    // relies on the account query having found a row.
    RowSet acc = c.select("SELECT * FROM vMemberList WHERE VBU01 = ?", {s.account});
    s.identity = acc.at(0, "VAA15").asString();
    s.accountNo = acc.at(0, "VBU03").asString();
    s.cardNo = acc.at(0, "VCB04").asString();
    // The card ID is not in the view row, so it is read from VCB1 through the row's VCB01.
    s.cardId = c.scalar("SELECT VCB02 FROM VCB1 WHERE VCB01 = ?", {acc.at(0, "VCB01")}).asString();
    s.mobile = acc.at(0, "VAA35").asString();
    s.name = acc.at(0, "VAA05").asString();
    s.pinyin = acc.at(0, "ABBRP").asString();
    return s;
}

// These are the columns of the member list (6445) and the quick search (6466). Script 6447 returns
// them plus VBU09 and Search.
inline const std::vector<std::string> kMemberColumns = {
    "VBU01", "VBU03", "VCB01", "VCB04", "VBU07", "VBU08", "VBU11", "VBU12", "VBU13", "VBU14", "VBU15", "VBU16",
    "VBU17", "VBU19", "VBU21", "VBU22", "VBU23", "VBU27", "VBU28", "VBU30", "VBU01A", "VBU01B", "VBU01BEx",
    "BCE01A", "BCE03A", "BCE03B", "BEP06B", "BAQ01A", "BAQ03A", "IAA01", "IAK05", "VAA01", "VAA02", "VAA03",
    "VAA04", "VAA05", "ABW01", "VAA10", "AAU01", "AAU02", "VAA12", "ACK01", "VAA14", "VAA15", "VAA16", "BDP02",
    "ABC02", "ABQ02", "BDX02", "VAA33", "VAA34", "VAA35", "VAA40", "VAA41", "VAA44", "VAA47", "Expand1",
    "Expand2", "Expand3", "Expand4", "Expand5", "Expand6", "Expand7", "Expand8", "Expand9", "Expand10"};

// These are the patient columns that script 6468 must return. The pick-list tests check the same
// set.
inline const std::vector<std::string> kPatientColumns = {
    "VAA01", "VAA05", "ABW01", "VAA10", "AAU01", "VAA12", "ACK01", "VAA14", "VAA15", "VAA16", "BDP02",
    "ABC02", "ABQ02", "BDX02", "VAA33", "VAA34", "VAA35", "VAA40", "VAA41", "VAA44", "VAA47"};

// The base list is taken by value, so shared lists such as kMemberColumns stay unchanged. For
// example, plus(cards, {"VCB21", "BCE03A"}) gives the 9 card columns followed by 2 more.
inline std::vector<std::string> plus(std::vector<std::string> a, std::initializer_list<const char*> more) {
    for (const char* m : more) a.emplace_back(m);
    return a;
}

// Every numbered script the module reads with.
inline const std::vector<int> kModuleScriptNumbers = {
    86,   87,   505,  1485, 2251, 4203, 6473, 6503, 6445, 6466, 6446, 6447, 6448, 6450, 6459,
    6460, 6462, 6463, 6464, 6468, 6469, 6470, 6472, 6476, 6477, 6479, 6481, 6483, 6484, 6485,
    6486, 6487, 6488, 6489, 6493, 6497, 6498, 6499, 6504, 6505, 6506, 6507, 10189};

// Numbered scripts the module writes with: run as statements with the documents
// the screens build, never loaded (6449 the account editor's save, its cases in
// account_save_test.cpp; 6461 the member info editor's save; its
// cases are in account_procedures_test.cpp).
inline const std::vector<int> kModuleWritingScriptNumbers = {6449, 6461};

// This is one run of one script. Its arguments are formatted into the script text printf-style,
// with no parameter binding.
struct ScriptCase {
    int no;
    std::vector<Value> args;
    std::vector<std::string> columns;
    // When this is false, the case only checks that the columns exist. It does not check the row
    // count.
    bool rows;                // the demo data has rows for these arguments
    // This text is added after formatting, so it is never treated as a format argument. For
    // example, 6445 gets kMemberListFilter.
    std::string where = {};   // the text a screen appends to the formatted script
};

// The member screen's default filter over the whole demo period.
inline const std::string kMemberListFilter = "\r\nWHERE VBU23 BETWEEN '2021-03-15' AND '2024-03-16'";

// Text arguments go through quoteSql before formatting, and numbers are formatted as they are. For
// example, case 6466 receives the quoted account number, while 6446 receives the bare key. Case
// 6450 passes quoteSql("") and expects no rows.
inline std::vector<ScriptCase> scriptCases(const ScriptSamples& s) {
    // These are the bill columns that case 6446 expects for the chosen account.
    const std::vector<std::string> bills = {"VBL01", "VBL02", "VBL03", "VBL05", "VBL13", "VBL12", "VBL14", "VBL19",
                                            "BCE02", "BCE03", "VAA01"};
    // These consumption columns are shared by 6460 (the chosen account, with rows) and 6486 (the
    // secondary account, with rows not required).
    const std::vector<std::string> consumption = {"VCA01", "VAI01", "VCA07", "VCA09", "VCA10", "VCA20", "VBU17",
                                                  "VBU14", "VBU15", "BCE03", "VCA18", "VCA19"};
    const std::vector<std::string> cards = {"VCB01", "VCB02", "VCB03", "VCB04", "BCE03", "VCB12", "VCB15", "VCB16",
                                            "VCB17"};
    // Scripts 4203, 6473 and 6503 each take the quoted code '05' and must return these same
    // pay-method columns.
    const std::vector<std::string> payMethods = {"BBP01", "BBP02", "AAO01", "BBP09", "ISDEF"};
    // Scripts that take the fixed argument 1 (6488, 6489, 6497, 6499) or no arguments read lookup
    // tables of the demo data, not the sampled keys.
    return {
        {86, {quoteSql("ZD.RbateCard")}, {"ID"}, true},
        {87, {1, 1, 116001, 0}, {"Line"}, true},
        {505, {quoteSql("WS01"), quoteSql("RegistrationView")}, {"AppMode"}, true},
        {1485, {quoteSql("会员充值")}, {"id", "Name", "xDefault"}, true},
        {2251, {}, {"IAA01", "IAA03", "ROWNR"}, true},
        {4203, {quoteSql("05")}, payMethods, true},
        {6473, {quoteSql("05")}, payMethods, true},
        {6503, {quoteSql("05")}, payMethods, true},
        {6445, {50}, kMemberColumns, true, kMemberListFilter},
        {6466, {quoteSql(s.accountNo)}, kMemberColumns, true},
        {6446, {s.account}, bills, true},
        {6447, {s.account, 1}, plus(kMemberColumns, {"VBU09", "Search"}), true},
        {6448, {s.account, 0}, plus(cards, {"VCB21", "BCE03A"}), true},
        {6450, {quoteSql(""), 0}, {"VCB04", "VAA05", "VBU14"}, false},
        {6459, {s.memberBatch}, cards, true},
        {6460, {s.account}, consumption, true},
        {6462, {}, {"SAA01", "SAA04", "ABC02"}, true},
        {6463, {}, {"SAK03", "BCE01", "BCE03", "SAK06", "SAK08"}, false},
        {6464, {s.introduced}, {"Types", "VBU03", "Level", "VAA05", "VAA35", "VAA33"}, true},
        {6468, {s.patientPending, 0}, kPatientColumns, true},
        {6469, {s.patientPending, 2}, {"笔数", "金额", "余额", "差额"}, true},
        {6470, {s.patientTerminal}, {"FAF01"}, true},
        {6472, {quoteSql(s.identity)}, {"VAA01", "VAA05"}, true},
        {6476, {s.discountCard}, {"VDN01", "VAA01", "VAA05", "SAA04", "ABC02", "VDN05", "VDN06"}, true},
        {6477, {}, {"FieldName", "Des", "Selected", "MustInput", "CanEdit", "ImeName", "RowNo"}, true},
        {6479, {s.mainAccount},
         {"VBU01", "VCB04", "VBU14", "VBU15", "VAA05", "ABW02", "VAA10", "VAA35", "BCE03A", "VEB09", "VBU12", "VBU07"},
         true},
        {6481, {s.secondary}, {"VBL01"}, true},
        {6483, {s.accountWithDeposit}, {"selected", "VCB04", "VBL13"}, true},
        {6484, {s.accountWithDeposit, s.depositCard}, {"selected", "VCB04", "VBL13"}, true},
        {6485, {s.secondary}, {"VAA05", "VCB04", "VBU14", "VBU15", "VEB09", "VBU12", "VBU13"}, true},
        {6486, {s.secondary}, consumption, false},
        {6487, {}, {"SAE02", "SAE03", "SAE07"}, true},
        {6488, {1}, {"SAE02", "SAE03", "SAE06", "SAE07", "ABBRP", "ABBRW"}, true},
        {6489, {1}, {"BBY01", "BBY05", "SAF05", "SAF04", "AMoney"}, true},
        {6493, {}, {"SAD01", "SAA04", "SAB04", "SAC04", "SAD05", "SAD06", "SAD07"}, true},
        {6497, {1},
         {"SAD01", "SAA01", "SAA04", "SAB01", "SAB04", "SAC01", "SAC04", "SAC07", "SAC08", "SAD05", "SAD06", "SAD07"},
         true},
        {6498, {}, {"SAM01", "SAA04", "NSAM03", "NACF01", "BCH02", "BBY05", "SAM07", "SAM08"}, true},
        {6499, {1}, {"SAM01", "SAA01", "SAA04", "SAM03", "ACF01", "BCH01", "BCH02", "BBY01", "BBY05", "SAM07", "SAM08"},
         true},
        {6504, {s.storedBatch}, plus(cards, {"VBU14", "VBU15", "VBU01"}), true},
        {6505, {s.patientOnline, quoteSql("09")},
         {"VBL01", "VBL11", "VBL13", "OVBL13", "RefundMoney", "Status", "VBU01", "VBU14", "VBU15", "VBU07"}, true},
        {6506, {}, {"SAD01"}, false},
        {6507, {s.secondary}, {"RefundMoney"}, true},
        {10189, {1, 100, 116001, 100, 300}, {"ParamNo", "Name", "Value"}, true},
    };
}

}  // namespace ks::refdb::test
