/*
 * Exposes the view vMemberList as an eponymous SQLite virtual table, ks_member_list(n), that
 * pushes supported WHERE conditions and a required row limit down into a SELECT on the view.
 * connect declares the view's columns plus a hidden row_limit. bestIndex chooses the conditions
 * and encodes them in idxStr. filter parses that plan, collects the argument values (expanding IN
 * lists), builds the statement with memberListStatement, binds the values with the limit last, and
 * steps it; next, column and rowid then read from that statement. Finished statements return to a
 * small per-table cache keyed by SQL text. registerSqlExtensions installs the module on each
 * connection opened after it runs.
 */
#include "refdb/member_list_table.h"

#include <sqlite3.h>

#include <charconv>
#include <cstddef>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace ks::refdb {

namespace {

constexpr const char* kView = "vMemberList";

// Statements of the view the table ran and no cursor uses now, by their text,
// kept prepared for the next scan with the same conditions (a screen runs the
// same few again and again); finalized when the connection lets the table go.
class IdleStatements {
public:
    // When a ninth statement is given back, the oldest kept one is finalized to make room.
    static constexpr std::size_t kKept = 8;
    // Runs when disconnect deletes the Table, finalizing every statement still kept.
    ~IdleStatements() {
        for (auto& [sql, stmt] : kept_) sqlite3_finalize(stmt);
    }
    // A kept statement of this text, now the caller's; null when none is kept.
    sqlite3_stmt* take(const std::string& sql) {
        // A linear search is enough for at most kKept entries. The match is removed from the list,
        // so a kept statement goes to one cursor only.
        for (std::size_t i = 0; i < kept_.size(); ++i) {
            if (kept_[i].first != sql) continue;
            sqlite3_stmt* stmt = kept_[i].second;
            kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(i));
            return stmt;
        }
        return nullptr;
    }
    // Takes back a statement a cursor is done with: reset and kept, or
    // finalized when as many are kept already (the oldest goes first).
    void give(std::string sql, sqlite3_stmt* stmt) {
        if (!stmt) return;
        // Reset and cleared bindings let the next taker start from the first row, with no values
        // left over from the last scan.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        if (kept_.size() >= kKept) {
            sqlite3_finalize(kept_.front().second);
            kept_.erase(kept_.begin());
        }
        kept_.emplace_back(std::move(sql), stmt);
    }

private:
    std::vector<std::pair<std::string, sqlite3_stmt*>> kept_;
};

// base must stay the first member, because SQLite hands back the sqlite3_vtab pointer and the code
// casts it straight to Table.
struct Table {
    sqlite3_vtab base{};
    sqlite3* db = nullptr;
    std::vector<std::string> columns;  // the view's columns; the row limit is the hidden column after them
    IdleStatements idle;
};

// base must stay first for the same cast. rowid counts the rows stepped in the current scan, so
// the first row is 1.
struct Cursor {
    sqlite3_vtab_cursor base{};
    sqlite3_stmt* stmt = nullptr;
    std::string sql;  // the text of stmt
    bool eof = true;
    sqlite3_int64 rowid = 0;
};

// The cursor's statement goes back to its table.
void releaseStatement(Cursor* c) {
    // When the cursor has no statement, give returns at once. That is why filter and close can
    // call this unconditionally.
    reinterpret_cast<Table*>(c->base.pVtab)->idle.give(std::move(c->sql), c->stmt);
    c->stmt = nullptr;
    c->sql.clear();
}

// Quotes an identifier and doubles any double quote inside it: a"b becomes "a""b".
std::string quoted(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Frees any earlier message first. SQLite releases zErrMsg with sqlite3_free, so the new message
// must come from sqlite3_mprintf.
void setError(sqlite3_vtab* vtab, const std::string& message) {
    sqlite3_free(vtab->zErrMsg);
    vtab->zErrMsg = sqlite3_mprintf("%s", message.c_str());
}

// The view's columns with their declared types (empty when none is declared).
int viewColumns(sqlite3* db, std::vector<std::pair<std::string, std::string>>& out) {
    // Only prepares the statement and never steps it, since names and declared types come from the
    // compiled statement. A column without a declared type gets a null decltype, which is stored
    // as empty. The probe is finalized on failure too.
    sqlite3_stmt* probe = nullptr;
    std::string sql = std::string("SELECT * FROM ") + kView;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &probe, nullptr);
    if (rc == SQLITE_OK) {
        for (int i = 0; i < sqlite3_column_count(probe); ++i) {
            const char* type = sqlite3_column_decltype(probe, i);
            out.emplace_back(sqlite3_column_name(probe, i), type ? type : "");
        }
    }
    sqlite3_finalize(probe);
    return rc;
}

int connect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** out, char** err) {
    // The columns and their declared types come from the view itself.
    std::vector<std::pair<std::string, std::string>> columns;
    // If the view cannot be prepared on this connection, the connect fails with SQLite's own
    // message.
    if (viewColumns(db, columns) != SQLITE_OK) {
        *err = sqlite3_mprintf("ks_member_list: %s", sqlite3_errmsg(db));
        return SQLITE_ERROR;
    }
    auto* t = new (std::nothrow) Table;
    if (!t) return SQLITE_NOMEM;
    t->db = db;
    std::string decl = "CREATE TABLE x(";
    for (const auto& [name, type] : columns) {
        t->columns.push_back(name);
        decl += quoted(name) + (type.empty() ? std::string() : " " + type) + ", ";
    }
    // The hidden column sits at index columns.size(). Table-valued syntax ks_member_list(n) passes
    // n to it as an equality constraint.
    decl += "row_limit HIDDEN)";
    int rc = sqlite3_declare_vtab(db, decl.c_str());
    if (rc != SQLITE_OK) {
        delete t;
        return rc;
    }
    // Marks the table innocuous in SQLite's sense, so views and triggers may use it.
    sqlite3_vtab_config(db, SQLITE_VTAB_INNOCUOUS);
    *out = &t->base;
    return SQLITE_OK;
}

// Also serves as xDestroy, since there is nothing stored to drop. Deleting the Table finalizes its
// idle statements.
int disconnect(sqlite3_vtab* vtab) {
    sqlite3_free(vtab->zErrMsg);
    delete reinterpret_cast<Table*>(vtab);
    return SQLITE_OK;
}

// The SQL operator of a constraint the table applies itself; nullptr for others.
const char* operatorOf(unsigned char op) {
    switch (op) {
        case SQLITE_INDEX_CONSTRAINT_EQ: return "=";
        case SQLITE_INDEX_CONSTRAINT_GT: return ">";
        case SQLITE_INDEX_CONSTRAINT_LE: return "<=";
        case SQLITE_INDEX_CONSTRAINT_LT: return "<";
        case SQLITE_INDEX_CONSTRAINT_GE: return ">=";
        case SQLITE_INDEX_CONSTRAINT_NE: return "<>";
        case SQLITE_INDEX_CONSTRAINT_LIKE: return "LIKE";
        case SQLITE_INDEX_CONSTRAINT_GLOB: return "GLOB";
        case SQLITE_INDEX_CONSTRAINT_IS: return "IS";
        case SQLITE_INDEX_CONSTRAINT_ISNOT: return "IS NOT";
        case SQLITE_INDEX_CONSTRAINT_ISNULL: return "IS NULL";
        case SQLITE_INDEX_CONSTRAINT_ISNOTNULL: return "IS NOT NULL";
        default: return nullptr;
    }
}

// IS NULL and IS NOT NULL take no argument. bestIndex gives them no argvIndex, and filter consumes
// no value for them.
bool takesNoValue(unsigned char op) {
    return op == SQLITE_INDEX_CONSTRAINT_ISNULL || op == SQLITE_INDEX_CONSTRAINT_ISNOTNULL;
}

// One condition of a plan: a column of the list, the engine's operator code and
// whether an equality takes an IN list.
struct Planned {
    std::size_t column = 0;
    unsigned char op = 0;
    bool in = false;
};

// Reads a plan that bestIndex wrote; false when it is not one.
bool parsePlan(std::string_view plan, std::size_t columnCount, std::vector<Planned>& out) {
    // Every item must end with ';', so an empty plan is valid and means no conditions. With e
    // standing for SQLITE_INDEX_CONSTRAINT_EQ, "3:e;5:e:in;" gives column 3 with an equality and
    // column 5 with an IN list.
    while (!plan.empty()) {
        const std::size_t end = plan.find(';');
        if (end == std::string_view::npos) return false;
        std::string_view item = plan.substr(0, end);
        plan.remove_prefix(end + 1);
        Planned p;
        int op = 0;
        const char* first = item.data();
        const char* last = item.data() + item.size();
        auto col = std::from_chars(first, last, p.column);
        if (col.ec != std::errc() || col.ptr == last || *col.ptr != ':') return false;
        auto code = std::from_chars(col.ptr + 1, last, op);
        if (code.ec != std::errc()) return false;
        const std::string_view rest(code.ptr, static_cast<std::size_t>(last - code.ptr));
        if (!rest.empty() && rest != ":in") return false;
        p.op = static_cast<unsigned char>(op);
        p.in = !rest.empty();
        // op is range-checked as an int because the byte stored in p.op could wrap. Columns out of
        // range and operators the table does not apply are refused as well.
        if (p.column >= columnCount || op < 0 || op > 255 || !operatorOf(p.op)) return false;
        // Only equalities may carry an IN list, which matches what bestIndex writes.
        if (p.in && p.op != SQLITE_INDEX_CONSTRAINT_EQ) return false;
        out.push_back(p);
    }
    return true;
}

// An IN condition starts with inValues at zero; the caller adds the list's length.
MemberListCondition conditionOf(const std::vector<std::string>& columns, const Planned& p) {
    return {columns[p.column], p.in ? "IN" : operatorOf(p.op), 0};
}

// The plan: every usable condition on a list column, and the row limit, which
// must be given. idxStr lists the conditions in argument order as
// "<column>:<op>[:in]" separated by ';' (the row limit comes first).
int bestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info) {
    // The limit is always argument 1 and is omitted from SQLite's recheck. Each other pushed
    // condition takes the next argument number unless it needs no value.
    auto* t = reinterpret_cast<Table*>(vtab);
    const int limitColumn = static_cast<int>(t->columns.size());
    int limitAt = -1;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (c.iColumn == limitColumn && c.op == SQLITE_INDEX_CONSTRAINT_EQ) {
            // SQLITE_CONSTRAINT tells SQLite that this combination of usable constraints cannot be
            // planned, so it tries another plan instead of failing.
            if (!c.usable) return SQLITE_CONSTRAINT;
            limitAt = i;
        }
    }
    if (limitAt < 0) {
        setError(vtab, "ks_member_list needs its row limit: ks_member_list(n)");
        return SQLITE_ERROR;
    }
    int arg = 1;
    info->aConstraintUsage[limitAt].argvIndex = arg++;
    info->aConstraintUsage[limitAt].omit = 1;
    std::string plan;
    // The cost falls tenfold per condition taken (two conditions give 1e4), so SQLite prefers
    // plans that push more conditions into the view.
    double cost = 1e6;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (i == limitAt || !c.usable || c.iColumn < 0 || c.iColumn >= limitColumn) continue;
        const char* op = operatorOf(c.op);
        if (!op) continue;
        // Asking with -1 tests whether the IN list can be handled all at once, and 1 requests it.
        // filter then gets the whole list through sqlite3_vtab_in_first and sqlite3_vtab_in_next.
        bool in = c.op == SQLITE_INDEX_CONSTRAINT_EQ && sqlite3_vtab_in(info, i, -1);
        if (in) sqlite3_vtab_in(info, i, 1);
        if (!takesNoValue(c.op)) info->aConstraintUsage[i].argvIndex = arg++;
        // With omit set, SQLite does not check the condition again, so every condition in the plan
        // must end up in the generated SQL.
        info->aConstraintUsage[i].omit = 1;
        plan += std::to_string(c.iColumn) + ":" + std::to_string(c.op) + (in ? ":in" : "") + ";";
        cost /= 10;
    }
    // idxStr reaches filter as is. needToFreeIdxStr makes SQLite free this mprintf'd copy.
    info->idxStr = sqlite3_mprintf("%s", plan.c_str());
    info->needToFreeIdxStr = 1;
    info->estimatedCost = cost;
    return SQLITE_OK;
}

// A new cursor has no statement and reports eof until filter runs.
int open(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
    auto* c = new (std::nothrow) Cursor;
    if (!c) return SQLITE_NOMEM;
    *out = &c->base;
    return SQLITE_OK;
}

int close(sqlite3_vtab_cursor* cur) {
    auto* c = reinterpret_cast<Cursor*>(cur);
    releaseStatement(c);
    delete c;
    return SQLITE_OK;
}

// Each row stepped advances rowid. At the end, or on an error, eof is set; an error also reports
// the connection's message.
int next(sqlite3_vtab_cursor* cur) {
    auto* c = reinterpret_cast<Cursor*>(cur);
    int rc = sqlite3_step(c->stmt);
    if (rc == SQLITE_ROW) {
        ++c->rowid;
        return SQLITE_OK;
    }
    c->eof = true;
    if (rc == SQLITE_DONE) return SQLITE_OK;
    setError(cur->pVtab, sqlite3_errmsg(reinterpret_cast<Table*>(cur->pVtab)->db));
    return rc;
}

int filter(sqlite3_vtab_cursor* cur, int, const char* idxStr, int argc, sqlite3_value** argv) {
    auto* c = reinterpret_cast<Cursor*>(cur);
    auto* t = reinterpret_cast<Table*>(cur->pVtab);
    // SQLite may call filter again on the same cursor, so the statement of the earlier scan goes
    // back to the cache first.
    releaseStatement(c);
    c->eof = true;
    c->rowid = 0;
    // argv[0] is always the row limit, because bestIndex gave the limit argvIndex 1.
    if (argc < 1) return SQLITE_ERROR;
    std::vector<Planned> plan;
    if (!parsePlan(idxStr ? idxStr : "", t->columns.size(), plan)) return SQLITE_ERROR;

    // Conditions in the order of their arguments; values bound in that order.
    std::vector<MemberListCondition> conditions;
    std::vector<sqlite3_value*> values;
    // Values of IN lists live only until the next one is read: keep copies.
    struct Copies {
        std::vector<sqlite3_value*> items;
        ~Copies() {
            for (sqlite3_value* v : items) sqlite3_value_free(v);
        }
    } copies;
    int arg = 1;
    for (const Planned& p : plan) {
        conditions.push_back(conditionOf(t->columns, p));
        if (takesNoValue(p.op)) continue;
        // A value-taking condition with no argument left means the plan and argv disagree.
        if (arg >= argc) return SQLITE_ERROR;
        sqlite3_value* v = argv[arg++];
        if (!p.in) {
            values.push_back(v);
            continue;
        }
        sqlite3_value* element = nullptr;
        // Example: x IN (1, 2, 3) yields three copies, three bound values and inValues 3, so the
        // statement reads IN (?, ?, ?).
        for (int rc = sqlite3_vtab_in_first(v, &element); rc == SQLITE_OK && element;
             rc = sqlite3_vtab_in_next(v, &element)) {
            sqlite3_value* copy = sqlite3_value_dup(element);
            if (!copy) return SQLITE_NOMEM;
            copies.items.push_back(copy);
            values.push_back(copy);
            ++conditions.back().inValues;
        }
    }
    // The text depends only on the columns, operators and list lengths, not on the values, so
    // repeated scans of the same shape reuse a kept statement.
    c->sql = memberListStatement(conditions);
    c->stmt = t->idle.take(c->sql);
    if (!c->stmt) {
        const int rc = sqlite3_prepare_v2(t->db, c->sql.c_str(), -1, &c->stmt, nullptr);
        if (rc != SQLITE_OK) {
            setError(cur->pVtab, sqlite3_errmsg(t->db));
            c->stmt = nullptr;
            return rc;
        }
    }
    // The values are bound to parameters 1 to k in plan order, and the limit takes k+1, matching
    // the trailing LIMIT ?.
    int index = 1;
    for (sqlite3_value* v : values) sqlite3_bind_value(c->stmt, index++, v);
    sqlite3_bind_value(c->stmt, index, argv[0]);
    c->eof = false;
    // Steps once so the first row is loaded, or eof is set, before SQLite calls eof.
    return next(cur);
}

int eof(sqlite3_vtab_cursor* cur) { return reinterpret_cast<Cursor*>(cur)->eof ? 1 : 0; }

// The hidden row_limit column and any index past it read as null.
int column(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int i) {
    auto* c = reinterpret_cast<Cursor*>(cur);
    auto* t = reinterpret_cast<Table*>(cur->pVtab);
    if (i >= 0 && i < static_cast<int>(t->columns.size())) sqlite3_result_value(ctx, sqlite3_column_value(c->stmt, i));
    else sqlite3_result_null(ctx);
    return SQLITE_OK;
}

int rowid(sqlite3_vtab_cursor* cur, sqlite3_int64* out) {
    *out = reinterpret_cast<Cursor*>(cur)->rowid;
    return SQLITE_OK;
}

sqlite3_module makeModule() {
    sqlite3_module m{};
    m.iVersion = 0;
    m.xCreate = nullptr;  // eponymous only: usable as ks_member_list(n) without CREATE VIRTUAL TABLE
    m.xConnect = connect;
    m.xBestIndex = bestIndex;
    m.xDisconnect = disconnect;
    // With xCreate null and xConnect set, the module is eponymous-only.
    m.xDestroy = disconnect;
    m.xOpen = open;
    m.xClose = close;
    m.xFilter = filter;
    m.xNext = next;
    m.xEof = eof;
    m.xColumn = column;
    m.xRowid = rowid;
    return m;
}

const sqlite3_module kModule = makeModule();

// An auto-extension entry point. Through sqlite3_auto_extension it runs for each new connection
// and installs the module there.
int autoInstall(sqlite3* db, const char**, const sqlite3_api_routines*) { return installMemberListTable(db); }

}  // namespace

// Example: {"name", "LIKE"} and {"id", "IN", 2} give SELECT * FROM vMemberList WHERE "name" LIKE ?
// AND "id" IN (?, ?) LIMIT ?.
std::string memberListStatement(const std::vector<MemberListCondition>& conditions) {
    std::string where;
    for (const MemberListCondition& c : conditions) {
        where += where.empty() ? " WHERE " : " AND ";
        where += quoted(c.column) + " " + c.op;
        if (c.op == "IN") {
            // An empty list matches nothing.
            std::string list;
            for (int i = 0; i < c.inValues; ++i) list += list.empty() ? "?" : ", ?";
            where += list.empty() ? " (NULL)" : " (" + list + ")";
        } else if (c.op != "IS NULL" && c.op != "IS NOT NULL") {
            where += " ?";
        }
    }
    return std::string("SELECT * FROM ") + kView + where + " LIMIT ?";
}

// Rebuilds the conditions of an idxStr plan outside a scan by reading the view's columns afresh.
// Every IN condition gets the same inValues count, and both a bad view and a bad plan throw.
std::vector<MemberListCondition> memberListConditions(sqlite3* db, std::string_view plan, int inValues) {
    std::vector<std::pair<std::string, std::string>> view;
    if (viewColumns(db, view) != SQLITE_OK) throw Error(std::string("ks_member_list: ") + sqlite3_errmsg(db));
    std::vector<std::string> columns;
    for (const auto& column : view) columns.push_back(column.first);
    std::vector<Planned> planned;
    if (!parsePlan(plan, columns.size(), planned))
        throw Error("ks_member_list: not a plan of the member list: " + std::string(plan));
    std::vector<MemberListCondition> out;
    for (const Planned& p : planned) {
        out.push_back(conditionOf(columns, p));
        if (p.in) out.back().inValues = inValues;
    }
    return out;
}

int installMemberListTable(sqlite3* db) { return sqlite3_create_module(db, "ks_member_list", &kModule, nullptr); }

// call_once adds the auto-extension once per process. It reaches connections opened after this
// call, not ones already open.
void registerSqlExtensions() {
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(autoInstall));
    });
}

}  // namespace ks::refdb
