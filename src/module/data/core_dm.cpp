/*
 * Wraps the module's database connection, plus an optional slave connection, with the statement,
 * loading and lookup helpers that screens call. Every statement passes through ExecQuery.
 * ExecQuery picks the master or the slave from a "--UseSlave" marker in the SQL, can log the
 * statement, and on failure can roll back an open transaction before rethrowing. Scripts are
 * fetched by number from the host and formatted with arguments; the checked path rejects the
 * host's answer for an empty or missing script before formatting. The host's condition dialog
 * returns a hex-encoded statement and parameter values as key=value lines. The instance lives in
 * the global CoreDM, which CoreDMCallback creates and deletes.
 */
#include "module/data/core_dm.h"

#include <algorithm>

#include "base/error.h"
#include "base/format_settings.h"
#include "base/hex.h"
#include "base/text_codec.h"
#include "kestrel/strings.h"
#include "module/data/debug_script.h"
#include "module/frame/host_look.h"
#include "module/frame/ks_application.h"

namespace ksc {

// Set by CoreDMCallback on evStart and cleared before deletion on evRelease.
TCoreDM* CoreDM = nullptr;

namespace {

const char* const kSource = "CoreDm";

// Log records never stop the work they describe.
void Log(int level, const std::string& text, std::string_view action) {
    // Errors from the host log are swallowed, so a logging failure never replaces the error being
    // logged or stops a statement.
    try {
        if (KsAppExists() && KsApp().HostAttached()) KsApp().WriteLog(level, kSource, text, action);
    } catch (...) {
    }
}

// Any text holding either marker counts as the host's failure answer, wherever the marker appears.
bool IsScriptFailure(std::string_view text) {
    return text.find("为空") != std::string_view::npos || text.find("不存在") != std::string_view::npos;
}

// The host answers a missing or empty script with a text saying so. That answer
// is judged as the host gave it, before the arguments (which may hold whatever a
// person typed, "不存在" included) are formatted into it.
std::string FormatCheckedScript(int no, std::span<const ks::Value> args) {
    const std::string script = KsApp().GetScript(no);
    if (IsScriptFailure(script)) throw ks::Error(script);
    // The script is fetched twice: once raw for the check, then formatted with the arguments for
    // use.
    return KsApp().FormatScript(no, args);
}

// A value's text as a field shows it (dates in the process formats).
std::string FieldText(const ks::Value& v) {
    // Dates go through ks::dateTimeToText so that lists and combo values use the process formats;
    // every other kind uses asString.
    if (v.kind() == ks::Value::Kind::DateTime) return ks::dateTimeToText(v.asDateTime());
    return v.asString();
}

// Spelled True/False for the environment report.
std::string BoolText(bool b) { return b ? "True" : "False"; }

int ColumnOf(const ks::Query& q, std::string_view fieldName) {
    // An empty field name picks the first column, or -1 when the result has no columns; callers
    // then return no values.
    if (fieldName.empty()) return q.fields().empty() ? -1 : 0;
    int col = q.fieldIndex(fieldName);
    // A named field that is missing throws instead of yielding an empty value.
    if (col < 0) throw ks::Error("字段名称 " + std::string(fieldName) + " 不存在.");
    return col;
}

// Key=value lines; the first line of a name wins and lines without '=' are skipped.
std::string LineValue(std::string_view text, std::string_view name) {
    // Lines end at CR or LF, so a CRLF pair yields an empty line, which is skipped; names compare
    // without case. For "A=1\r\na=2" and name "a" the result is "1". Only the first '=' splits a
    // line, so a value may contain further '=' characters.
    std::size_t pos = 0;
    // pos can equal the size after a trailing line break; the final empty line is then examined
    // before the loop stops.
    while (pos <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        std::size_t eq = line.find('=');
        if (eq != std::string_view::npos && ks::equalsIgnoreCase(line.substr(0, eq), name))
            return std::string(line.substr(eq + 1));
        if (end == std::string_view::npos) break;
        pos = end + 1;
    }
    return {};
}

}  // namespace

// A slave connection is requested only from library version 3 and only through IKSLibrary3. A
// failed call or a zero handle leaves it unset.
TCoreDM::TCoreDM() : ks::ui::Component(nullptr, "CoreDM") {
    if (KsAppExists() && KsApp().LibraryAttached() && KsApp().LibraryVersion() >= 3) {
        ks::ComPtr<ks::IKSLibrary2> lib(KsApp().Library());
        if (auto lib3 = lib.as<ks::IKSLibrary3>()) {
            ks::KsHandle handle = 0;
            if (ks::succeeded(lib3->GetSlaveConnection(&handle)) && handle != 0) AttachSlave(handle);
        }
    }
}

void TCoreDM::AttachSlave(ks::KsHandle handle) {
    // A zero handle drops any slave connection.
    if (!handle) {
        slave_.reset();
        return;
    }
    auto slave = std::make_unique<ks::Connection>();
    // The new connection is attached before it replaces the old one, so if attachShared throws,
    // slave_ keeps its previous value.
    slave->attachShared(static_cast<std::uintptr_t>(handle));
    slave_ = std::move(slave);
}

TCoreDM::~TCoreDM() {
    // The data port is cleared only while it still points at this instance.
    if (CoreDataPort() == this) SetCoreDataPort(nullptr);
    RemoveLogHandlers();
}

// ---------------------------------------------------------------------------
// Statement running

std::unique_ptr<ks::Query> TCoreDM::NewQuery(bool ParamCheck) {
    // Each query starts with the connection's command timeout, and the caller owns it.
    auto q = std::make_unique<ks::Query>(&ADOConnection1, ParamCheck);
    q->setCommandTimeout(ADOConnection1.commandTimeout());
    return q;
}

void TCoreDM::ExecQuery(ks::Query& Query, bool Open, int LogLevel, std::string_view Note, bool LogDetails,
                        bool RollbackOnError, bool Direct) {
    // Restore puts back the caller's connection and ExecuteNoRecords when the call returns or
    // throws, so a reused query keeps its own settings.
    ks::Connection* const savedConnection = Query.connection();
    const bool savedNoRecords = Query.executeNoRecords();
    struct Restore {
        ks::Query& q;
        ks::Connection* connection;
        bool noRecords;
        ~Restore() {
            q.setExecuteNoRecords(noRecords);
            q.setConnection(connection);
        }
    } restore{Query, savedConnection, savedNoRecords};

    // Only queries on one of this object's two connections are rerouted; a query on any other
    // connection keeps it. The marker counts anywhere in the SQL text, comments included.
    if (savedConnection == &ADOConnection1 || savedConnection == SlaveConnection())
        Query.setConnection(Query.sql().find("--UseSlave") != std::string::npos ? SlaveConnection() : &ADOConnection1);

    // Built lazily, so the statement text is formatted only when it is logged.
    auto detail = [&] { return DebugScript(Query) + "\r\n备注:" + std::string(Note); };
    if (LogDetails) Log(LogLevel, detail(), "执行详情");
    try {
        if (Direct) {
            if (!Query.connection()) throw ks::Error("查询没有指定数据库连接。");
            // Direct skips open and execSql and attaches the result of running the text on the
            // connection itself.
            Query.attach(Query.connection()->execute(Query.sql(), nullptr, true, nullptr, Query.commandTimeout()));
        } else if (Open) {
            // Opening sets ExecuteNoRecords false so that rows come back; the execute branch sets
            // it true.
            Query.setExecuteNoRecords(false);
            Query.open();
        } else {
            Query.setExecuteNoRecords(true);
            Query.execSql();
        }
    } catch (...) {
        // A failing rollback is swallowed, and the bare throw rethrows the statement's original
        // exception.
        if (RollbackOnError) {
            Log(LogLevel, detail(), "回滚事物");
            try {
                Rollback();
            } catch (...) {
                // The statement's own error is the one the caller sees.
            }
        }
        throw;
    }
}

void TCoreDM::Rollback() {
    ks::Query q(&ADOConnection1, false);
    // @@TRANCOUNT makes this a no-op outside a transaction.
    q.setSql("IF @@TRANCOUNT>0 ROLLBACK TRAN");
    // RollbackOnError is false, so a failing rollback cannot call Rollback again.
    ExecQuery(q, false, 0, "取消事务", false, false);
}

void TCoreDM::ExecQuietly(ks::Query& Query) {
    // ExecQuery's own rollback would log the statement with its parameters.
    try {
        // No details are logged and ExecQuery does not roll back; the rollback below then runs
        // without the statement ever being logged.
        ExecQuery(Query, false, 0, {}, false, false);
    } catch (...) {
        try {
            Rollback();
        } catch (...) {
            // The statement's own error is the one the caller sees.
        }
        throw;
    }
}

void TCoreDM::RunScript(ks::Query& Query, int ScriptNo, std::span<const ks::Value> Args, int Mode) {
    // Mode 1 opens a result and mode 2 executes without records. Any other mode only sets the SQL,
    // leaving the run to the caller.
    Query.setSql(KsApp().FormatScript(ScriptNo, Args));
    if (Mode == 1) ExecQuery(Query, true, 0, {}, true, true);
    else if (Mode == 2) ExecQuery(Query, false, 0, {}, true, true);
}

void TCoreDM::OpenSQL(ks::Query* DataSet, std::string_view SQL, bool ExecOnly) {
    // Without a dataset, the SQL runs once on a temporary query, with rollback on error.
    if (!DataSet) {
        ks::Query q(&ADOConnection1, false);
        q.setSql(std::string(SQL));
        ExecQuery(q, false, 0, {}, true, true);
        return;
    }
    DataSet->close();
    DataSet->setSql(std::string(SQL));
    ks::Connection* const saved = DataSet->connection();
    struct Restore {
        ks::Query* q;
        ks::Connection* connection;
        ~Restore() { q->setConnection(connection); }
    } restore{DataSet, saved};
    // The same routing as in ExecQuery, with the saved connection restored on return. This path
    // logs before running but never rolls back.
    if (saved == &ADOConnection1 || saved == SlaveConnection())
        DataSet->setConnection(DataSet->sql().find("--UseSlave") != std::string::npos ? SlaveConnection()
                                                                                      : &ADOConnection1);
    Log(0, DebugScript(*DataSet) + "\r\n备注:", "执行详情");
    if (ExecOnly) DataSet->execSql();
    else DataSet->open();
}

void TCoreDM::OpenScript(ks::Query* DataSet, int ScriptNo, bool ExecOnly, std::span<const ks::Value> Args) {
    // The checked formatting runs first, so a missing script throws before the dataset is closed.
    OpenSQL(DataSet, FormatCheckedScript(ScriptNo, Args), ExecOnly);
}

// ---------------------------------------------------------------------------
// Loading

void TCoreDM::LoadSQL(ks::MemTable& Table, std::string_view SQL, const TLoadCallback& Callback, bool Direct,
                      bool Reload, bool KeepReadOnly) {
    // Checks the text as given; the argument-free LoadScript overload passes the raw script here.
    if (IsScriptFailure(SQL)) throw ks::Error(std::string(SQL));
    LoadRows(Table, SQL, Callback, Direct, Reload, KeepReadOnly);
}

void TCoreDM::LoadRows(ks::MemTable& Table, std::string_view SQL, const TLoadCallback& Callback, bool Direct,
                       bool Reload, bool KeepReadOnly) {
    // The rows are copied straight from the database in one pass.
    ks::Query q(&ADOConnection1, false);
    q.setClientCursor(false);
    q.setCommandTimeout(ADOConnection1.commandTimeout());
    q.setSql(std::string(SQL));
    // Loads never roll back on failure; Direct is passed through.
    ExecQuery(q, true, 0, {}, true, false, Direct);
    // Reload with no callback, or with KeepReadOnly, replaces content and structure in one load;
    // KeepReadOnly then ignores the callback and leaves the fields read-only. Reload with a
    // callback rebuilds the structure, lets the callback adjust it while the table is closed, then
    // appends the rows. Without Reload, rows are appended to the existing table only when there
    // are any.
    if (Reload && (!Callback || KeepReadOnly)) {
        Table.loadFrom(q.rows(), true);
        if (!KeepReadOnly) Table.setFieldsReadOnly(false);
    } else if (Reload) {
        Table.close();
        Table.copyStructureFrom(q.rows());
        Table.setFieldsReadOnly(false);
        Callback(Table);
        Table.open();
        Table.appendRowsFrom(q.rows(), true);
    } else if (!q.eof()) {
        Table.appendRowsFrom(q.rows(), true);
    }
}

void TCoreDM::LoadScript(ks::MemTable& Table, int ScriptNo, std::span<const ks::Value> Args,
                         const TLoadCallback& Callback, bool Direct, bool Reload, bool KeepReadOnly) {
    LoadRows(Table, FormatCheckedScript(ScriptNo, Args), Callback, Direct, Reload, KeepReadOnly);
}

// Formats no arguments and checks the raw script through LoadSQL.
void TCoreDM::LoadScript(ks::MemTable& Table, int ScriptNo, const TLoadCallback& Callback, bool Direct, bool Reload,
                         bool KeepReadOnly) {
    LoadSQL(Table, KsApp().GetScript(ScriptNo), Callback, Direct, Reload, KeepReadOnly);
}

// ---------------------------------------------------------------------------
// Values and lists

void TCoreDM::SQLValue(std::string_view SQL, std::string_view FieldName, std::string& Value,
                       std::string_view Separator, bool Concat) {
    ks::Query q(&ADOConnection1, false);
    q.setSql(std::string(SQL));
    ExecQuery(q, true, 0, {}, true, true);
    // An unknown field name throws before Value is cleared, so the caller's string is kept in that
    // case.
    const int col = ColumnOf(q, FieldName);
    Value.clear();
    // An empty result or a column-less result gives an empty string.
    if (q.eof() || col < 0) return;
    if (!Concat) {
        Value = FieldText(q.field(static_cast<std::size_t>(col)));
        return;
    }
    // Concatenation joins every row with the separator, or CRLF when none is given. For rows "a"
    // and "b" with separator "," the result is "a,b".
    const std::string_view sep = Separator.empty() ? std::string_view("\r\n") : Separator;
    for (bool first = true; !q.eof(); q.next(), first = false) {
        if (!first) Value += sep;
        Value += FieldText(q.field(static_cast<std::size_t>(col)));
    }
}

void TCoreDM::ScriptValue(int ScriptNo, std::span<const ks::Value> Args, std::string& Value, bool Concat,
                          std::string_view FieldName) {
    // Formats without the failure check and always uses the CRLF default separator when Concat is
    // set.
    SQLValue(KsApp().FormatScript(ScriptNo, Args), FieldName, Value, {}, Concat);
}

bool TCoreDM::SQLToList(std::string_view SQL, std::vector<std::string>& List, std::string_view FieldName) {
    ks::Query q(&ADOConnection1, false);
    q.setSql(std::string(SQL));
    ExecQuery(q, true, 0, {}, true, true);
    const int col = ColumnOf(q, FieldName);
    // Reports whether any row came back, even when there is no column to read. List is appended
    // to, never cleared.
    const bool any = !q.eof();
    for (; !q.eof() && col >= 0; q.next()) List.push_back(FieldText(q.field(static_cast<std::size_t>(col))));
    return any;
}

bool TCoreDM::ScriptToList(int ScriptNo, std::span<const ks::Value> Args, std::string_view FieldName,
                           std::vector<std::string>& List) {
    return SQLToList(KsApp().FormatScript(ScriptNo, Args), List, FieldName);
}

ks::DateTime TCoreDM::ServerTime() {
    ks::Query q(&ADOConnection1, false);
    q.setSql("SELECT getdate()");
    ExecQuery(q, true, 0, "获取服务器时间", true, true);
    // Reads the server's clock from the single row of the result.
    return q.field(0).asDateTime();
}

void TCoreDM::FillImageCombo(ks::ui::EditorProperties* Combo, std::string_view Table, std::string_view ValueField,
                             std::string_view DescField, std::string_view DefaultFlagField, std::string& DefaultValue) {
    // Only drop-down list editors are accepted. Value, description and flag are read by position
    // as columns 0, 1 and 2.
    if (!Combo || Combo->kind != ks::ui::EditorKind::DropDownList) throw ks::Error("无效的下拉列表.");
    std::string sql = "select " + std::string(ValueField) + ", " + std::string(DescField);
    if (!DefaultFlagField.empty()) sql += ", " + std::string(DefaultFlagField);
    sql += " from " + std::string(Table);
    ks::Query q(&ADOConnection1, false);
    q.setSql(sql);
    ExecQuery(q, true, 0, {}, true, true);
    Combo->items.clear();
    DefaultValue.clear();
    for (; !q.eof(); q.next()) {
        std::string value = FieldText(q.field(0));
        Combo->items.push_back({ks::Value(value), FieldText(q.field(1))});
        // A row whose flag text is "1" becomes the default; when several rows are flagged, the
        // last one wins.
        if (!DefaultFlagField.empty() && FieldText(q.field(2)) == "1") DefaultValue = value;
    }
}

void TCoreDM::FillImageCombo(ks::ui::EditorProperties* Combo, ks::MemTable& Data, std::string_view ValueField,
                             std::string_view DescField, std::string_view DefaultFlagField, std::string& DefaultValue) {
    if (!Combo || Combo->kind != ks::ui::EditorKind::DropDownList) throw ks::Error("无效的下拉列表.");
    Combo->items.clear();
    DefaultValue.clear();
    // An inactive table leaves the combo empty and the default cleared.
    if (!Data.active()) return;
    const ks::Field& value = Data.fieldByName(ValueField);
    const ks::Field& desc = Data.fieldByName(DescField);
    const ks::Field* flag = DefaultFlagField.empty() ? nullptr : &Data.fieldByName(DefaultFlagField);
    const bool hasRows = !Data.isEmpty();
    // The current row is saved before the loop and restored after it. On an empty table no
    // bookmark is taken and the loop body never runs.
    const ks::Bookmark mark = hasRows ? Data.bookmark() : ks::Bookmark{};
    for (Data.first(); !Data.eof() && hasRows; Data.next()) {
        std::string v = FieldText(value.value());
        Combo->items.push_back({ks::Value(v), FieldText(desc.value())});
        if (flag && FieldText(flag->value()) == "1") DefaultValue = v;
    }
    if (hasRows) Data.gotoBookmark(mark);
}

// ---------------------------------------------------------------------------
// User parameters

void TCoreDM::SaveUserParameter(int ProductId, int ProgramId, int ParamNo, int UserMode, int UserId,
                                std::string_view Name, std::string_view Value, std::string_view Description,
                                std::string_view DefaultValue) {
    TKsApplication& app = KsApp();
    // UserMode 2 saves under the host id, 3 under the given UserId, and any other mode under the
    // logged-in user. The mode itself is also sent as the privilege.
    int user = UserMode == 2 ? app.GetHostId() : UserMode == 3 ? UserId : app.GetUserInfo().UserId;
    auto q = NewQuery(true);
    q->setSql(
        "Exec SavedOneUserParameters :ProductID, :ProgramID, :ParamNo, :UserID, :PName, :PValue, :PDescrip, "
        ":Privilege, :PDefaultValue");
    q->paramByName("ProductID").setAsInteger(ProductId);
    q->paramByName("ProgramID").setAsInteger(ProgramId);
    q->paramByName("ParamNo").setAsInteger(ParamNo);
    q->paramByName("UserID").setAsInteger(user);
    q->paramByName("PName").setAsString(std::string(Name));
    q->paramByName("PValue").setAsString(std::string(Value));
    // A blank or whitespace-only description falls back to the parameter name.
    q->paramByName("PDescrip").setAsString(ks::trim(Description).empty() ? std::string(Name) : std::string(Description));
    q->paramByName("Privilege").setAsInteger(UserMode);
    q->paramByName("PDefaultValue").setAsString(std::string(DefaultValue));
    ExecQuery(*q, false, 0, {}, true, true);
}

bool TCoreDM::LoadUserParameters(int ProductId, int ProgramId, std::vector<std::string>& List, int Scope) {
    // The empty field name takes the first column of each row, appended to List.
    return ScriptToList(87, {ks::Value(KsApp().GetUserInfo().UserId), ks::Value(ProductId), ks::Value(ProgramId),
                             ks::Value(Scope)},
                        {}, List);
}

// ---------------------------------------------------------------------------
// Host query dialog

ks::Query& TCoreDM::PrepareHostQuery(ks::Query& Query, std::string_view QueryName, bool Silent,
                                     std::string_view ParamText, bool& Answered) {
    TKsApplication& app = KsApp();
    const int id = app.LookupQueryId(QueryName);
    ks::ComPtr<ks::IKSExtention> component = app.LoadComponent("KS.System");
    std::string request(ParamText);
    // Silent appends a line asking the component not to show its dialog.
    if (Silent) request += "\r\n##NoDialog=1";
    ks::KsString text(ks::utf8ToUtf16(request));
    std::int32_t answer = 0;
    // On failure, the component's last error text becomes the exception message.
    if (ks::failed(component->Execute(23, id, text.inout(), &answer))) {
        ks::KsString error;
        component->GetLastError(error.put());
        throw ks::Error(ks::utf16ToUtf8(error.view()));
    }
    // Only an answer of 1 counts. Otherwise the query is returned untouched, and both RunHostQuery
    // overloads skip execution.
    Answered = answer == 1;
    if (!Answered) return Query;
    // The component's returned lines come first, so one of its names wins over the same name in
    // ParamText. ParamText supplies the names the component leaves out.
    const std::string lines = ks::utf16ToUtf8(text.view()) + "\r\n" + std::string(ParamText);
    Query.close();
    Query.setParamCheck(true);
    // ParamCheck is set before the SQL so that the statement's parameters exist. Each is then
    // sized 8000 and filled from the line of its name, or left empty when no such line exists.
    Query.setSql(ks::hexToString(LineValue(lines, "$SQL")));
    for (ks::Parameter& p : Query.parameters()) {
        p.setSize(8000);
        p.setAsString(LineValue(lines, p.name()));
    }
    return Query;
}

void TCoreDM::RunHostQuery(ks::MemTable* Table, std::string_view QueryName, bool Silent, std::string_view ParamText) {
    if (!Table) throw ks::Error("请指定返回数据集对象。");
    ks::Query q(&ADOConnection1, true);
    bool answered = false;
    PrepareHostQuery(q, QueryName, Silent, ParamText, answered);
    if (!answered) return;
    ExecQuery(q, true, 0, {}, true, true);
    // The table's content and structure are replaced by the result, and its fields are made
    // writable.
    Table->loadFrom(q.rows(), true);
    Table->setFieldsReadOnly(false);
}

void TCoreDM::RunHostQuery(ks::Query* Query, std::string_view QueryName, bool Silent, std::string_view ParamText) {
    if (!Query) throw ks::Error("请指定返回数据集对象。");
    bool answered = false;
    PrepareHostQuery(*Query, QueryName, Silent, ParamText, answered);
    if (!answered) return;
    ExecQuery(*Query, true, 0, {}, true, true);
}

// ---------------------------------------------------------------------------
// Event suspension

void TCoreDM::SuspendSaveEvents(ks::MemTable& Table) {
    // Only a table's first suspension saves its handlers, so a second call before resuming keeps
    // the originals instead of saving the cleared ones.
    auto it = std::find_if(saveEvents_.begin(), saveEvents_.end(), [&](const TSavedEvents& e) { return e.Table == &Table; });
    if (it == saveEvents_.end())
        saveEvents_.push_back({&Table, Table.afterScroll, Table.beforeScroll, Table.afterPost, Table.beforePost});
    Table.afterScroll = nullptr;
    Table.beforeScroll = nullptr;
    Table.afterPost = nullptr;
    Table.beforePost = nullptr;
}

void TCoreDM::ResumeSaveEvents(ks::MemTable& Table, int Flags) {
    auto it = std::find_if(saveEvents_.begin(), saveEvents_.end(), [&](const TSavedEvents& e) { return e.Table == &Table; });
    // A table that was never suspended is left as it is.
    if (it == saveEvents_.end()) return;
    Table.afterScroll = std::move(it->AfterScroll);
    Table.beforeScroll = std::move(it->BeforeScroll);
    Table.afterPost = std::move(it->AfterPost);
    Table.beforePost = std::move(it->BeforePost);
    saveEvents_.erase(it);
    // Flags then fire the restored handlers once: 1 afterScroll, 2 beforeScroll, 4 afterPost, 8
    // beforePost, 16 afterDelete, 32 beforeDelete. For example, Flags 5 calls afterScroll and
    // afterPost. The delete handlers are never suspended, but can still be fired this way.
    const std::pair<int, ks::MemTable::Event*> handlers[] = {
        {1, &Table.afterScroll}, {2, &Table.beforeScroll}, {4, &Table.afterPost},
        {8, &Table.beforePost},  {16, &Table.afterDelete}, {32, &Table.beforeDelete},
    };
    for (const auto& [bit, handler] : handlers)
        if ((Flags & bit) && *handler) (*handler)(Table);
}

// ---------------------------------------------------------------------------
// Environment report

std::string TCoreDM::EnvironmentText() const {
    // Two blocks of name:value lines: the process format settings, then the editor formats.
    const ks::FormatSettings& f = ks::formatSettings();
    const TEditorFormats& e = EditorFormats;
    std::string t = "-C++ 环境";
    t += "\r\nCurrencyString:" + f.currencyString;
    t += "\r\nCurrencyDecimals:" + std::to_string(f.currencyDecimals);
    t += "\r\nDateSeparator:" + std::string(1, f.dateSeparator);
    t += "\r\nTimeSeparator:" + std::string(1, f.timeSeparator);
    t += "\r\nLongDateFormat:" + f.longDateFormat;
    t += "\r\nShortDateFormat" + f.shortDateFormat;
    t += "\r\nLongTimeFormat:" + f.longTimeFormat;
    t += "\r\nShortTimeFormat:" + f.shortTimeFormat;
    t += "\r\n\r\n-Dev 环境";
    t += "\r\nAssignedCurrencyFormat:" + BoolText(e.AssignedCurrencyFormat);
    t += "\r\nAssignedRegExprDateEditMask:" + BoolText(e.AssignedRegExprDateEditMask);
    t += "\r\nAssignedRegExprDateTimeEditMask:" + BoolText(e.AssignedRegExprDateTimeEditMask);
    t += "\r\nAssignedStandardDateEditMask:" + BoolText(e.AssignedStandardDateEditMask);
    t += "\r\nAssignedStandardDateTimeEditMask:" + BoolText(e.AssignedStandardDateTimeEditMask);
    t += "\r\nAssignedStartOfWeek:" + BoolText(e.AssignedStartOfWeek);
    t += "\r\nCurrencyFormat:" + e.CurrencyFormat;
    t += "\r\nDateEditFormat:" + e.DateEditFormat;
    t += "\r\nDateEditMask:" + e.DateEditMask;
    t += "\r\nMaskedDateEditFormat:" + e.MaskedDateEditFormat;
    t += "\r\nMaskedDateTimeEditFormat:" + e.MaskedDateTimeEditFormat;
    t += "\r\nRegExprDateEditMask:" + e.RegExprDateEditMask;
    t += "\r\nRegExprDateTimeEditMask:" + e.RegExprDateTimeEditMask;
    t += "\r\nStandardDateEditMask:" + e.StandardDateEditMask;
    t += "\r\nStandardDateTimeEditMask:" + e.StandardDateTimeEditMask;
    t += "\r\nUseProcessDateTimeFormats:" + BoolText(e.UseProcessDateTimeFormats);
    return t;
}

void TCoreDM::LogEnvironment(std::string_view Stage) {
    Log(0, EnvironmentText(), "(" + std::string(Stage) + ")系统环境变量");
}

// ---------------------------------------------------------------------------
// Connection

void TCoreDM::InstallLogHandlers() {
    // Installed only for connections opened from a connection string; UseHostConnection removes
    // them.
    ADOConnection1.onBeforeExecute = [](ks::Connection&, std::string_view sql) { Log(4, std::string(sql), "SQL执行"); };
    ADOConnection1.onAfterExecute = [](ks::Connection& c, std::string_view,
                                       const std::vector<ks::ProviderError>& errors) {
        for (const ks::ProviderError& e : errors) {
            Log(5,
                "错误ID:" + std::to_string(e.number) + "\r\n" + "来源:" + e.source + "\r\n" + "描述:" +
                    e.description,
                "SQL执行失败");
            // On kDbErrFail from a connected connection, the connection is closed and the host's
            // RefreshWait is called, with host errors swallowed.
            if (c.connected() && e.number == ks::kDbErrFail) {
                c.close();
                try {
                    if (KsAppExists() && KsApp().HostAttached()) KsApp().RefreshWait();
                } catch (...) {
                }
            }
        }
    };
}

void TCoreDM::RemoveLogHandlers() {
    ADOConnection1.onBeforeExecute = nullptr;
    ADOConnection1.onAfterExecute = nullptr;
}

void TCoreDM::UseHostConnection(ks::KsHandle connection) {
    // A host-shared connection runs without these log handlers. The handle is kept so Reconnect
    // can attach it again, and the three member queries take the shared connection's timeout.
    RemoveLogHandlers();
    ADOConnection1.close();
    hostHandle_ = connection;
    ADOConnection1.attachShared(static_cast<std::uintptr_t>(connection));
    for (ks::Query* q : {&queDataSet1, &queDataSet2, &queCommand}) q->setCommandTimeout(ADOConnection1.commandTimeout());
}

void TCoreDM::UseConnectionString(const std::string& connectionString, int commandTimeout) {
    ADOConnection1.close();
    hostHandle_ = 0;
    ADOConnection1.setConnectionString(connectionString);
    ADOConnection1.setCommandTimeout(commandTimeout);
    InstallLogHandlers();
    for (ks::Query* q : {&queDataSet1, &queDataSet2, &queCommand}) q->setCommandTimeout(commandTimeout);
}

void TCoreDM::ApplyDisplayFormats() {
    LogEnvironment("系统");
    const ks::FormatSettings& f = ks::formatSettings();
    // Date editors follow the process formats, and the date-time mask joins the short date and
    // long time formats with a space. The environment is logged before and after, so both states
    // appear in the log.
    EditorFormats.UseProcessDateTimeFormats = true;
    EditorFormats.DateEditFormat = f.shortDateFormat;
    EditorFormats.MaskedDateEditFormat = f.shortDateFormat;
    EditorFormats.MaskedDateTimeEditFormat = f.shortDateFormat + " " + f.longTimeFormat;
    LogEnvironment("修正后");
}

void TCoreDM::ApplyEditorFont(bool useHostFont, const ks::ui::Font& hostFont, const ks::ui::Font& systemFont) {
    Styles.ApplyEditorFont(useHostFont, hostFont, systemFont);
}

void TCoreDM::SetButtonStyle(int lookStyle) {
    ApplyHostLook();
    // The look-and-feel object follows the toolkit's look; a change brings the
    // new look's group colours.
    if (ToolkitLook().Kind != Styles.Look) Styles.LookChanged(ToolkitLook().Kind);
    Styles.SetButtonStyle(lookStyle);
}

void TCoreDM::Reconnect() {
    ADOConnection1.close();
    try {
        // A stored host handle is attached again; without one, the connection opens from its
        // connection string.
        if (hostHandle_) ADOConnection1.attachShared(static_cast<std::uintptr_t>(hostHandle_));
        else ADOConnection1.open();
    } catch (const std::exception&) {
        // The next statement reports the connection failure.
    }
}

// Clearing the handle makes a later Reconnect open from the connection string; the slave is
// dropped as well.
void TCoreDM::DetachConnection() {
    ADOConnection1.close();
    hostHandle_ = 0;
    slave_.reset();
}

// ---------------------------------------------------------------------------

void CoreDMCallback(int event) {
    if (event == evStart) {
        // A repeated start event keeps the existing instance.
        if (CoreDM) return;
        CoreDM = new TCoreDM();
        SetCoreDataPort(CoreDM);
        if (TKsRes* res = KsRes()) {
            // Both image lists are filled with the same image numbers, and only when the resource
            // object exists.
            res->FillImageList(CoreDM->ImgList_16, kCoreImageNumbers, 0);
            res->FillImageList(CoreDM->ImgList_24, kCoreImageNumbers, 0);
        }
    } else if (event == evRelease) {
        TCoreDM* dm = CoreDM;
        // The global is cleared before deletion, so nothing reaches the instance through CoreDM
        // while it is being destroyed.
        CoreDM = nullptr;
        delete dm;
    }
}

}  // namespace ksc
