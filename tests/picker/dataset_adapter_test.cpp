/*
 * Tests the dataset adapter that puts an in-memory table behind the IKSDataSet and IKSField
 * interfaces, and the text pattern matcher its filters use. Each test fills a MemTable with
 * fillTable, wraps it with NewDataSetAdapter and then works only through interface calls. It
 * checks result codes, the values left in the table and the GetLastError texts. The cases cover
 * scroll-handler suspension, typed field reads and writes under the edit state, filter parsing and
 * its limits, fields that outlive a structure change, starting reference counts, and SQL through a
 * Query compared with a plain table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text_codec.h"
#include "db/connection.h"
#include "db/query.h"
#include "host/xml_document.h"
#include "module/data/dataset_adapter.h"
#include "module/data/text_pattern.h"
#include "picker/picker_fixture.h"

namespace ksc::test {
namespace {

using ks::FieldType;
using ks::Value;

// Converts UTF-8 test text into the UTF-16 KsString that the interfaces take.
ks::KsString wide(const std::string& s) { return ks::KsString(ks::utf8ToUtf16(s)); }

// Reads a field through GetAsText and returns the text as UTF-8; a result other than kOk is
// recorded as a test failure.
std::string text(ks::IKSField& f) {
    ks::KsString t;
    EXPECT_EQ(f.GetAsText(t.put()), ks::kOk);
    return ks::utf16ToUtf8(t.view());
}

// "%" matches any run of characters, including none, and "?" matches exactly one; the match must
// cover the whole text. For example, "ABC" against "A%C%" matches with the first "%" taking "B"
// and the last taking nothing.
TEST(TextPattern, PercentAndQuestionMarkMatchWholeTexts) {
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {
        {"张三", "张%", true},       // surname then anything
        {"三张", "张%", false},      // ends with the surname only
        {"张", "张%", true},         // "%" also matches nothing
        {"张三丰", "张?", false},    // "?" is exactly one character
        {"张三", "张?", true},
        {"13800138000", "138%000", true},
        {"ABC", "A%C%", true},
        {"ABC", "ABC", true},
        {"ABCD", "ABC", false},      // no pattern character: the whole text
        {"", "%", true},
        {"", "?", false},
    };
    // The streamed text and pattern show which case failed.
    for (const Case& c : cases) EXPECT_EQ(MatchPattern(c.text, c.pattern), c.match) << c.text << " ~ " << c.pattern;
}

TEST(DataSetAdapter, SuspendTwiceThenResumeRestoresTheOriginalHandlers) {
    ks::MemTable t;
    fillTable(t, {{"ID", FieldType::Integer}}, {{1}, {2}, {3}});
    std::vector<std::string> calls;
    t.beforeScroll = [&](ks::MemTable&) { calls.push_back("before"); };
    t.afterScroll = [&](ks::MemTable&) { calls.push_back("after"); };
    auto ds = NewDataSetAdapter(t);

    // The first suspend saves beforeScroll and afterScroll and clears them.
    ASSERT_EQ(ds->SuspendScroll(), ks::kOk);
    ASSERT_EQ(ds->SuspendScroll(), ks::kOk);  // must not save the cleared handlers
    // While the handlers are suspended, moving the cursor calls neither of them.
    t.next();
    EXPECT_TRUE(calls.empty());
    ASSERT_EQ(ds->FireScroll(), ks::kOk);  // the saved handlers, once, before-scroll first
    EXPECT_EQ(calls, (std::vector<std::string>{"before", "after"}));
    calls.clear();

    // Resume puts back the handlers saved by the first suspend, so the next move fires both in
    // order.
    ASSERT_EQ(ds->ResumeScroll(), ks::kOk);
    t.next();
    EXPECT_EQ(calls, (std::vector<std::string>{"before", "after"}));
    calls.clear();
    ASSERT_EQ(ds->ResumeScroll(), ks::kOk);  // resuming again changes nothing
    // A backward move also fires both, which shows the handlers survived the second resume.
    t.prior();
    EXPECT_EQ(calls, (std::vector<std::string>{"before", "after"}));
}

TEST(DataSetAdapter, FieldsReadAndWriteTypedValuesAndRefuseWhatDoesNotFit) {
    ks::MemTable t;
    fillTable(t,
              {{"VAA05", FieldType::WideString},
               {"VBU14", FieldType::Currency},
               {"VAA01", FieldType::Integer},
               {"VBU18", FieldType::DateTime},
               {"Big", FieldType::LargeInt}},
              {{"张三", ks::Currency::fromRaw(125000), 7, ks::DateTime::fromDate(2024, 5, 6), 5000000000LL}});
    auto ds = NewDataSetAdapter(t);
    ks::ComPtr<ks::IKSField> name, money, id, date, big, none;
    ASSERT_EQ(ds->FieldByName(wide("vaa05").in(), name.put()), ks::kOk);  // case-insensitive
    // FieldByNumber counts from 0, so index 1 is VBU14.
    ASSERT_EQ(ds->FieldByNumber(1, money.put()), ks::kOk);
    ASSERT_EQ(ds->FindField(wide("VAA01").in(), id.put()), ks::kOk);
    ASSERT_EQ(ds->FieldByNumber(3, date.put()), ks::kOk);
    ASSERT_EQ(ds->FieldByNumber(4, big.put()), ks::kOk);
    // A missing name gives kFalseResult, not kFail, and leaves the out pointer empty.
    EXPECT_EQ(ds->FindField(wide("NOPE").in(), none.put()), ks::kFalseResult);
    EXPECT_FALSE(none);
    EXPECT_EQ(ds->FieldByName(wide("NOPE").in(), none.put()), ks::kFalseResult);
    EXPECT_FALSE(none);
    // Index 5 is one past the five fields, so it also gives kFalseResult.
    EXPECT_EQ(ds->FieldByNumber(5, none.put()), ks::kFalseResult);

    std::int32_t type = 0, no = 0;
    money->GetDataType(&type);
    money->GetFieldNo(&no);
    EXPECT_EQ(type, ks::kFtCurrency);
    // GetFieldNo counts from 1: the field fetched at index 1 reports 2.
    EXPECT_EQ(no, 2);
    ks::KsVariant v{};
    ASSERT_EQ(money->GetValue(&v), ks::kOk);
    EXPECT_EQ(v.Type, ks::kVtCurrency);
    // A currency variant carries the raw scaled integer. fromRaw(125000) comes back as 125000,
    // which is the 12.5 noted below, so one unit is 10000 raw.
    EXPECT_EQ(v.Int, 125000);
    ASSERT_EQ(date->GetValue(&v), ks::kOk);
    EXPECT_EQ(v.Type, ks::kVtDateTime);
    // A DateTime travels as a day count in the Float member and round-trips through fromDays.
    EXPECT_EQ(ks::DateTime::fromDays(v.Float), ks::DateTime::fromDate(2024, 5, 6));
    ASSERT_EQ(name->GetValue(&v), ks::kOk);
    EXPECT_EQ(v.Type, ks::kVtString);
    EXPECT_EQ(ks::utf16ToUtf8(ks::viewString(v.Str)), "张三");
    // Releases the string held in the variant.
    ks::variantClear(v);
    EXPECT_EQ(text(*name), "张三");

    std::int32_t i = 0;
    EXPECT_EQ(id->GetAsInteger(&i), ks::kOk);
    EXPECT_EQ(i, 7);
    // 5000000000 is above the 32-bit maximum of 2147483647, so the read fails instead of
    // truncating.
    EXPECT_EQ(big->GetAsInteger(&i), ks::kFail);  // does not fit 32 bits

    // Writes need the edit state.
    EXPECT_EQ(id->SetAsInteger(8), ks::kFail);
    // Edit enters the edit state that the earlier SetAsInteger lacked.
    ASSERT_EQ(ds->Edit(), ks::kOk);
    EXPECT_EQ(id->SetAsText(wide("x9").in()), ks::kFail);  // not a number: refused, value kept
    EXPECT_EQ(id->GetAsInteger(&i), ks::kOk);
    EXPECT_EQ(i, 7);
    EXPECT_EQ(id->SetAsText(wide("").in()), ks::kOk);      // empty clears a number
    ks::KsBool isNull = ks::kFalse;
    id->GetIsNull(&isNull);
    EXPECT_EQ(isNull, ks::kTrue);
    ks::KsVariant amount{};
    amount.Type = ks::kVtFloat;
    amount.Float = 37.25;  // not the value held (12.5)
    // A float is accepted for a currency field and converted: 37.25 becomes raw 372500, as checked
    // below.
    ASSERT_EQ(ds->SetFieldValue(wide("VBU14").in(), &amount), ks::kOk);
    // Post writes the edited record to the table, so the table holds both the new amount and the
    // cleared ID.
    ASSERT_EQ(ds->Post(), ks::kOk);
    EXPECT_EQ(t.fieldValue("VBU14").asCurrency(), ks::Currency::fromRaw(372500));
    ks::KsVariant back{};
    ASSERT_EQ(ds->GetFieldValue(wide("VBU14").in(), &back), ks::kOk);
    EXPECT_EQ(back.Type, ks::kVtCurrency);
    EXPECT_EQ(back.Int, 372500);
    EXPECT_TRUE(t.fieldValue("VAA01").isNull());
}

TEST(DataSetAdapter, FilterTextSelectsRecordsAndBadTextIsRefused) {
    ks::MemTable t;
    fillTable(t, {{"VAA05", FieldType::WideString}, {"VBU14", FieldType::Currency}, {"VBU21", FieldType::Integer}},
              {{"张三", ks::Currency::fromUnits(100), 1},
               {"李四", ks::Currency::fromUnits(0), 1},
               {"张小明", ks::Value(), 2},
               {"王五", ks::Currency::fromUnits(50), 1}});
    auto ds = NewDataSetAdapter(t);
    // Each filter is paired with how many of the four records it keeps. "VBU14 > 10 and VBU21 = 1"
    // keeps the 100 and 50 records; it drops the 0 record and the null-amount record, whose VBU21
    // is 2.
    struct Case {
        const char* filter;
        int count;
    } cases[] = {
        {"VBU21 = 1", 3},
        {"VBU14 > 10 and VBU21 = 1", 2},
        {"VAA05 like '张%'", 2},
        {"not (VAA05 like '张%') or VBU14 is null", 3},
        {"VBU14 is not null and VBU14 <= '50'", 2},  // the constant takes the money type
        {"[VBU21] <> 1", 1},
        {"VAA05 = '王五'", 1},
        {"", 4},
    };
    for (const Case& c : cases) {
        // SetFilter only stores the text; SetFiltered applies it, and the count is of the records
        // that pass.
        ASSERT_EQ(ds->SetFilter(wide(c.filter).in()), ks::kOk) << c.filter;
        ASSERT_EQ(ds->SetFiltered(ks::kTrue), ks::kOk);
        std::int32_t n = -1;
        ds->GetRecordCount(&n);
        EXPECT_EQ(n, c.count) << c.filter;
        ks::KsString back;
        ds->GetFilter(back.put());
        // GetFilter returns the text exactly as set, the empty filter included.
        EXPECT_EQ(ks::utf16ToUtf8(back.view()), c.filter);
    }
    // Each of these is refused: an unknown field, a missing operand, a text constant that is not
    // an integer, an unclosed parenthesis and a missing operator.
    for (const char* bad : {"VBU99 = 1", "VBU21 = ", "VBU21 = 'x'", "(VBU21 = 1", "VAA05 'a'"})
        EXPECT_EQ(ds->SetFilter(wide(bad).in()), ks::kFail) << bad;
    // The last accepted filter was the empty one from the case list.
    ks::KsString kept;
    ds->GetFilter(kept.put());
    EXPECT_TRUE(kept.empty());  // a refused text leaves the last good one
}

// Returns the adapter's last error text as UTF-8, failing the test if GetLastError does not return
// kOk.
std::string lastError(ks::IKSDataSet& ds) {
    ks::KsString t;
    EXPECT_EQ(ds.GetLastError(t.put()), ks::kOk);
    return ks::utf16ToUtf8(t.view());
}

// Hostile or mistyped filters are failed calls that say why; none brings the
// process down or is read in part.
TEST(DataSetAdapter, FiltersBeyondTheLimitsOrWithBadNumbersAreRefusedWithAReason) {
    ks::MemTable t;
    fillTable(t, {{"A", FieldType::Float}, {"B", FieldType::LargeInt}}, {{1.2, 1}, {1.25, 2}});
    auto ds = NewDataSetAdapter(t);
    // Builds n copies of piece, for the long and deeply nested filters.
    auto repeat = [](const std::string& piece, std::size_t n) {
        std::string r;
        for (std::size_t i = 0; i < n; ++i) r += piece;
        return r;
    };
    struct Case {
        std::string filter;
        const char* reason;
    };
    // Each case must fail with a last error containing the given fragment. The limits are 64
    // levels of nesting, which 65 parentheses or 100 NOTs exceed, and 65536 bytes of text; numbers
    // that overflow or are malformed are quoted in the reason.
    const Case cases[] = {
        {repeat("(", 200000) + "A = 1" + repeat(")", 200000), "超过"},
        {repeat("(", 65) + "A = 1" + repeat(")", 65), "嵌套超过 64 层"},
        {repeat("NOT ", 100) + "A = 1", "嵌套超过 64 层"},
        {"A = 1" + repeat(" OR A = 1", 500000), "超过 65536 字节"},
        {"B = 99999999999999999999", "无效的数值 99999999999999999999"},
        {"A = 1.2.3", "无效的数值 1.2.3"},
        {"A = 1.", "无效的数值 1."},
        {"A = 1e5", "多余的内容"},
    };
    for (const Case& c : cases) {
        // Only the start of the filter goes into the failure message, since some filters are
        // hundreds of kilobytes long.
        EXPECT_EQ(ds->SetFilter(wide(c.filter).in()), ks::kFail) << c.filter.substr(0, 40);
        const std::string why = lastError(*ds);
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_LT(why.size(), 300u) << "the reason quotes only the start of a long text";
    }

    // Long lists of terms within the limits and the deepest nesting allowed work.
    const std::string many = "A = 5" + repeat(" OR A = 5", 5000) + " OR B = 2";
    ASSERT_EQ(ds->SetFilter(wide(many).in()), ks::kOk) << lastError(*ds);
    ASSERT_EQ(ds->SetFiltered(ks::kTrue), ks::kOk);
    std::int32_t n = -1;
    ds->GetRecordCount(&n);
    EXPECT_EQ(n, 1);
    // 64 levels is the deepest nesting allowed. A = 1.2 matches only the first record, and the
    // filter set earlier by SetFiltered still applies.
    ASSERT_EQ(ds->SetFilter(wide(repeat("(", 64) + "A = 1.2" + repeat(")", 64)).in()), ks::kOk) << lastError(*ds);
    ds->GetRecordCount(&n);
    EXPECT_EQ(n, 1);
    // -9223372036854775808 is the smallest 64-bit value and still parses; with A <> 1.25, only the
    // first record remains.
    ASSERT_EQ(ds->SetFilter(wide("A <> 1.25 AND B >= -9223372036854775808").in()), ks::kOk) << lastError(*ds);
    ds->GetRecordCount(&n);
    EXPECT_EQ(n, 1);
}

// A field handed out before a load that changes the table's structure fails
// instead of reaching the destroyed field; one whose name stays at its place
// keeps working.
TEST(DataSetAdapter, FieldsOfAReplacedStructureFailInsteadOfReachingFreedFields) {
    ks::MemTable t;
    fillTable(t, {{"VAA05", FieldType::WideString}, {"VBU14", FieldType::Currency}},
              {{"张三", ks::Currency::fromUnits(100)}});
    auto ds = NewDataSetAdapter(t);
    ks::ComPtr<ks::IKSField> name, money;
    ASSERT_EQ(ds->FieldByNumber(0, name.put()), ks::kOk);
    ASSERT_EQ(ds->FieldByNumber(1, money.put()), ks::kOk);
    // Reloading replaces the fields. VAA05 stays at place 0, while VBU14 at place 1 is gone.
    fillTable(t, {{"VAA05", FieldType::WideString}, {"VCB02", FieldType::String}}, {{"李四", "C1"}});
    // The name field follows the new VAA05 and reads the new record.
    EXPECT_EQ(text(*name), "李四");
    ks::KsString s;
    EXPECT_EQ(money->GetAsText(s.put()), ks::kFail);
    ks::KsString why;
    // The failing field reports its own reason through its GetLastError.
    ASSERT_EQ(money->GetLastError(why.put()), ks::kOk);
    EXPECT_NE(ks::utf16ToUtf8(why.view()).find("字段[VBU14]已不存在"), std::string::npos);
    // With every field cleared, even the name field fails.
    t.clearFields();
    EXPECT_EQ(name->GetAsText(s.put()), ks::kFail);
}

// Module and host objects start alike: with the one reference their creator hands on.
TEST(DataSetAdapter, ModuleAndHostObjectsStartWithTheCreatorsReference) {
    ks::MemTable t;
    fillTable(t, {{"A", FieldType::Integer}}, {{1}});
    // Counts the references held: the count AddRef returns, minus the one it just added.
    auto held = [](ks::IKsUnknown* o) {
        const std::uint32_t n = o->AddRef();
        o->Release();
        return n - 1;
    };
    auto ds = NewDataSetAdapter(t);
    auto field = NewFieldAdapter(t.field(0));
    auto doc = ks::host::createXmlDocument();
    EXPECT_EQ(held(ds.get()), 1u);
    EXPECT_EQ(held(field.get()), 1u);
    EXPECT_EQ(held(doc.get()), 1u);
}

TEST(DataSetAdapter, AQueryRunsItsTextAndOtherDatasetsAreNoQueries) {
    // An in-memory database that is created on open, so the test needs no file.
    ks::Connection conn("Data Source=:memory:;Create=True");
    conn.open();
    conn.execScript("CREATE TABLE T (ID INTEGER, Name VARCHAR(20)); INSERT INTO T VALUES (1,'a'),(2,'b'),(3,'c');");
    ks::Query query(&conn, false);
    query.setSql("SELECT ID, Name FROM T ORDER BY ID");
    ks::MemTable rows;
    // The adapter takes the Query as its source and loads the result rows into the rows table.
    auto ds = NewDataSetAdapter(rows, &query);
    ASSERT_EQ(ds->Open(), ks::kOk);
    std::int32_t n = 0;
    ds->GetRecordCount(&n);
    EXPECT_EQ(n, 3);
    ASSERT_EQ(ds->Last(), ks::kOk);
    // Last moves to the row with ID 3.
    EXPECT_EQ(rows.fieldValue("Name").asString(), "c");

    // SetSQL replaces the Query's text, and GetSQL reads it back unchanged.
    ASSERT_EQ(ds->SetSQL(wide("UPDATE T SET Name = 'x' WHERE ID >= 2").in()), ks::kOk);
    ks::KsString sql;
    ds->GetSQL(sql.put());
    EXPECT_EQ(ks::utf16ToUtf8(sql.view()), "UPDATE T SET Name = 'x' WHERE ID >= 2");
    std::int32_t affected = 0;
    // Execute runs a statement that returns no rows. IDs 2 and 3 give 2 affected rows, and the
    // rows table is closed afterwards.
    ASSERT_EQ(ds->Execute(&affected), ks::kOk);
    EXPECT_EQ(affected, 2);
    EXPECT_FALSE(rows.active());
    EXPECT_EQ(conn.scalar("SELECT count(*) FROM T WHERE Name = 'x'").asInt(), 2);

    ks::MemTable plain;
    fillTable(plain, {{"ID", FieldType::Integer}}, {{1}});
    auto other = NewDataSetAdapter(plain);
    // Without a Query, SetSQL fails and GetSQL stays empty.
    EXPECT_EQ(other->SetSQL(wide("SELECT 1").in()), ks::kFail);
    other->GetSQL(sql.put());
    EXPECT_TRUE(sql.empty());
    // Execute on a plain table still returns kOk, but it reports -1 affected rows and the dataset
    // then reports itself inactive.
    ASSERT_EQ(other->Execute(&affected), ks::kOk);
    EXPECT_EQ(affected, -1);
    ks::KsBool active = ks::kTrue;
    other->GetActive(&active);
    EXPECT_EQ(active, ks::kFalse);
}

}  // namespace
}  // namespace ksc::test
