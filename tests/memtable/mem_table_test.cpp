/*
 * MemTable is an in-memory dataset with a cursor, an edit buffer, a state of Browse, Edit or
 * Insert, events, listeners, an optional unique field, bookmarks and a filter. Most tests use the
 * CardTable fixture, loaded with four rows with ids 1 to 4. They read data back either through the
 * cursor (currentId) or through a MemTableSource (ids), which yields only posted rows the filter
 * shows. The tests trace where each operation leaves the cursor, which events and listener notices
 * fire in which order, and what is refused and left unchanged.
 */
#include "memtable/mem_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"

namespace ks {
namespace {

using Rows = std::vector<std::vector<Value>>;

// A card list: id, card number, status, balance.
std::vector<FieldDef> cardFields() {
    return {FieldDef("VCB01", FieldType::Integer), FieldDef("VCB04", FieldType::String, 20),
            FieldDef("VCB12", FieldType::SmallInt), FieldDef("VBU14", FieldType::Currency)};
}

class CardTable : public ::testing::Test {
protected:
    void SetUp() override {
        // Statuses are 0, 1, 2, 0; the card numbers mix upper and lower case, and id 4 has a null
        // balance, which the locate and filter cases rely on.
        VectorRowSource src(cardFields(), Rows{{1, "A001", 0, Currency::parse("10.5")},
                                               {2, "a002", 1, Currency::parse("0")},
                                               {3, "B003", 2, Currency::parse("99.99")},
                                               {4, "b004", 0, Value()}});
        t.setName("Cds_VCB1");
        t.loadFrom(src);
    }
    // Collects the first column of every row a MemTableSource yields, in table order.
    std::vector<std::int64_t> ids() {
        std::vector<std::int64_t> out;
        MemTableSource src(t);
        while (src.next()) out.push_back(src.value(0).asInt());
        return out;
    }
    std::int64_t currentId() const { return t.fieldByName("VCB01").asInt(); }

    MemTable t;
};

TEST_F(CardTable, FieldsAreFoundByNameWithoutRegardToCase) {
    // Name lookup ignores case and returns the same Field object as lookup by index.
    EXPECT_EQ(&t.fieldByName("vcb04"), &t.field(1));
    // findField also ignores surrounding spaces and returns null rather than throwing.
    EXPECT_EQ(t.findField(" VcB12 "), &t.field(2));
    EXPECT_EQ(t.findField("VCB99"), nullptr);
    try {
        t.fieldByName("VCB99");
        FAIL() << "no error for a missing field";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "字段名[VCB99]不存在.");
    }
    // A name that differs from an existing one only in case counts as a duplicate.
    EXPECT_THROW(t.addField("vcb01", FieldType::Integer), Error);
    // A field added to an open table reads null in existing rows.
    t.addField("Extra", FieldType::String);
    // The added field exists for rows loaded before it and reads null there.
    EXPECT_TRUE(t.fieldByName("EXTRA").isNull());
}

TEST_F(CardTable, NavigationSetsBofEofAndRecNo) {
    EXPECT_EQ(t.recordCount(), 4);
    // After loading, the cursor is on record 1 with bof set.
    EXPECT_EQ(t.recNo(), 1);
    EXPECT_TRUE(t.bof());
    EXPECT_FALSE(t.eof());
    t.next();
    EXPECT_FALSE(t.bof());
    EXPECT_EQ(currentId(), 2);
    t.last();
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(t.recNo(), 4);
    // next() on the last record does not move and keeps eof set.
    t.next();  // stays on the last record
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(currentId(), 4);
    t.prior();
    EXPECT_FALSE(t.eof());
    EXPECT_EQ(currentId(), 3);
    // From record 3, a move of -5 can go back only 2. moveBy returns the distance actually moved
    // and sets bof.
    EXPECT_EQ(t.moveBy(-5), -2);
    EXPECT_TRUE(t.bof());
    t.setRecNo(3);
    EXPECT_EQ(currentId(), 3);

    std::vector<std::int64_t> seen;
    for (t.first(); !t.eof(); t.next()) seen.push_back(currentId());
    EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2, 3, 4}));

    // An emptied table reports recNo 0, both bof and eof, and null fields, and it refuses a
    // delete.
    t.emptyTable();
    EXPECT_TRUE(t.isEmpty());
    EXPECT_TRUE(t.bof() && t.eof());
    EXPECT_EQ(t.recNo(), 0);
    EXPECT_TRUE(t.fieldByName("VCB01").isNull());
    EXPECT_THROW(t.deleteRecord(), Error);
    t.edit();  // editing an empty table starts a new record
    EXPECT_EQ(t.state(), TableState::Insert);
}

TEST_F(CardTable, CursorPositionIsKeptAcrossOperations) {
    t.setRecNo(2);
    t.edit();
    t.fieldByName("VCB04").setValue("X002");
    t.post();
    EXPECT_EQ(currentId(), 2) << "post of an edit";

    // Insert puts the new row before record 2, so after the post the order is 1, 10, 2, 3, 4 and
    // the cursor is on 10.
    t.insert();
    EXPECT_EQ(t.recNo(), 2) << "insert goes before the current record";
    t.fieldByName("VCB01").setValue(10);
    t.post();
    EXPECT_EQ(currentId(), 10);
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{1, 10, 2, 3, 4}));

    t.setRecNo(4);
    t.insert();
    // Cancelling the insert at record 4 returns to the row that was there, id 3.
    t.cancel();
    EXPECT_EQ(currentId(), 3) << "cancelled insert";

    t.append();
    t.fieldByName("VCB01").setValue(11);
    t.post();
    EXPECT_EQ(currentId(), 11) << "append";
    // Append adds at the end, which is record 6 of six.
    EXPECT_EQ(t.recNo(), 6);

    t.setRecNo(2);
    // Deleting record 2 (id 10) brings id 2 into its place.
    t.deleteRecord();
    EXPECT_EQ(currentId(), 2) << "delete moves to the following record";
    t.last();
    // The last row is id 11; removing it leaves id 4 as the new last.
    t.deleteRecord();
    EXPECT_EQ(currentId(), 4) << "deleting the last record moves to the new last";

    t.setRecNo(2);
    // After the descending sort the order is 4, 3, 2, 1, and the cursor stays on id 2, now at
    // record 3.
    t.sortOn("VCB01", true);
    EXPECT_EQ(currentId(), 2) << "sort";
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{4, 3, 2, 1}));

    t.setFilter([](const MemTable& m) { return m.fieldByName("VCB01").asInt() % 2 == 0; });
    // Even ids only: 4 and 2 remain, with id 2 at record 2.
    t.setFiltered(true);
    EXPECT_EQ(currentId(), 2) << "filter showing the current record";
    EXPECT_EQ(t.recNo(), 2);
}

TEST_F(CardTable, EventsRunInOrder) {
    std::vector<std::string> log;
    // Each handler captures log by reference and its name by value, so the name stays valid after
    // rec returns.
    auto rec = [&](const char* name) { return [&log, name](MemTable&) { log.push_back(name); }; };
    t.beforeScroll = rec("beforeScroll");
    t.afterScroll = rec("afterScroll");
    t.beforeInsert = rec("beforeInsert");
    t.afterInsert = rec("afterInsert");
    t.onNewRecord = [&](MemTable& m) {
        log.push_back("onNewRecord");
        m.fieldByName("VCB12").setValue(0);  // defaults are set here
    };
    t.beforeEdit = rec("beforeEdit");
    t.afterEdit = rec("afterEdit");
    t.beforePost = [&](MemTable& m) { log.push_back(std::string("beforePost:") + tableStateName(m.state())); };
    t.afterPost = [&](MemTable& m) { log.push_back(std::string("afterPost:") + tableStateName(m.state())); };
    t.beforeDelete = rec("beforeDelete");
    t.afterDelete = rec("afterDelete");

    // Appending from record 1 scrolls to a new row at the end. onNewRecord runs between the before
    // and after events.
    t.append();
    EXPECT_EQ(t.fieldByName("VCB12").asInt(), 0);
    // Values set in onNewRecord leave modified() false.
    EXPECT_FALSE(t.modified()) << "defaults of a new record do not count as changes";
    t.fieldByName("VCB01").setValue(5);
    // The appended row is last, so next() posts it and fires beforeScroll, but no afterScroll
    // because the cursor cannot move.
    t.next();  // moving posts the pending record
    // beforePost still sees Insert, while afterPost already sees Browse.
    EXPECT_EQ(log, (std::vector<std::string>{"beforeInsert", "beforeScroll", "onNewRecord", "afterInsert",
                                             "afterScroll", "beforePost:Insert", "afterPost:Browse",
                                             "beforeScroll"}));
    log.clear();
    t.edit();
    t.post();
    // The delete removes the appended id 5 and scrolls, between beforeDelete and afterDelete.
    t.deleteRecord();
    t.first();
    EXPECT_EQ(log, (std::vector<std::string>{"beforeEdit", "afterEdit", "beforePost:Edit", "afterPost:Browse",
                                             "beforeDelete", "beforeScroll", "afterDelete", "afterScroll",
                                             "beforeScroll", "afterScroll"}));

    // A throwing before-handler stops the operation.
    t.beforePost = [](MemTable&) { throw Error("refused"); };
    t.append();
    t.fieldByName("VCB01").setValue(6);
    // Post throws before storing, so the row stays in Insert; after the cancel, the count is back
    // to 4.
    EXPECT_THROW(t.post(), Error);
    EXPECT_EQ(t.state(), TableState::Insert);
    t.cancel();
    EXPECT_EQ(t.recordCount(), 4);
}

TEST_F(CardTable, EditsAreBufferedUntilPostAndCancelRestores) {
    t.setRecNo(1);
    // Fields refuse values while the table is browsing.
    EXPECT_THROW(t.fieldByName("VCB04").setValue("x"), Error) << "browse state";
    t.edit();
    t.fieldByName("VCB04").setValue("CHANGED");
    // The text is parsed as Currency for the VBU14 field.
    t.fieldByName("VBU14").setValue("12.345");  // text converts to the field's type
    EXPECT_TRUE(t.modified());
    EXPECT_EQ(t.fieldByName("VBU14").value(), Value(Currency::parse("12.345")));
    {
        MemTableSource posted(t);
        posted.next();
        // Another reader still sees "A001" until post.
        EXPECT_EQ(posted.value(1).asString(), "A001") << "not visible before post";
    }
    // Cancel restores both changed fields from the stored row.
    t.cancel();
    EXPECT_EQ(t.state(), TableState::Browse);
    EXPECT_EQ(t.fieldByName("VCB04").asString(), "A001");
    EXPECT_EQ(t.fieldByName("VBU14").asCurrency(), Currency::parse("10.5"));

    t.edit();
    try {
        t.fieldByName("VCB12").setValue("abc");
        FAIL() << "no error for a malformed number";
    } catch (const Error& e) {
        // The conversion error names the field it failed on.
        EXPECT_NE(std::string(e.what()).find("VCB12"), std::string::npos) << e.what();
    }
    t.fieldByName("VCB04").setReadOnly(true);
    EXPECT_THROW(t.fieldByName("VCB04").setValue("x"), Error);
    t.fieldByName("VCB01").setRequired(true);
    t.fieldByName("VCB01").clear();
    // Posting with a required field null is refused, and the table stays in Edit.
    EXPECT_THROW(t.post(), Error) << "required field";
    EXPECT_EQ(t.state(), TableState::Edit);
    t.cancel();
    // Cancel restores the cleared VCB01 to 1.
    EXPECT_EQ(currentId(), 1);
}

TEST_F(CardTable, UniqueIndexRefusesDuplicatesAndFollowsChanges) {
    // Status 0 already occurs twice, so the unique field is refused and left unset.
    EXPECT_THROW(t.setUniqueField("VCB12"), Error) << "the rows already repeat a value";
    EXPECT_EQ(t.uniqueField(), "");
    t.setUniqueField("VCB04");
    t.append();
    t.fieldByName("VCB01").setValue(9);
    t.fieldByName("VCB04").setValue("B003");
    try {
        t.post();
        FAIL() << "duplicate stored";
    } catch (const Error& e) {
        // The duplicate's value appears in the error, and the append stays pending until
        // cancelled.
        EXPECT_NE(std::string(e.what()).find("B003"), std::string::npos) << e.what();
    }
    EXPECT_EQ(t.state(), TableState::Insert);
    t.cancel();
    EXPECT_EQ(t.recordCount(), 4);

    // Editing a row keeps its own key; moving a key frees the old one.
    ASSERT_TRUE(t.locate("VCB01", 3));
    t.edit();
    // Posting a row unchanged does not clash with its own key.
    t.post();
    t.edit();
    t.fieldByName("VCB04").setValue("A001");
    // A001 belongs to another row, so this is refused. C003 then frees B003 for the append that
    // follows.
    EXPECT_THROW(t.post(), Error);
    t.fieldByName("VCB04").setValue("C003");
    t.post();
    t.append();
    t.fieldByName("VCB04").setValue("B003");
    t.post();
    // A deleted row's key can be used again.
    ASSERT_TRUE(t.locate("VCB04", "A001"));
    t.deleteRecord();
    t.append();
    t.fieldByName("VCB04").setValue("A001");
    t.post();
    // 4 rows, plus the B003 append, minus the deleted A001, plus the new A001, gives 5.
    EXPECT_EQ(t.recordCount(), 5);

    // Bulk appends are all or nothing.
    VectorRowSource more(cardFields(), Rows{{20, "N1"}, {21, "C003"}});
    // N1 is new, but C003 is taken, so neither row is added.
    EXPECT_THROW(t.appendRowsFrom(more), Error);
    EXPECT_EQ(t.recordCount(), 5);
    EXPECT_FALSE(t.locate("VCB04", "N1"));
}

TEST_F(CardTable, BookmarksSurviveChangesToOtherRows) {
    t.setRecNo(3);
    Bookmark b3 = t.bookmark();
    t.setRecNo(2);
    Bookmark b2 = t.bookmark();
    // The descending sort moves every row, yet both bookmarks still point at their own rows.
    t.sortOn("VCB01", true);
    t.first();
    ASSERT_TRUE(t.gotoBookmark(b2)) << "after sorting";
    EXPECT_EQ(currentId(), 2);
    t.first();
    t.insert();
    t.fieldByName("VCB01").setValue(0);
    t.post();
    t.last();
    // The row deleted here is the last one, id 1, not one that holds a bookmark.
    t.deleteRecord();
    ASSERT_TRUE(t.gotoBookmark(b3)) << "after an insert and a delete";
    EXPECT_EQ(currentId(), 3);
    t.deleteRecord();
    // Once its row is deleted, the bookmark is invalid and gotoBookmark returns false, leaving the
    // cursor off id 3.
    EXPECT_FALSE(t.bookmarkValid(b3));
    EXPECT_FALSE(t.gotoBookmark(b3));
    EXPECT_NE(currentId(), 3);
    ASSERT_TRUE(t.gotoBookmark(b2));
    EXPECT_EQ(currentId(), 2);
}

TEST_F(CardTable, LocateMatchesByFieldsWithOptions) {
    struct Case {
        const char* fields;
        std::vector<Value> values;
        LocateOptions options;
        // The second LocateOptions flag, as the cases show, makes the value match as a prefix:
        // "b0" finds b004.
        int expectedId;  // 0: not found
    };
    const Case cases[] = {
        {"VCB04", {"B003"}, {}, 3},
        {"VCB04", {"b003"}, {}, 0},
        {"VCB04", {"b003"}, {true, false}, 3},
        {"VCB04", {"b0"}, {false, true}, 4},
        {"VCB04", {"b0"}, {true, true}, 3},
        {"VCB04", {"b004x"}, {false, true}, 0},
        {"vcb12;VCB04", {0, "b004"}, {}, 4},
        {"VCB12", {"2"}, {}, 3},  // the key converts to the field's type
        {"VBU14", {99.99}, {}, 3},
        {"VBU14", {Value()}, {}, 4},
        {"VCB12", {"x"}, {}, 0},
    };
    for (const auto& c : cases) {
        // Each case starts from record 2, so a failed locate must leave the cursor on id 2.
        t.setRecNo(2);
        bool found = t.locate(c.fields, c.values, c.options);
        // A key that does not convert, such as "x" for a SmallInt, just fails to match instead of
        // throwing. The null Value finds id 4's null balance.
        EXPECT_EQ(found, c.expectedId != 0) << c.fields << " " << c.values[0].asString();
        EXPECT_EQ(currentId(), found ? c.expectedId : 2) << c.fields << " " << c.values[0].asString();
    }
    // lookup returns another field of the matching row, or null when no row matches.
    EXPECT_EQ(t.lookup("VCB04", {"B003"}, "VBU14"), Value(Currency::parse("99.99")));
    EXPECT_TRUE(t.lookup("VCB04", {"none"}, "VBU14").isNull());
    EXPECT_THROW(t.locate("VCB99", 1), Error);
}

TEST_F(CardTable, FilterHidesRowsFromCursorAndCounts) {
    t.setRecNo(3);
    t.setFilter([](const MemTable& m) { return m.fieldByName("VCB12").asInt() == 0; });
    // Status 0 shows only ids 1 and 4.
    t.setFiltered(true);
    EXPECT_EQ(t.recordCount(), 2);
    // The current row, id 3, is hidden, so the cursor moves to id 4, the second visible row.
    EXPECT_EQ(currentId(), 4) << "the hidden current record gives way to the next one";
    EXPECT_EQ(t.recNo(), 2);
    t.first();
    t.next();
    EXPECT_EQ(currentId(), 4);
    EXPECT_FALSE(t.locate("VCB01", 2)) << "hidden rows are not found";

    // A posted record the filter rejects leaves the view.
    t.edit();
    t.fieldByName("VCB12").setValue(1);
    // The cursor is on id 4 after the failed locate. Setting its status to 1 hides it on post,
    // leaving id 1 alone in view.
    t.post();
    EXPECT_EQ(t.recordCount(), 1);
    EXPECT_EQ(currentId(), 1);

    t.append();
    t.fieldByName("VCB01").setValue(7);
    t.fieldByName("VCB12").setValue(0);
    t.post();
    EXPECT_EQ(t.recordCount(), 2);
    // The new id 7 passes the filter and becomes visible record 2.
    EXPECT_EQ(t.recNo(), 2);

    MemTable copy;
    copy.loadFrom(t);
    // copy gets ids 1 and 7, not the three hidden rows.
    EXPECT_EQ(copy.recordCount(), 2) << "copies take the visible rows";

    t.setFiltered(false);
    EXPECT_EQ(t.recordCount(), 5);
    // Turning the filter off shows all five rows and leaves the cursor on id 7.
    EXPECT_EQ(currentId(), 7);
}

struct Recorder : TableListener {
    std::vector<std::string> log;
    void tableChanged(MemTable&, TableChange change, int field) override {
        static const char* names[] = {"Data", "Record", "Scroll", "State", "Structure", "Refresh", "Destroyed"};
        // Each notice becomes its name, with ":field" added when the field index is not negative.
        log.push_back(names[static_cast<int>(change)] + (field >= 0 ? ":" + std::to_string(field) : ""));
    }
};

TEST_F(CardTable, ListenersFollowChangesAndDisableControlsIsCounted) {
    Recorder r;
    t.addListener(&r);
    t.next();
    t.edit();
    t.fieldByName("VCB12").setValue(5);
    t.post();
    // next() gives Scroll and edit() gives State. Setting field 2 gives Record:2, and post gives
    // State then Data.
    EXPECT_EQ(r.log, (std::vector<std::string>{"Scroll", "State", "Record:2", "State", "Data"}));

    r.log.clear();
    t.disableControls();
    t.disableControls();
    t.last();
    t.emptyTable();
    t.enableControls();
    // Two disables need two enables; changes made in between send no notices.
    EXPECT_TRUE(r.log.empty());
    t.enableControls();
    t.enableControls();  // unbalanced calls do nothing
    // The balancing enable sends one Refresh. The extra enable has no effect.
    EXPECT_EQ(r.log, (std::vector<std::string>{"Refresh"}));

    // A listener may detach itself while being told of a change; the others
    // are still told.
    struct SelfDetacher : TableListener {
        int calls = 0;
        void tableChanged(MemTable& m, TableChange, int) override {
            ++calls;
            m.removeListener(this);
        }
    } d;
    Recorder late;
    MemTable m;
    m.addField("A", FieldType::Integer);
    m.addListener(&d);
    m.addListener(&late);
    m.open();
    m.append();
    EXPECT_EQ(d.calls, 1);
    // d removes itself during the first notice and sees only one, while late still gets State from
    // open and State and Scroll from the append.
    EXPECT_EQ(late.log, (std::vector<std::string>{"State", "State", "Scroll"}));

    t.removeListener(&r);
    {
        MemTable gone;
        gone.addListener(&r);
        r.log.clear();
        gone.disableControls();
    }
    // Destroying a table with controls disabled still sends Destroyed, and only that.
    EXPECT_EQ(r.log, (std::vector<std::string>{"Destroyed"}));
}

TEST(MemTableCopy, LoadsStructureAndRowsFromARowSource) {
    std::vector<FieldDef> defs = {FieldDef("ID", FieldType::Integer), FieldDef("Amount", FieldType::Currency),
                                  FieldDef("Day", FieldType::Date), FieldDef("Raw", FieldType::Blob)};
    defs[1].displayLabel = "金额";
    defs[1].displayFormat = "0.00";
    defs[0].readOnly = true;
    // Texts convert to the field types. The date-time text becomes a date without its time, and
    // the short second row leaves the missing fields null.
    VectorRowSource src(defs, Rows{{"7", "1.25", "2024-02-29 13:00:00", Bytes{0x0A, 0xFF}}, {8}});
    MemTable t;
    t.loadFrom(src);
    ASSERT_EQ(t.fieldCount(), 4u);
    EXPECT_EQ(t.recordCount(), 2);
    EXPECT_EQ(t.field(1).displayLabel(), "金额");
    EXPECT_EQ(t.field(1).displayFormat(), "0.00");
    EXPECT_TRUE(t.field(0).readOnly());
    EXPECT_EQ(t.field(0).value(), Value(7));
    // 1.25 as Currency is the raw value 12500, so raw units are ten-thousandths.
    EXPECT_EQ(t.field(1).value(), Value(Currency::fromRaw(12500)));
    EXPECT_EQ(t.field(2).value(), Value(DateTime::fromDate(2024, 2, 29)));
    // A blob reads as a string of hex digits, two per byte.
    EXPECT_EQ(t.field(3).asString(), "0AFF");
    t.next();
    EXPECT_TRUE(t.field(1).isNull());

    // Values that do not convert fail the load and leave the table as it was,
    // unless conversion errors are to be ignored. Reloading the same columns
    // keeps the Field objects screens hold.
    VectorRowSource bad(defs, Rows{{"x", "2"}});
    // "x" cannot become an Integer, so the load fails and the table keeps its two rows.
    EXPECT_THROW(t.loadFrom(bad), Error);
    EXPECT_EQ(t.recordCount(), 2);
    const Field* amount = &t.fieldByName("Amount");
    // The source is rewound because the failed load already read its rows.
    bad.rewind();
    // true ignores conversion errors: "x" becomes null and "2" becomes 2 units. The columns match,
    // so the Field objects are kept.
    t.loadFrom(bad, true);
    EXPECT_EQ(&t.fieldByName("Amount"), amount);
    EXPECT_EQ(t.recordCount(), 1);
    EXPECT_TRUE(t.field(0).isNull());
    EXPECT_EQ(t.field(1).asCurrency(), Currency::fromUnits(2));

    // Structure only: closed, no rows; the screen adds its own field, opens and
    // appends rows matched by name.
    MemTable u;
    // Only fields are copied, including ID's read-only flag, and the table is left closed.
    u.copyStructureFrom(t);
    EXPECT_FALSE(u.active());
    u.setFieldsReadOnly(false);
    u.addField("Note", FieldType::String);
    // Columns are matched by name without regard to case or order, and "11" converts to ID's
    // Integer type.
    VectorRowSource rows({FieldDef("note", FieldType::String), FieldDef("ID", FieldType::String)},
                         Rows{{"n1", "11"}, {"n2", "12"}});
    u.appendRowsFrom(rows);
    EXPECT_EQ(u.recordCount(), 2);
    EXPECT_EQ(u.fieldByName("ID").value(), Value(11));
    EXPECT_EQ(u.fieldByName("Note").asString(), "n1");

    // One record copied by field names into the edit buffer.
    u.edit();
    // t's current record (null ID, amount 2) is copied field by field. Note, which t lacks, keeps
    // "n1".
    u.copyRecordFrom(t);
    u.post();
    EXPECT_TRUE(u.fieldByName("ID").isNull());
    EXPECT_EQ(u.fieldByName("Amount").asCurrency(), Currency::fromUnits(2));
    EXPECT_EQ(u.fieldByName("Note").asString(), "n1");
}

// Rows that arrive while the filter is on (a load, appended rows, one appended
// row) are shown only when the filter lets them through.
TEST_F(CardTable, RowsArrivingUnderAFilterAreFiltered) {
    t.setFilter([](const MemTable& m) { return m.fieldByName("VCB12").asInt() == 0; });
    t.setFiltered(true);
    // Status 0 shows only ids 1 and 4.
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{1, 4}));

    t.loadFrom(VectorRowSource(cardFields(), Rows{{5, "C005", 1, Value()}, {6, "C006", 0, Value()}}));
    // The load replaces all rows; of 5 and 6, only 6 passes, and the cursor lands on it.
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{6}));
    EXPECT_EQ(t.recordCount(), 1);
    EXPECT_EQ(currentId(), 6);

    t.appendRowsFrom(VectorRowSource(cardFields(), Rows{{7, "C007", 2, Value()}, {8, "C008", 0, Value()}}));
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{6, 8}));
    t.appendRow({9, "C009", 1, Value()});
    // Id 9 has status 1, so appendRow stores it hidden.
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{6, 8}));
    EXPECT_EQ(t.recordCount(), 2);

    t.setFiltered(false);
    // Unfiltered, all five stored rows appear: the load's two, then the three appended.
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{5, 6, 7, 8, 9}));
}

}  // namespace
}  // namespace ks
