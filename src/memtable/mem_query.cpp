/*
 * Runs one read-only SQL statement over in-memory tables and reads the answer back into a
 * MemTable. execInto builds a fresh SQLite in-memory database, locks it down, and installs a
 * progress handler that enforces the time limit. It then copies the visible rows of every
 * registered table inside one transaction, declaring each column with a type name that records the
 * field type. It prepares and checks the statement, collects rows up to maxRows_, and derives each
 * result field from the column's declared type, from a same-named source field, or from the
 * values. Db and Stmt release their handles on every throw path.
 */
#include "memtable/mem_query.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "base/text_codec.h"
#include "memtable/sqlite_lockdown.h"

namespace ks {
namespace {

// Owns the connection; sqlite3_close accepts a null handle, so destruction after a failed open
// does nothing harmful.
struct Db {
    sqlite3* handle = nullptr;
    ~Db() { sqlite3_close(handle); }
};

// Owns a prepared statement; sqlite3_finalize ignores null. Stmt objects are declared after the Db
// in execInto, so they are finalized before the connection closes.
struct Stmt {
    sqlite3_stmt* handle = nullptr;
    ~Stmt() { sqlite3_finalize(handle); }
};

// Uses the connection's most recent error message, so it must be called right after the failing
// call.
[[noreturn]] void fail(sqlite3* db) { throw Error(sqlite3_errmsg(db)); }

void run(sqlite3* db, const std::string& sql) {
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fail(db);
}

// Wraps the name in double quotes and doubles any embedded quote, e.g. my"tab becomes "my""tab",
// so every table or field name stays one identifier.
std::string quoteIdent(std::string_view s) {
    std::string r = "\"";
    for (char c : s) {
        if (c == '"') r += '"';
        r += c;
    }
    return r + '"';
}

// Columns are declared with type names that keep the field type (read back with
// sqlite3_column_decltype) and whose spelling gives SQLite the right affinity:
// "INT" -> integer, "TEXT" -> text, "BLOB" -> none, "REAL" -> real, else numeric.
struct TypeName {
    FieldType type;
    const char* name;
};
// The prefix before the underscore gives SQLite its affinity; the whole name lets
// parseDeclaredType recover the exact field type.
constexpr TypeName kTypeNames[] = {
    {FieldType::String, "TEXT_STRING"},     {FieldType::WideString, "TEXT_WIDESTRING"},
    {FieldType::Memo, "TEXT_MEMO"},         {FieldType::WideMemo, "TEXT_WIDEMEMO"},
    {FieldType::SmallInt, "INT_SMALLINT"},  {FieldType::Integer, "INT_INTEGER"},
    {FieldType::Word, "INT_WORD"},          {FieldType::LargeInt, "INT_LARGEINT"},
    {FieldType::Float, "REAL_FLOAT"},       {FieldType::Currency, "NUM_CURRENCY"},
    {FieldType::BCD, "NUM_BCD"},            {FieldType::Date, "TEXT_DATE"},
    {FieldType::Time, "TEXT_TIME"},         {FieldType::DateTime, "TEXT_DATETIME"},
    {FieldType::Boolean, "INT_BOOLEAN"},    {FieldType::Blob, "BLOB_BLOB"},
    {FieldType::Graphic, "BLOB_GRAPHIC"},
};

// A positive size is appended in parentheses, e.g. a String of size 20 gives "TEXT_STRING(20)". A
// type missing from kTypeNames gives empty text, and the column is then declared without a type.
std::string declaredType(const FieldDef& def) {
    for (const auto& t : kTypeNames)
        if (t.type == def.type) return def.size > 0 ? std::string(t.name) + "(" + std::to_string(def.size) + ")" : t.name;
    return {};
}

// Reads a declared type back; false for anything this module did not declare.
bool parseDeclaredType(const char* decl, FieldType& type, int& size) {
    if (!decl) return false;
    std::string_view d(decl);
    // find returns npos when there is no '(', and substr then takes the whole text.
    std::string_view base = d.substr(0, d.find('('));
    for (const auto& t : kTypeNames) {
        if (base != t.name) continue;
        type = t.type;
        size = 0;
        // The size starts after '('; atoi stops at ')', so "TEXT_STRING(20)" gives 20.
        if (base.size() < d.size()) size = std::atoi(decl + base.size() + 1);
        return true;
    }
    return false;
}

// Binds v as parameter i, counted from 1. Text and bytes are bound SQLITE_STATIC, so the Value
// must stay alive until the statement is stepped; execInto steps before reading the next row.
void bindValue(sqlite3_stmt* st, int i, const Value& v, FieldType type) {
    switch (v.kind()) {
        case Value::Kind::Null: sqlite3_bind_null(st, i); return;
        case Value::Kind::Bool: sqlite3_bind_int64(st, i, v.asBool() ? 1 : 0); return;
        case Value::Kind::Int: sqlite3_bind_int64(st, i, v.asInt()); return;
        case Value::Kind::Double: sqlite3_bind_double(st, i, v.asDouble()); return;
        // Whole currency amounts bind as integers (7.0000 binds 7); others bind as doubles
        // (12.3456).
        case Value::Kind::Currency: {
            Currency c = v.asCurrency();
            if (c.raw() % Currency::kScale == 0) sqlite3_bind_int64(st, i, c.units());
            else sqlite3_bind_double(st, i, c.toDouble());
            return;
        }
        // Date fields get date text only. Other fields get date-time text, plus ".zzz" when the
        // milliseconds are nonzero; the double modulo keeps the three digits non-negative.
        case Value::Kind::DateTime: {
            DateTime d = v.asDateTime();
            std::string text = type == FieldType::Date ? d.toDateText() : d.toDateTimeText();
            if (type != FieldType::Date && d.ms() % 1000 != 0) {
                char ms[8];
                std::snprintf(ms, sizeof ms, ".%03d", static_cast<int>(((d.ms() % 1000) + 1000) % 1000));
                text += ms;
            }
            sqlite3_bind_text(st, i, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            return;
        }
        case Value::Kind::Text:
            sqlite3_bind_text(st, i, v.text().c_str(), static_cast<int>(v.text().size()), SQLITE_STATIC);
            return;
        case Value::Kind::Bytes: {
            const Bytes& b = v.asBytes();
            // An empty byte array is bound as a zero-length blob, so it is stored as an empty blob
            // and not as NULL.
            if (b.empty()) sqlite3_bind_zeroblob(st, i, 0);
            else sqlite3_bind_blob(st, i, b.data(), static_cast<int>(b.size()), SQLITE_STATIC);
            return;
        }
    }
}

// Maps the column's storage class to a Value. Text is copied by its byte count, so embedded NUL
// bytes survive. NULL and any other class give a null Value.
Value columnValue(sqlite3_stmt* st, int c) {
    switch (sqlite3_column_type(st, c)) {
        case SQLITE_INTEGER: return Value(static_cast<long long>(sqlite3_column_int64(st, c)));
        case SQLITE_FLOAT: return Value(sqlite3_column_double(st, c));
        case SQLITE_TEXT: {
            auto p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            return Value(std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st, c))));
        }
        case SQLITE_BLOB: {
            auto p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, c));
            return Value(Bytes(p, p + sqlite3_column_bytes(st, c)));
        }
        default: return Value();
    }
}

// The type of a computed column, from the values it produced.
FieldType inferType(const std::vector<std::vector<Value>>& rows, std::size_t c) {
    // Flags which value kinds appear anywhere in column c; nulls and other kinds are not counted.
    bool anyInt = false, anyDouble = false, anyText = false, anyBytes = false;
    for (const auto& r : rows) {
        switch (r[c].kind()) {
            case Value::Kind::Int: anyInt = true; break;
            case Value::Kind::Double: anyDouble = true; break;
            case Value::Kind::Text: anyText = true; break;
            case Value::Kind::Bytes: anyBytes = true; break;
            default: break;
        }
    }
    // Only bytes gives Blob, and any text (or bytes mixed with other kinds) gives String. Doubles,
    // alone or mixed with integers, give Float, e.g. {1, 2.5}. Only integers gives LargeInt. A
    // column with no rows or only nulls falls back to String.
    if (anyBytes && !anyInt && !anyDouble && !anyText) return FieldType::Blob;
    if (anyText || anyBytes) return FieldType::String;
    if (anyDouble) return FieldType::Float;
    if (anyInt) return FieldType::LargeInt;
    return FieldType::String;
}

}  // namespace

// A case-insensitive match is replaced in place, keeping its position and taking the new spelling
// and table.
void MemQuery::registerTable(std::string name, const MemTable& table) {
    std::string key = toLowerAscii(name);
    for (auto& t : tables_) {
        if (toLowerAscii(t.first) == key) {
            t = {std::move(name), &table};
            return;
        }
    }
    tables_.emplace_back(std::move(name), &table);
}

void MemQuery::unregisterTable(std::string_view name) {
    std::string key = toLowerAscii(name);
    std::erase_if(tables_, [&](const auto& t) { return toLowerAscii(t.first) == key; });
}

std::vector<std::string> MemQuery::tableNames() const {
    std::vector<std::string> names;
    for (const auto& t : tables_) names.push_back(t.first);
    return names;
}

std::unique_ptr<MemTable> MemQuery::exec(std::string_view sql) const {
    auto result = std::make_unique<MemTable>();
    execInto(sql, *result);
    return result;
}

// Each run uses its own database, so runs share no SQLite state and see the tables as they are at
// this call.
void MemQuery::execInto(std::string_view sql, MemTable& result) const {
    Db db;
    if (sqlite3_open_v2(":memory:", &db.handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY,
                        nullptr) != SQLITE_OK) {
        // When open fails without producing a handle, there is no connection to ask for a message,
        // hence the fixed text.
        if (!db.handle) throw Error("无法创建内存数据库.");
        fail(db.handle);
    }
    // The query works on this private database only: no other files, no engine
    // hooks, no pragma writes.
    sqlite::lockDown(db.handle, nullptr);
    // The deadline starts at the maximum, so copying the tables in is never timed out.
    struct Watch {
        std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
        bool expired = false;
    } watch;
    // SQLite calls the handler about every 1000 virtual-machine instructions. A nonzero return
    // interrupts the running statement, and expired later tells execInto that the time limit
    // caused the failure.
    sqlite3_progress_handler(
        db.handle, 1000,
        [](void* p) {
            auto* w = static_cast<Watch*>(p);
            if (std::chrono::steady_clock::now() > w->deadline) w->expired = true;
            return w->expired ? 1 : 0;
        },
        &watch);

    // Copy every registered table in.
    run(db.handle, "BEGIN");
    for (const auto& [name, table] : tables_) {
        std::vector<FieldDef> defs = table->fieldDefs();
        // A table without fields cannot become a CREATE TABLE, so the whole run fails.
        if (defs.empty()) throw Error("数据集[" + name + "]没有字段.");
        std::string create = "CREATE TABLE " + quoteIdent(name) + " (";
        std::string insert = "INSERT INTO " + quoteIdent(name) + " VALUES (";
        for (std::size_t i = 0; i < defs.size(); ++i) {
            if (i) {
                create += ", ";
                insert += ", ";
            }
            create += quoteIdent(defs[i].name);
            std::string decl = declaredType(defs[i]);
            if (!decl.empty()) create += " " + decl;
            insert += "?";
        }
        run(db.handle, create + ")");
        Stmt ins;
        insert += ")";
        if (sqlite3_prepare_v2(db.handle, insert.c_str(), -1, &ins.handle, nullptr) != SQLITE_OK) fail(db.handle);
        // MemTableSource yields only the rows the table's filter shows.
        MemTableSource rows(*table);
        while (rows.next()) {
            for (std::size_t i = 0; i < defs.size(); ++i)
                bindValue(ins.handle, static_cast<int>(i) + 1, rows.ref(i), defs[i].type);
            if (sqlite3_step(ins.handle) != SQLITE_DONE) fail(db.handle);
            // Reset lets the one prepared insert be reused; every parameter is rebound for the
            // next row.
            sqlite3_reset(ins.handle);
        }
    }
    run(db.handle, "COMMIT");

    // Prepare the one statement; its run is timed.
    watch.deadline = std::chrono::steady_clock::now() + timeLimit_;
    std::string text(sql);
    Stmt st;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db.handle, text.c_str(), static_cast<int>(text.size()), &st.handle, &tail) != SQLITE_OK)
        fail(db.handle);
    // Text holding only blanks or comments prepares successfully but with no statement.
    if (!st.handle) throw Error("查询语句为空.");
    // tail points just past the first statement. A tail of only blanks or comments prepares to a
    // null handle and is accepted, e.g. "SELECT 1; -- x", while "SELECT 1; SELECT 2" is refused.
    if (tail && *tail) {
        Stmt rest;
        if (sqlite3_prepare_v2(db.handle, tail, -1, &rest.handle, nullptr) != SQLITE_OK || rest.handle)
            throw Error("只能执行一条查询语句.");
    }
    int columns = sqlite3_column_count(st.handle);
    // Rejects statements that write, and read-only statements with no result columns such as
    // BEGIN.
    if (!sqlite3_stmt_readonly(st.handle) || columns == 0) throw Error("只能执行查询语句.");

    std::vector<std::vector<Value>> rows;
    int rc;
    // The count is checked before adding, so exactly maxRows_ rows are accepted and row maxRows_+1
    // throws; with maxRows_ at 0 any row throws.
    while ((rc = sqlite3_step(st.handle)) == SQLITE_ROW) {
        if (rows.size() >= maxRows_)
            throw Error("查询结果超过 " + std::to_string(maxRows_) + " 行, 已停止。");
        std::vector<Value> row(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) row[static_cast<std::size_t>(c)] = columnValue(st.handle, c);
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        // An interrupt caused by the progress handler is reported as the time limit, not with
        // SQLite's own message.
        if (watch.expired)
            throw Error("查询超过 " + std::to_string(timeLimit_.count()) + " 毫秒, 已停止。");
        fail(db.handle);
    }

    // Result fields: the source column's type, else a same-named source field's,
    // else one inferred from the values. Duplicate names get "_1", "_2" ...
    std::vector<FieldDef> defs;
    std::vector<std::string> used;
    for (int c = 0; c < columns; ++c) {
        const char* n = sqlite3_column_name(st.handle, c);
        std::string name = n ? n : "";
        // Unnamed columns become Column1, Column2, … by position, counted from 1.
        if (name.empty()) name = "Column" + std::to_string(c + 1);
        std::string unique = name;
        // Comparison ignores ASCII case: for columns "ID" and "id", the second becomes "id_1"; if
        // "id_1" is already taken, it becomes "id_2".
        for (int k = 1; std::find(used.begin(), used.end(), toLowerAscii(unique)) != used.end(); ++k)
            unique = name + "_" + std::to_string(k);
        used.push_back(toLowerAscii(unique));

        // Looks up the original, not the deduplicated, name in each registered table in order; the
        // first table that has it wins.
        const FieldDef* same = nullptr;
        for (const auto& t : tables_) {
            if (const Field* f = t.second->findField(name)) {
                same = &f->def();
                break;
            }
        }
        FieldDef def(unique, FieldType::Unknown);
        // A declared type exists only for a column taken directly from a table column; expressions
        // have none.
        if (!parseDeclaredType(sqlite3_column_decltype(st.handle, c), def.type, def.size)) {
            if (same) {
                def.type = same->type;
                def.size = same->size;
            } else {
                def.type = inferType(rows, static_cast<std::size_t>(c));
            }
        }
        // Label, format, visibility and tag are copied only when the result keeps the source
        // field's type.
        if (same && same->type == def.type) {
            def.displayLabel = same->displayLabel;
            def.displayFormat = same->displayFormat;
            def.visible = same->visible;
            def.tag = same->tag;
        }
        defs.push_back(std::move(def));
    }
    // loadFrom replaces result's structure and rows with these.
    VectorRowSource source(std::move(defs), std::move(rows));
    result.loadFrom(source);
}

}  // namespace ks
