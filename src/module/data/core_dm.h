#pragma once
// TCoreDM: the module's single data module. It owns the module's connections and
// query objects and every way the screens reach the hospital database: SQL text
// and numbered scripts, loading into in-memory tables, stored procedures with
// their output parameters, the rollback after a failed statement, the execution
// log, the server time, user parameters and the host's query dialog. It also
// carries the shared look of the screens (styles, image lists).
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/datetime.h"
#include "base/value.h"
#include "db/connection.h"
#include "db/query.h"
#include "memtable/mem_table.h"
#include "module/data/core_styles.h"
#include "module/frame/core_data_port.h"
#include "module/frame/ks_res.h"
#include "ui/component.h"
#include "ui/editor_properties.h"

namespace ksc {

// The editors' own format settings (the toolkit's format controller).
struct TEditorFormats {
    bool AssignedCurrencyFormat = false;
    bool AssignedRegExprDateEditMask = false;
    bool AssignedRegExprDateTimeEditMask = false;
    bool AssignedStandardDateEditMask = false;
    bool AssignedStandardDateTimeEditMask = false;
    bool AssignedStartOfWeek = false;
    std::string CurrencyFormat = ",0.00;-,0.00";
    std::string DateEditFormat = "yyyy/m/d";
    std::string DateEditMask = "!0000/90/90;1;_";
    std::string MaskedDateEditFormat = "yyyy/mm/dd";
    std::string MaskedDateTimeEditFormat = "yyyy/mm/dd hh:nn:ss";
    std::string RegExprDateEditMask = "\\d\\d\\d\\d/\\d\\d?/\\d\\d?";
    std::string RegExprDateTimeEditMask = "\\d\\d\\d\\d/\\d\\d?/\\d\\d? \\d\\d?:\\d\\d:\\d\\d";
    std::string StandardDateEditMask = "!0000/99/99;1;_";
    std::string StandardDateTimeEditMask = "!0000/99/99 !90:00:00;1;_";
    // The editors take the process date formats as their own.
    bool UseProcessDateTimeFormats = false;
};

// The event handlers of an in-memory table that SuspendSaveEvents parks.
struct TSavedEvents {
    ks::MemTable* Table = nullptr;
    ks::MemTable::Event AfterScroll, BeforeScroll, AfterPost, BeforePost;
};

class TCoreDM : public ks::ui::Component, public TCoreDataPort {
public:
    // Builds the components; takes the replica connection when the host library
    // is version 3 or later and offers one.
    TCoreDM();
    ~TCoreDM() override;

    // ---- Components ------------------------------------------------------
    ks::Connection ADOConnection1;
    // The replica; ADOConnection1 itself when there is none.
    ks::Connection* SlaveConnection() { return slave_ ? slave_.get() : &ADOConnection1; }
    bool HasSlave() const { return slave_ != nullptr; }
    // Runs the replica on a native connection handle (0 drops the replica).
    void AttachSlave(ks::KsHandle handle);
    ks::Query queDataSet1{&ADOConnection1};
    ks::Query queDataSet2{&ADOConnection1};
    ks::Query queCommand{&ADOConnection1};
    TKsImageList ImgList_16{this, "ImgList_16", 16};
    TKsImageList ImgList_24{this, "ImgList_24", 24};
    TCoreStyles Styles;
    TEditorFormats EditorFormats;

    // ---- Statement running -----------------------------------------------
    // A new query on ADOConnection1 with its command timeout.
    std::unique_ptr<ks::Query> NewQuery(bool ParamCheck);
    // The central statement runner: chooses the connection ("--UseSlave" in the
    // text picks the replica), logs the debug script, runs the text, logs and
    // rolls back on failure when asked, and restores the query's options and
    // connection. The first error reaches the caller unchanged.
    void ExecQuery(ks::Query& Query, bool Open, int LogLevel = 0, std::string_view Note = {}, bool LogDetails = true,
                   bool RollbackOnError = true, bool Direct = false);
    // Mode 1: formatted script opened; 2: executed; otherwise the text only.
    void RunScript(ks::Query& Query, int ScriptNo, std::span<const ks::Value> Args, int Mode);
    void RunScript(ks::Query& Query, int ScriptNo, std::initializer_list<ks::Value> Args, int Mode) {
        RunScript(Query, ScriptNo, std::span<const ks::Value>(Args.begin(), Args.size()), Mode);
    }
    // With a query: runs SQL on it (no rollback); without one: executes SQL on a
    // temporary query with rollback on error.
    void OpenSQL(ks::Query* DataSet, std::string_view SQL, bool ExecOnly);
    void OpenScript(ks::Query* DataSet, int ScriptNo, bool ExecOnly, std::span<const ks::Value> Args = {});
    void OpenScript(ks::Query* DataSet, int ScriptNo, bool ExecOnly, std::initializer_list<ks::Value> Args) {
        OpenScript(DataSet, ScriptNo, ExecOnly, std::span<const ks::Value>(Args.begin(), Args.size()));
    }
    // Runs "IF @@TRANCOUNT>0 ROLLBACK TRAN" on the main connection.
    void Rollback();
    // Executes a statement whose parameters carry a secret (a password, a
    // document holding one): nothing of it reaches the execution log, also when
    // it fails; a failure rolls back and the statement's own error reaches the
    // caller.
    void ExecQuietly(ks::Query& Query);

    // ---- Loading into in-memory tables -------------------------------------
    using TLoadCallback = std::function<void(ks::MemTable&)>;
    void LoadSQL(ks::MemTable& Table, std::string_view SQL, const TLoadCallback& Callback = {}, bool Direct = false,
                 bool Reload = true, bool KeepReadOnly = false);
    void LoadScript(ks::MemTable& Table, int ScriptNo, std::span<const ks::Value> Args,
                    const TLoadCallback& Callback = {}, bool Direct = false, bool Reload = true,
                    bool KeepReadOnly = false);
    void LoadScript(ks::MemTable& Table, int ScriptNo, std::initializer_list<ks::Value> Args,
                    const TLoadCallback& Callback = {}, bool Direct = false, bool Reload = true,
                    bool KeepReadOnly = false) {
        LoadScript(Table, ScriptNo, std::span<const ks::Value>(Args.begin(), Args.size()), Callback, Direct, Reload,
                   KeepReadOnly);
    }
    // The unformatted script (GetScript).
    void LoadScript(ks::MemTable& Table, int ScriptNo, const TLoadCallback& Callback = {}, bool Direct = false,
                    bool Reload = true, bool KeepReadOnly = false);

    // ---- Values and lists ------------------------------------------------
    void SQLValue(std::string_view SQL, std::string_view FieldName, std::string& Value,
                  std::string_view Separator = {}, bool Concat = false);
    void ScriptValue(int ScriptNo, std::span<const ks::Value> Args, std::string& Value, bool Concat = false,
                     std::string_view FieldName = {});
    void ScriptValue(int ScriptNo, std::initializer_list<ks::Value> Args, std::string& Value, bool Concat = false,
                     std::string_view FieldName = {}) {
        ScriptValue(ScriptNo, std::span<const ks::Value>(Args.begin(), Args.size()), Value, Concat, FieldName);
    }
    bool SQLToList(std::string_view SQL, std::vector<std::string>& List, std::string_view FieldName = {});
    bool ScriptToList(int ScriptNo, std::span<const ks::Value> Args, std::string_view FieldName,
                      std::vector<std::string>& List);
    bool ScriptToList(int ScriptNo, std::initializer_list<ks::Value> Args, std::string_view FieldName,
                      std::vector<std::string>& List) {
        return ScriptToList(ScriptNo, std::span<const ks::Value>(Args.begin(), Args.size()), FieldName, List);
    }
    ks::DateTime ServerTime();
    // Rebuilds the items of a drop-down list editor from "select Value, Desc[,
    // DefaultFlag] from Table"; DefaultValue is the value of the last row whose flag
    // reads "1". Any other editor fails with "无效的下拉列表.".
    void FillImageCombo(ks::ui::EditorProperties* Combo, std::string_view Table, std::string_view ValueField,
                        std::string_view DescField, std::string_view DefaultFlagField, std::string& DefaultValue);
    // The same from a dataset the caller has (an inactive one stays closed).
    void FillImageCombo(ks::ui::EditorProperties* Combo, ks::MemTable& Data, std::string_view ValueField,
                        std::string_view DescField, std::string_view DefaultFlagField, std::string& DefaultValue);

    // ---- User parameters ---------------------------------------------------
    void SaveUserParameter(int ProductId, int ProgramId, int ParamNo, int UserMode, int UserId, std::string_view Name,
                           std::string_view Value, std::string_view Description, std::string_view DefaultValue);
    bool LoadUserParameters(int ProductId, int ProgramId, std::vector<std::string>& List, int Scope);

    // ---- Host query dialog -------------------------------------------------
    // Runs the named query through the host's "KS.System" component (command 23)
    // and copies its rows into Table / opens them on Query.
    void RunHostQuery(ks::MemTable* Table, std::string_view QueryName, bool Silent, std::string_view ParamText);
    void RunHostQuery(ks::Query* Query, std::string_view QueryName, bool Silent, std::string_view ParamText);

    // ---- Event suspension --------------------------------------------------
    void SuspendSaveEvents(ks::MemTable& Table);
    // Flags: 1 after-scroll, 2 before-scroll, 4 after-post, 8 before-post,
    // 16 after-delete, 32 before-delete.
    void ResumeSaveEvents(ks::MemTable& Table, int Flags);
    std::size_t SavedEventCount() const { return saveEvents_.size(); }

    // ---- Environment report ------------------------------------------------
    void LogEnvironment(std::string_view Stage);
    std::string EnvironmentText() const;

    // ---- Connection (TCoreDataPort) ----------------------------------------
    void UseHostConnection(ks::KsHandle connection) override;
    void UseConnectionString(const std::string& connectionString, int commandTimeout) override;
    void ApplyDisplayFormats() override;
    void ApplyEditorFont(bool useHostFont, const ks::ui::Font& hostFont, const ks::ui::Font& systemFont) override;
    void SetButtonStyle(int lookStyle) override;
    void Reconnect() override;
    void DetachConnection() override;

    // The connection log handlers (installed while the module runs its own
    // connection).
    void InstallLogHandlers();
    void RemoveLogHandlers();
    bool LogHandlersInstalled() const { return static_cast<bool>(ADOConnection1.onBeforeExecute); }

private:
    // LoadSQL without its check of the text (LoadScript checks the script itself).
    void LoadRows(ks::MemTable& Table, std::string_view SQL, const TLoadCallback& Callback, bool Direct, bool Reload,
                  bool KeepReadOnly);
    void CopyRows(ks::Query& Query, ks::MemTable& Table);
    ks::Query& PrepareHostQuery(ks::Query& Query, std::string_view QueryName, bool Silent, std::string_view ParamText,
                                bool& Answered);

    std::unique_ptr<ks::Connection> slave_;
    ks::KsHandle hostHandle_ = 0;
    std::vector<TSavedEvents> saveEvents_;
};

// The one core data module while the module runs (nullptr otherwise).
extern TCoreDM* CoreDM;

// The application object's event handler that creates the core data module on
// the start event and frees it on the release event.
void CoreDMCallback(int event);

}  // namespace ksc
