// The card stock's procedures, called with the texts the screens send, on both
// engines: stock-in numbering, prefixes and lengths, pre-charges through the
// ledger, package items, the written-card record with its failed-write mark,
// batch creation and deleting unissued cards. Every refusal leaves the
// database as it was and the ledger check stays clean.
#include <gtest/gtest.h>

#include <map>

#include "base/format.h"
#include "base/sql_text.h"
#include "refdb/card_digest.h"
#include "refdb/check.h"
#include "refdb/sql_files.h"
#include "refdb_test_util.h"

namespace ks::refdb {
namespace {

using test::EngineDb;
using Attrs = std::map<std::string, std::string>;

// Escapes each value for a double-quoted attribute. Newline and tab become character references
// because an XML parser turns literal whitespace in an attribute into a space, and the
// control-character refusals for "N\t1" and "A\nB" rely on those characters arriving intact.
// Single quotes and '>' pass through unchanged.
std::string xmlEscape(const std::string& s) {
    std::string out;
    for (char ch : s) {
        if (ch == '"') out += "&quot;";
        else if (ch == '&') out += "&amp;";
        else if (ch == '<') out += "&lt;";
        else if (ch == '\n') out += "&#10;";
        else if (ch == '\t') out += "&#9;";
        else out += ch;
    }
    return out;
}

// Builds one self-closing Ie element. std::map iterates its keys in sorted order, so the
// attributes always come out alphabetically; for example {{"VCB02","R1"}} gives <Ie VCB02="R1"/>.
std::string row(const Attrs& a) {
    std::string out = "<Ie";
    for (const auto& [k, v] : a) out += " " + k + "=\"" + xmlEscape(v) + "\"";
    return out + "/>";
}

// The operator element that opens every document sent. The batch test shows its EmpName reaching
// BCE03A even for cards that carry no BCE03 of their own.
constexpr const char* kOper = "<OperInfo EmpId=\"5\" EmpNo=\"1004\" EmpName=\"刘洋\"/>";

// A stock-in row as the dialog builds it, with changes.
std::string stockIn(Attrs changes, const std::vector<Attrs>& cards = {}, const std::vector<Attrs>& items = {}) {
    // The defaults describe a range stock-in of three cards, 15 to 17, with prefix "VIP" and
    // length 8. That leaves five digits for the number, which gives VIP00015 to VIP00017.
    Attrs a = {{"AAK01", "5"},       {"FAH06", "会员卡入库明细"}, {"VBU07", "1"},  {"FAH07", "VIP"},
               {"VCB17", "9999-12-31 00:00:00"}, {"VCB05", "enc"}, {"FAH08", "15"}, {"FAH09", "17"},
               {"FAH12", "3"},       {"FAH15", "2024-03-15 10:20:30"}, {"BCE01A", "5"}, {"BCE03A", "刘洋"},
               {"FAH22", "8"},       {"ID_Format", "1"}};
    // A change replaces the default. An empty value is still sent as an empty attribute, not
    // dropped, which is how the refusal cases test blank fields.
    for (const auto& [k, v] : changes) a[k] = v;
    std::string xml = "<Root>" + std::string(kOper) + "<FAH1>" + row(a) + "</FAH1>";
    // The card and item sections appear only when rows are given, so a typed stock-in with no
    // cards sends no VCB1 element at all.
    if (!cards.empty()) {
        xml += "<VCB1>";
        for (const Attrs& c : cards) xml += row(c);
        xml += "</VCB1>";
    }
    if (!items.empty()) {
        xml += "<BBY1>";
        for (const Attrs& i : items) xml += row(i);
        xml += "</BBY1>";
    }
    return xml + "</Root>";
}

// Each test runs once per engine, on a freshly created database.
class RefdbCardProcedures : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        // An engine that cannot be reached skips the test; conn_ then stays null, and TearDown
        // checks nothing.
        if (!db_.ok()) GTEST_SKIP() << db_.reason();
        createDatabase(db_.target());
        conn_ = db_.open();
        // The server clock is fixed so that timestamps written by the procedures, such as VBU23
        // and VCB15, can be compared exactly.
        clock_.set(DateTime::parse("2024-03-15 10:20:30"));
        conn_->setServerClock(&clock_);
    }
    void TearDown() override {
        if (conn_) {
            // Every test, refusals included, must leave checkDatabase with nothing to report.
            EXPECT_EQ(violations(), "");
        }
    }

    // Runs a command as the core data module does; the refusal text, "" when
    // it went through.
    std::string exec(const std::string& sql, Parameters* params = nullptr) {
        // Only DbError is turned into its message; any other exception escapes and fails the test.
        try {
            conn_->execute(sql, params, false);
            return "";
        } catch (const DbError& e) {
            return e.what();
        }
    }
    // Runs script 6452 for the current engine with the XML text and the State parameter. The tests
    // use 0 for a range, 1 for typed cards and 2 for typed cards taken in as already written.
    std::string create(const std::string& xml, int state = 0) {
        Parameters p;
        p.add("VER").setValue(Value("2.8.0.1"));
        p.add("XML").setValue(Value(xml));
        p.add("State").setValue(Value(state));
        return exec(std::string(scriptText(6452, GetParam())), &p);
    }
    // Script 6451 gets its values by formatting, not as parameters. The XML is therefore passed
    // through quoteSql first, and written is the write result, 1 or 0 (7 in the invalid-state
    // case).
    std::string build(const Attrs& card, int written) {
        const std::string xml = "<Root>" + std::string(kOper) + "<VCB>" + row(card) + "</VCB></Root>";
        return exec(format(scriptText(6451, GetParam()), {Value(quoteSql(xml)), Value(written)}));
    }
    std::string withXml(const char* sql, const std::string& xml) {
        Parameters p;
        p.add("Xml").setValue(Value(xml));
        return exec(sql, &p);
    }
    // Sends the cards as VCB1 rows under the operator element. An empty list still sends a
    // well-formed document with an empty VCB1.
    std::string batch(const std::vector<Attrs>& cards) {
        std::string xml = "<Root>" + std::string(kOper) + "<VCB1>";
        for (const Attrs& c : cards) xml += row(c);
        return withXml("Exec Customer_Batch_CreateCards :Xml", xml + "</VCB1></Root>");
    }
    // Each key becomes a row holding only VCB01.
    std::string remove(const std::vector<long long>& keys) {
        std::string xml = "<Root>" + std::string(kOper) + "<VCB1>";
        for (long long k : keys) xml += row({{"VCB01", std::to_string(k)}});
        return withXml("Exec Customer_Cards_Delete :Xml ", xml + "</VCB1></Root>");
    }

    // Renders a result as text: rows are joined by " | ", fields by ",", and NULL is shown as "-".
    // For example, two rows of one column give "a | b".
    std::string list(const std::string& sql) {
        std::string out;
        const RowSet r = conn_->select(sql);
        for (std::size_t i = 0; i < r.size(); ++i) {
            if (i) out += " | ";
            for (std::size_t j = 0; j < r.fields.size(); ++j)
                out += (j ? "," : "") + (r.rows[i][j].isNull() ? std::string("-") : r.rows[i][j].asString());
        }
        return out;
    }
    // Reads the first column of the first row as an integer. The delete test also uses it to fetch
    // a single VCB01 key.
    long long count(const std::string& sql) { return conn_->scalar(sql).asInt(); }
    // The total row count of the five tables the procedures write to. The refusal tests compare it
    // before and after each call to show that no row was added or removed.
    long long written() { return count("SELECT COUNT(*) FROM VCB1") + count("SELECT COUNT(*) FROM FAH1") +
                                 count("SELECT COUNT(*) FROM VBU1") + count("SELECT COUNT(*) FROM VBL1") +
                                 count("SELECT COUNT(*) FROM FAI1"); }
    std::string violations() {
        std::string out;
        // One line per violation, so an empty string means the check passed.
        for (const auto& v : checkDatabase(*conn_)) out += v.line() + "\n";
        return out;
    }

    // Built from GetParam when the fixture is constructed, before SetUp runs.
    EngineDb db_{GetParam()};
    FixedClock clock_;
    std::unique_ptr<Connection> conn_;
};

TEST_P(RefdbCardProcedures, RangeStockInNumbersTheCardsFromThePrefixAndLength) {
    // A first range stock-in with the defaults. FAH01 <> 0 leaves out the key-0 stock-in that
    // batch-created cards point to.
    ASSERT_EQ(create(stockIn({})), "");
    EXPECT_EQ(list("SELECT FAH02, FAH05, FAH07, FAH08, FAH09, FAH12, FAH14, FAH22, BCE03A FROM FAH1 WHERE FAH01 <> 0"),
              "RK0000000001,1,VIP,15,17,3,3,8,刘洋");
    // With ID_Format 1 the card ID VCB02 equals the number VCB04, new cards have VCB12 0, and
    // VBU01 stays NULL because a VBU07 of 1 opens no account.
    EXPECT_EQ(list("SELECT VCB02, VCB04, VCB12, VCB05, CardSeq, VBU01 FROM VCB1 ORDER BY VCB01"),
              "VIP00015,VIP00015,0,enc,15,- | VIP00016,VIP00016,0,enc,16,- | VIP00017,VIP00017,0,enc,17,-");
    // VCB03 is md5Hex of the card ID, not a value taken from the text.
    EXPECT_EQ(conn_->scalar("SELECT VCB03 FROM VCB1 WHERE VCB02 = 'VIP00016'").asString(), md5Hex("VIP00016"));
    EXPECT_EQ(conn_->scalar("SELECT VCB17 FROM VCB1 WHERE VCB02 = 'VIP00016'").asString().substr(0, 10),
              "9999-12-31");

    // Card IDs of their own rule, and plain numbers without any rule.
    ASSERT_EQ(create(stockIn({{"FAH07", "A"}, {"FAH22", ""}, {"FAH08", "9"}, {"FAH09", "10"}, {"FAH12", "2"},
                              {"ID_Format", "0"}, {"ID_CHAR", "ID"}, {"ID_LEN", "6"}})),
              "");
    // Another call follows with no prefix and no length, so card 700 is numbered as plain "700".
    ASSERT_EQ(create(stockIn({{"FAH07", ""}, {"FAH22", ""}, {"FAH08", "700"}, {"FAH09", "700"}, {"FAH12", "1"},
                              {"ID_Format", "0"}})),
              "");
    // The earlier stock-in, with ID_Format 0, numbers the IDs by ID_CHAR and ID_LEN: "ID" plus
    // four digits gives ID0009 and ID0010. Its empty FAH22 leaves the numbers unpadded, giving A9
    // and A10.
    EXPECT_EQ(list("SELECT VCB02, VCB04 FROM VCB1 WHERE FAH01 > 1 ORDER BY VCB01"),
              "ID0009,A9 | ID0010,A10 | 700,700");
}

TEST_P(RefdbCardProcedures, TypedCardsAreTakenInAsTheyAreAndStateTwoAsWritten) {
    // State 1 ignores the emptied range fields. The card without VCB04 (E2) gets its ID as its
    // number.
    ASSERT_EQ(create(stockIn({{"FAH08", ""}, {"FAH09", ""}, {"FAH12", ""}},
                             {{{"VCB02", "E1"}, {"VCB04", "E1"}}, {{"VCB02", "E2"}}}),
                     1),
              "");
    // State 2 keeps the default range fields, yet only the typed card W1 is taken in.
    ASSERT_EQ(create(stockIn({}, {{{"VCB02", "W1"}}}), 2), "");
    EXPECT_EQ(list("SELECT FAH01, VCB02, VCB04, VCB12 FROM VCB1 ORDER BY VCB01"), "1,E1,E1,0 | 1,E2,E2,0 | 2,W1,W1,1");
    // For typed cards, FAH08 and FAH09 record the first and last ID and FAH12 records their count.
    EXPECT_EQ(list("SELECT FAH08, FAH09, FAH12 FROM FAH1 WHERE FAH01 = 1"), "E1,E2,2");
}

TEST_P(RefdbCardProcedures, StoredValueCardsGetAccountsAndPreChargesThroughTheLedger) {
    // VBU07 2 opens one account per card. The amounts FAH13 and VBU15 appear on each account
    // twice, as VBU14/VBU12 and VBU15/VBU13.
    ASSERT_EQ(create(stockIn({{"VBU07", "2"}, {"FAH13", "100.5"}, {"VBU15", "20"}, {"FAH08", "1"}, {"FAH09", "2"},
                              {"FAH12", "2"}})),
              "");
    EXPECT_EQ(list("SELECT c.VCB04, a.VAA01, a.VBU07, a.VBU14, a.VBU15, a.VBU12, a.VBU13, a.VBU21 FROM VCB1 c"
                   " JOIN VBU1 a ON a.VBU01 = c.VBU01 ORDER BY c.VCB01"),
              "VIP00001,-,2,100.5,20,100.5,20,0 | VIP00002,-,2,100.5,20,100.5,20,0");
    // One ledger row per card, carrying both amounts, with LedgerNo 1.
    EXPECT_EQ(count("SELECT COUNT(*) FROM VBL1 WHERE VBL13 = 100.5 AND VBL13A = 20 AND LedgerNo = 1"), 2);
    EXPECT_EQ(list("SELECT FAH13, FAH13A FROM FAH1 WHERE FAH01 = 1"), "100.5,20");
    // A stored-value card without an amount still has its (empty) account.
    ASSERT_EQ(create(stockIn({{"VBU07", "2"}, {"FAH08", "3"}, {"FAH09", "3"}, {"FAH12", "1"}})), "");
    EXPECT_EQ(count("SELECT COUNT(*) FROM VBU1"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VBL1"), 2);
}

// Accounts and cards go to the database in batches of a few hundred rows:
// over several batches, the last one partly filled, every card keeps its own
// account, both in the order of the card numbers.
TEST_P(RefdbCardProcedures, ManyStoredValueCardsKeepTheirOwnAccountsInNumberOrder) {
    // 1203 cards span several batches, with a part-filled last one.
    constexpr int kCards = 1203;
    ASSERT_EQ(create(stockIn({{"VBU07", "2"}, {"FAH13", "5"}, {"FAH08", "1"}, {"FAH09", std::to_string(kCards)},
                              {"FAH12", std::to_string(kCards)}})),
              "");
    const RowSet r = conn_->select(
        "SELECT c.CardSeq, c.VCB04, c.VBU01, a.VBU03, a.VBU14, a.VBU23, c.VCB15 FROM VCB1 c"
        " LEFT JOIN VBU1 a ON a.VBU01 = c.VBU01 ORDER BY c.VCB01");
    ASSERT_EQ(r.size(), static_cast<std::size_t>(kCards));
    long long lastAccount = 0;
    for (std::size_t i = 0; i < r.size(); ++i) {
        const std::vector<Value>& row = r.rows[i];
        const std::string seq = std::to_string(i + 1);
        ASSERT_EQ(row[0].asInt(), static_cast<long long>(i + 1)) << "card " << i;
        // The number has five digits after "VIP"; for example, i = 41 gives seq "42" and
        // "VIP00042".
        ASSERT_EQ(row[1].asString(), "VIP" + std::string(5 - seq.size(), '0') + seq);
        ASSERT_FALSE(row[3].isNull()) << "card " << seq << " without its account";
        // Account keys rise strictly in card order, so no two cards share an account and none are
        // swapped.
        ASSERT_GT(row[2].asInt(), lastAccount) << "card " << seq;
        lastAccount = row[2].asInt();
        const std::string key = row[2].asString();
        // VBU03 is "CZ" followed by the account key padded to ten digits; for example, key 57
        // gives CZ0000000057.
        ASSERT_EQ(row[3].asString(), "CZ" + std::string(10 - key.size(), '0') + key);
        ASSERT_EQ(row[4].asString(), "5") << "card " << seq;
        // Only the first 19 characters are compared, so fractional seconds from either engine do
        // not matter.
        ASSERT_EQ(row[5].asString().substr(0, 19), "2024-03-15 10:20:30");
        ASSERT_EQ(row[6].asString().substr(0, 19), "2024-03-15 10:20:30");
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM VBU1"), kCards);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VBL1 WHERE VBL13 = 5 AND LedgerNo = 1"), kCards);
}

TEST_P(RefdbCardProcedures, ConsumptionCardsKeepTheirPackagePricedFromTheChargeItems) {
    // The first item sends AMoney 3, but the stored price is 50 and the total 3 × 50 = 150, so the
    // price comes from charge item 2 in the database. The second item's empty Quantity becomes 1.
    // The item with an empty BBY01 adds no row.
    ASSERT_EQ(create(stockIn({{"VBU07", "3"}, {"FAH08", "1"}, {"FAH09", "1"}, {"FAH12", "1"}}, {},
                             {{{"BBY01", "2"}, {"BBY05", "专家挂号费"}, {"BBY25", "1"}, {"Quantity", "3"},
                               {"AMoney", "3"}},
                              {{"BBY01", "4"}, {"Quantity", ""}},
                              {{"BBY01", ""}}})),
              "");
    EXPECT_EQ(list("SELECT BBY01, FAI04, FAI05, FAI06 FROM FAI1 ORDER BY FAI01"), "2,3,50,150 | 4,1,25,25");
    EXPECT_EQ(list("SELECT a.VBU07 FROM VCB1 c JOIN VBU1 a ON a.VBU01 = c.VBU01"), "3");
}

// Every refusal of a stock-in: its message, and nothing written.
TEST_P(RefdbCardProcedures, BadStockInsAreRefusedBeforeAnythingIsWritten) {
    // Cards 100 to 104 go into stock first, so the overlap cases below have something to clash
    // with.
    ASSERT_EQ(create(stockIn({{"FAH08", "100"}, {"FAH09", "104"}, {"FAH12", "5"}})), "");
    const long long before = written();
    // state, cards and items default to a range stock-in with neither section.
    struct Case {
        const char* what;
        Attrs changes;
        std::string refusal;
        int state = 0;
        std::vector<Attrs> cards = {};
        std::vector<Attrs> items = {};
    };
    const std::vector<Case> cases = {
        {"no card type", {{"VBU07", ""}}, "请选择建卡类型."},
        {"unknown card type", {{"VBU07", "7"}}, "请选择建卡类型."},
        {"no valid-until date", {{"VCB17", ""}}, "请选择有效期."},
        {"start above end", {{"FAH08", "10"}, {"FAH09", "9"}}, "起始号码不能大于终止号码。"},
        {"no start", {{"FAH08", ""}}, "起始段不能为空。"},
        {"start not a number", {{"FAH08", "1a"}}, "起始段[1a]必须是不带符号的整数。"},
        {"negative end", {{"FAH09", "-3"}}, "终止段[-3]必须是不带符号的整数。"},
        {"quantity that does not match", {{"FAH12", "4"}}, "数量[4]与起始段、终止段不符。"},
        {"length too short for the end", {{"FAH07", "VIP"}, {"FAH22", "4"}, {"FAH08", "9"}, {"FAH09", "10"},
                                          {"FAH12", "2"}},
         "卡号长度不足以容纳号码10。"},
        {"length not above the prefix", {{"FAH22", "3"}}, "卡号长度必须大于前缀长度。"},
        {"number wider than a card number", {{"FAH22", "21"}}, "卡号不能超过20位。"},
        {"ID length too short", {{"ID_Format", "0"}, {"ID_CHAR", "X"}, {"ID_LEN", "2"}}, "卡ID长度不足以容纳号码501。"},
        {"prefix with a space", {{"FAH07", "V P"}}, "卡号前缀[V P]不能含有空格、引号或控制字符。"},
        {"prefix with a quote", {{"FAH07", "V'"}}, "卡号前缀[V']不能含有空格、引号或控制字符。"},
        {"ID prefix with a double quote", {{"ID_Format", "0"}, {"ID_CHAR", "I\""}},
         "卡ID前缀[I\"]不能含有空格、引号或控制字符。"},
        {"amount with letters", {{"VBU07", "2"}, {"FAH13", "12a"}}, "充值金额[12a]不是有效的金额（不能为负数，最多四位小数）。"},
        {"amount with five decimals", {{"VBU07", "2"}, {"VBU15", "1.00001"}},
         "赠送金额[1.00001]不是有效的金额（不能为负数，最多四位小数）。"},
        {"negative amount", {{"VBU07", "2"}, {"FAH13", "-5"}}, "充值金额[-5]不是有效的金额（不能为负数，最多四位小数）。"},
        {"pre-charge of a member card", {{"FAH13", "5"}}, "只有储值卡和消费卡可以预充值。"},
        {"range over cards in stock", {{"FAH08", "90"}, {"FAH09", "102"}, {"FAH12", "13"}},
         "与已有的卡重叠，没有入库：卡ID[VIP00100]已经存在（入库单1）。"},
        {"typed card already in stock", {}, "与已有的卡重叠，没有入库：卡ID[VIP00103]已经存在（入库单1）。", 1,
         {{{"VCB02", "N1"}}, {{"VCB02", "VIP00103"}}}},
        {"typed card twice", {}, "卡ID[N1]重复。", 1, {{{"VCB02", "N1"}}, {{"VCB02", "N1"}}}},
        {"typed card with a control character", {}, "卡ID[N\t1]含有控制字符。", 1, {{{"VCB02", "N\t1"}}}},
        {"no typed cards", {}, "会员卡明细不能为空.", 1},
        {"package of a member card", {}, "只有消费卡可以设置套餐。", 0, {}, {{{"BBY01", "1"}}}},
        {"package item gone", {{"VBU07", "3"}}, "收费项目[999]已被删除。", 0, {}, {{{"BBY01", "999"}}}},
        {"package quantity not a number", {{"VBU07", "3"}}, "套餐数量[x]无效。", 0, {}, {{{"BBY01", "1"}, {"Quantity", "x"}}}},
        {"unknown state", {}, "入库方式[3]无效。", 3},
    };
    for (const Case& c : cases) {
        Attrs changes = c.changes;
        // Cases that do not set FAH08 get the range 500 to 501. emplace keeps any FAH09 or FAH12
        // the case sets; for example, "quantity that does not match" sends 500, 501 and 4, while
        // 501 − 500 + 1 = 2.
        if (c.changes.empty() || !c.changes.count("FAH08")) {
            // A range of its own, clear of the cards in stock.
            changes.emplace("FAH08", "500");
            changes.emplace("FAH09", "501");
            changes.emplace("FAH12", "2");
        }
        // Each refusal must return exactly its message and leave the row counts unchanged.
        EXPECT_EQ(create(stockIn(changes, c.cards, c.items), c.state), c.refusal) << c.what;
        EXPECT_EQ(written(), before) << c.what;
    }
}

TEST_P(RefdbCardProcedures, AWrittenCardIsRecordedAndAFailedWriteMarksTheSameRecord) {
    // The VCB03 "x" is sent only to show that it is replaced by the digest of CHIP-1.
    const Attrs card = {{"VCB02", "CHIP-1"}, {"VCB03", "x"}, {"VCB04", "K001"}, {"BCE01", "5"}, {"BCE03", "刘洋"},
                        {"VCB12", "1"}, {"VCB15", "2024-03-15 10:20:30"}, {"VCB17", "2030-01-01 00:00:00"}};
    // A card written with no stock-in is recorded under FAH01 0, with VCB22 empty.
    ASSERT_EQ(build(card, 1), "");
    EXPECT_EQ(list("SELECT FAH01, VCB02, VCB04, VCB12, BCE03, VCB22 FROM VCB1"), "0,CHIP-1,K001,1,刘洋,-");
    EXPECT_EQ(conn_->scalar("SELECT VCB03 FROM VCB1").asString(), md5Hex("CHIP-1"));
    // The writer failed: the record says so, and writing it again updates it.
    ASSERT_EQ(build(card, 0), "");
    EXPECT_EQ(list("SELECT VCB12, VCB22 FROM VCB1"), "0,制卡失败");
    Attrs again = card;
    again["VCB04"] = "K002";
    ASSERT_EQ(build(again, 1), "");
    EXPECT_EQ(list("SELECT VCB02, VCB04, VCB12, VCB22 FROM VCB1"), "CHIP-1,K002,1,-");

    // Mode 2 names the stock-in card by its key.
    ASSERT_EQ(create(stockIn({{"FAH08", "1"}, {"FAH09", "2"}, {"FAH12", "2"}})), "");
    const long long first = count("SELECT MIN(VCB01) FROM VCB1 WHERE FAH01 = 1");
    ASSERT_EQ(build({{"VCB01", std::to_string(first)}, {"VCB02", "VIP00001"}, {"VCB04", "VIP00001"},
                     {"VCB17", "2031-01-01"}},
                    1),
              "");
    // Only the first row is compared: its VCB12 is 1 and its VCB17 is the date sent.
    EXPECT_EQ(list("SELECT VCB12, VCB17 FROM VCB1 WHERE FAH01 = 1 ORDER BY VCB01").substr(0, 12), "1,2031-01-01");

    // Account 1 and VCB12 2 make VIP00002 an issued card for the "issued card" refusal.
    conn_->exec("INSERT INTO VBU1 (VBU01, VBU03, VBU08) VALUES (1, 'A1', 1)");
    conn_->exec("UPDATE VCB1 SET VCB12 = 2, VBU01 = 1 WHERE VCB02 = 'VIP00002'");
    const long long before = written();
    const std::vector<std::tuple<const char*, Attrs, int, std::string>> refused = {
        {"issued card", {{"VCB02", "VIP00002"}, {"VCB04", "VIP00002"}}, 1, "卡[VIP00002]已经发卡，不能重新制卡。"},
        {"no identity", {{"VCB02", ""}, {"VCB04", "Z"}}, 1, "请刷卡。"},
        {"no number", {{"VCB02", "NEW"}, {"VCB04", ""}}, 1, "卡号不能为空。"},
        {"number of another card", {{"VCB02", "NEW"}, {"VCB04", "K002"}}, 1, "卡号[K002]已被卡ID[CHIP-1]使用。"},
        {"control character", {{"VCB02", "A\nB"}, {"VCB04", "Z"}}, 1, "卡ID[A\nB]含有控制字符。"},
        {"deleted card", {{"VCB01", "9999"}, {"VCB02", "Q"}, {"VCB04", "Q"}}, 1, "卡[Q]已被删除，不能制卡。"},
        {"failure of a card never recorded", {{"VCB02", "NEW"}, {"VCB04", "Z"}}, 0, "卡ID[NEW]没有制卡记录。"},
        {"unknown state", {{"VCB02", "NEW"}, {"VCB04", "Z"}}, 7, "制卡状态[7]无效。"},
    };
    // K002 belongs to CHIP-1 since the second write above. Key 9999 names no card, and NEW was
    // never recorded, so a failed write of it is refused.
    for (const auto& [what, attrs, state, refusal] : refused) {
        EXPECT_EQ(build(attrs, state), refusal) << what;
        EXPECT_EQ(written(), before) << what;
    }
}

TEST_P(RefdbCardProcedures, BatchCreationAddsCardsWithoutStockIn) {
    // Batch cards go under FAH01 0. The second card shows that a missing VCB05 stays NULL, a
    // missing VCB03 is computed from the ID, and BCE03A comes from the operator.
    ASSERT_EQ(batch({{{"VCB02", "R1"}, {"VCB03", md5Hex("R1")}, {"VCB04", "VIP00015"}, {"VCB05", "enc"},
                      {"VCB17", "9999-12-31"}, {"BCE01", "5"}, {"BCE03", "刘洋"}, {"CardSeq", "15"}},
                     {{"VCB02", "R2"}, {"VCB04", "VIP00016"}, {"CardSeq", "16"}}}),
              "");
    EXPECT_EQ(list("SELECT FAH01, VCB02, VCB04, VCB05, VCB12, CardSeq, BCE03A FROM VCB1 ORDER BY VCB01"),
              "0,R1,VIP00015,enc,0,15,刘洋 | 0,R2,VIP00016,-,0,16,刘洋");
    EXPECT_EQ(conn_->scalar("SELECT VCB03 FROM VCB1 WHERE VCB02 = 'R2'").asString(), md5Hex("R2"));

    const long long before = written();
    // Both overlap refusals name stock-in 0 because R2 and VIP00015 were batch-created. The number
    // of 21 digits exceeds the limit of 20.
    const std::vector<std::tuple<const char*, std::vector<Attrs>, std::string>> refused = {
        {"card ID in stock", {{{"VCB02", "R9"}, {"VCB04", "X9"}}, {{"VCB02", "R2"}, {"VCB04", "X10"}}},
         "与已有的卡重叠，没有入库：卡ID[R2]已经存在（入库单0）。"},
        {"card number in stock", {{{"VCB02", "R9"}, {"VCB04", "VIP00015"}}},
         "与已有的卡重叠，没有入库：卡号[VIP00015]已经存在（入库单0）。"},
        {"no cards", {}, "没有需要保存的数据。"},
        {"no number", {{{"VCB02", "R9"}}}, "卡ID[R9]的卡号不能为空。"},
        {"number too long", {{{"VCB02", "R9"}, {"VCB04", std::string(21, '1')}}},
         "卡号[" + std::string(21, '1') + "]不能超过20位。"},
    };
    for (const auto& [what, cards, refusal] : refused) {
        EXPECT_EQ(batch(cards), refusal) << what;
        EXPECT_EQ(written(), before) << what;
    }
}

// New cards whose IDs or numbers enclose many cards of the stock are looked
// up one by one; a clash is found either way, and cards merely between them
// are no clash.
TEST_P(RefdbCardProcedures, ClashesAreFoundAlsoAmongManyCardsBetweenTheNewOnes) {
    // Cards VIP00001 to VIP00060 go into stock. In string order, A1 and Z1 enclose all of them.
    ASSERT_EQ(create(stockIn({{"FAH08", "1"}, {"FAH09", "60"}, {"FAH12", "60"}})), "");
    const long long before = written();
    EXPECT_EQ(batch({{{"VCB02", "A1"}, {"VCB04", "A1"}}, {{"VCB02", "VIP00030"}, {"VCB04", "Z1"}}}),
              "与已有的卡重叠，没有入库：卡ID[VIP00030]已经存在（入库单1）。");
    EXPECT_EQ(batch({{{"VCB02", "A1"}, {"VCB04", "VIP00007"}}, {{"VCB02", "Z1"}, {"VCB04", "Z1"}}}),
              "与已有的卡重叠，没有入库：卡号[VIP00007]已经存在（入库单1）。");
    EXPECT_EQ(written(), before);
    // A1 and Z1 enclose the stock but match none of it, so the call succeeds and adds them.
    EXPECT_EQ(batch({{{"VCB02", "A1"}, {"VCB04", "A1"}}, {{"VCB02", "Z1"}, {"VCB04", "Z1"}}}), "");
    // VIP00000 and VIP00061 sort just outside the stocked numbers and are themselves new, so this
    // succeeds too.
    EXPECT_EQ(batch({{{"VCB02", "VIP00000"}, {"VCB04", "VIP00000"}}, {{"VCB02", "VIP00061"}, {"VCB04", "VIP00061"}}}),
              "");
}

TEST_P(RefdbCardProcedures, DeletingRemovesOnlyUnissuedCardsAndNamesTheOthers) {
    // The stock-ins get FAH01 1, 2 and 3. The prefix S or P with length 8 leaves seven digits,
    // giving S0000001. Only stock-in 3 pre-charges 10.
    ASSERT_EQ(create(stockIn({{"FAH08", "1"}, {"FAH09", "4"}, {"FAH12", "4"}})), "");
    ASSERT_EQ(create(stockIn({{"VBU07", "2"}, {"FAH07", "S"}, {"FAH08", "1"}, {"FAH09", "2"}, {"FAH12", "2"}})), "");
    ASSERT_EQ(create(stockIn({{"VBU07", "2"}, {"FAH07", "P"}, {"FAH08", "1"}, {"FAH09", "1"}, {"FAH12", "1"},
                              {"FAH13", "10"}})),
              "");
    // Looks up a card's VCB01 key by its number.
    const auto key = [&](const char* number) {
        return count(std::string("SELECT VCB01 FROM VCB1 WHERE VCB04 = '") + number + "'");
    };
    conn_->exec("INSERT INTO VBU1 (VBU01, VBU03, VBU08) VALUES (900, 'A900', 1)");
    // VIP00003 and VIP00004 become issued (VCB12 2 with account 900), while VIP00002 gets VCB12 1,
    // which can still be deleted.
    conn_->exec("UPDATE VCB1 SET VCB12 = 2, VBU01 = 900 WHERE VCB04 IN ('VIP00003', 'VIP00004')");
    conn_->exec("UPDATE VCB1 SET VCB12 = 1 WHERE VCB04 = 'VIP00002'");

    // Issued cards in the list refuse the whole call, naming them.
    const long long before = written();
    EXPECT_EQ(remove({key("VIP00001"), key("VIP00003"), key("VIP00004")}),
              "以下卡已经发卡，不能删除：VIP00003,VIP00004。");
    // A card whose account holds a pre-charge cannot lose it.
    EXPECT_EQ(remove({key("S0000001"), key("P0000001")}), "以下卡的帐户已有充值或消费记录，不能删除：P0000001。");
    EXPECT_EQ(written(), before);

    // Status 0 and 1 go, with the empty accounts of stored-value cards.
    ASSERT_EQ(remove({key("VIP00001"), key("VIP00002"), key("S0000001"), key("S0000002"), 123456}), "");
    EXPECT_EQ(list("SELECT VCB04 FROM VCB1 ORDER BY VCB01"), "VIP00003 | VIP00004 | P0000001");
    // The two accounts left are account 900 and the account of P0000001; the empty S accounts went
    // with their cards.
    EXPECT_EQ(count("SELECT COUNT(*) FROM VBU1"), 2);
    // FAH14 reads 0 for stock-in 1, although its two issued cards remain, and 1 for stock-in 3,
    // which keeps P0000001.
    EXPECT_EQ(list("SELECT FAH01, FAH14 FROM FAH1 WHERE FAH01 <> 0 ORDER BY FAH01"), "1,0 | 2,0 | 3,1");
    // Nothing to delete: an empty text.
    EXPECT_EQ(withXml("Exec Customer_Cards_Delete :Xml ", ""), "");
    EXPECT_EQ(withXml("Exec Customer_Cards_Delete :Xml ", "<Root"), "删除的卡数据不是有效的XML文档。");
}

// Many cards go in batches; one issued card anywhere (here in the short last
// batch) refuses the whole call with nothing deleted.
TEST_P(RefdbCardProcedures, DeletingManyCardsGoesByBatchesAndIsAllOrNothing) {
    // 1100 cards in one stock-in, so the key list spans several delete batches.
    ASSERT_EQ(create(stockIn({{"FAH08", "1"}, {"FAH09", "1100"}, {"FAH12", "1100"}})), "");
    std::vector<long long> keys;
    for (const auto& row : conn_->select("SELECT VCB01 FROM VCB1 WHERE FAH01 <> 0 ORDER BY VCB01").rows)
        keys.push_back(row[0].asInt());
    ASSERT_EQ(keys.size(), 1100u);
    conn_->exec("INSERT INTO VBU1 (VBU01, VBU03, VBU08) VALUES (900, 'A900', 1)");
    // VIP01050 is the 1050th card, which puts it in the short last batch.
    conn_->exec("UPDATE VCB1 SET VCB12 = 2, VBU01 = 900 WHERE VCB04 = 'VIP01050'");
    const long long before = written();
    EXPECT_EQ(remove(keys), "以下卡已经发卡，不能删除：VIP01050。");
    EXPECT_EQ(written(), before);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VCB1 WHERE FAH01 = 1"), 1100);

    // Index 1049 is VIP01050 because the keys were read in VCB01 order. Without it, all the other
    // cards are deleted.
    keys.erase(keys.begin() + 1049);
    ASSERT_EQ(remove(keys), "");
    EXPECT_EQ(list("SELECT VCB04, VCB12 FROM VCB1 WHERE FAH01 = 1"), "VIP01050,2");
    EXPECT_EQ(list("SELECT FAH14 FROM FAH1 WHERE FAH01 = 1"), "0");
}

// Instantiates every test above once for each of the two engines, named by test::engineName.
INSTANTIATE_TEST_SUITE_P(Engines, RefdbCardProcedures, test::kBothEngines, test::engineName);

}  // namespace
}  // namespace ks::refdb
