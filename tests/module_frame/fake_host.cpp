/*
 * Implements the fakes declared in the header. Each host call records its arguments into public
 * vectors and maps that a test reads afterwards, and it answers from fields the test set
 * beforehand. Strings cross the ABI as UTF-16, so the helpers in and out convert to and from UTF-8
 * at every boundary. The counted fakes share one variadic QueryInterface helper. Document instead
 * forwards every call to a real host XML document and logs the loading, writing and navigating
 * calls. Each object handed to the module gets an AddRef, so a test can compare the counts with
 * zero once the module is done.
 */
#include "module_frame/fake_host.h"

#include "base/text_codec.h"
#include "host/xml_document.h"
#include "kestrel/strings.h"
#include "kestrel/xml.h"

namespace fake {

std::u16string w(std::string_view utf8) { return ks::utf8ToUtf16(utf8); }
std::string u8(std::u16string_view utf16) { return ks::utf16ToUtf8(utf16); }

namespace {
// Converts an incoming host string to UTF-8 for recording and map lookups.
std::string in(ks::KsStrIn s) { return u8(ks::viewIn(s)); }
// Writes UTF-8 text into a host string out-parameter and passes on putString's result.
ks::KsResult out(ks::KsStr* s, std::string_view text) { return ks::putString(s, w(text)); }

// Clears *obj first, so a refusal leaves null. The fold ORs the iid against each listed
// interface's kIID, and IKsUnknown is always accepted. For example, answerQuery<Query, IKSQuery>
// accepts only IKsUnknown and IKSQuery and returns kNoInterface for anything else. On a match it
// hands out self and adds one reference.
template <class Self, class... Interfaces>
ks::KsResult answerQuery(Self* self, const ks::KsGuid* iid, void** obj) {
    *obj = nullptr;
    const bool match = (*iid == ks::IKsUnknown::kIID) || ((*iid == Interfaces::kIID) || ...);
    if (!match) return ks::kNoInterface;
    *obj = self;
    self->AddRef();
    return ks::kOk;
}
}  // namespace

// ---- Document

Document::Document() : real_(ks::host::createXmlDocument()) {}

// Passes the two accepted interface ids to the ComObject base's queryChain instead of using
// answerQuery.
ks::KsResult Document::QueryInterface(const ks::KsGuid* iid, void** obj) {
    return queryChain(iid, obj, {ks::IKsUnknown::kIID, ks::IKSXMLDocument::kIID});
}
ks::KsResult Document::GetDocumentElement(ks::TKSXMLNode** node) {
    calls.push_back("GetDocumentElement");
    return real_->GetDocumentElement(node);
}
ks::KsResult Document::LoadXML(ks::KsStrIn text, ks::KsBool* loaded) {
    calls.push_back("LoadXML");
    return real_->LoadXML(text, loaded);
}
ks::KsResult Document::LoadFromFile(ks::KsStrIn fileName, ks::KsBool* loaded) {
    calls.push_back("LoadFromFile " + in(fileName));
    return real_->LoadFromFile(fileName, loaded);
}
// The read-only calls (GetCurrentPath, GetCurrentValue, GetLastError, SelectNode) are forwarded
// without a calls entry. Tests therefore see only loads, saves, writes, SetCurrentPath,
// GetDocumentElement and GetXML.
ks::KsResult Document::GetCurrentPath(ks::KsStr* path) { return real_->GetCurrentPath(path); }
ks::KsResult Document::SetCurrentPath(ks::KsStrIn path) {
    calls.push_back("SetCurrentPath " + in(path));
    return real_->SetCurrentPath(path);
}
ks::KsResult Document::GetCurrentValue(ks::KsStrIn name, ks::KsVariant* value) {
    return real_->GetCurrentValue(name, value);
}
ks::KsResult Document::GetLastError(ks::KsStr* text) { return real_->GetLastError(text); }
ks::KsResult Document::GetXML(ks::KsStr* text) {
    calls.push_back("GetXML");
    return real_->GetXML(text);
}
ks::KsResult Document::SaveTo(ks::KsStrIn destination, ks::KsBool* saved) {
    calls.push_back("SaveTo " + in(destination));
    return real_->SaveTo(destination, saved);
}
ks::KsResult Document::SelectNode(ks::KsStrIn path, ks::TKSXMLNode** node) { return real_->SelectNode(path, node); }
ks::KsResult Document::ForceNode(ks::KsStrIn path, ks::TKSXMLNode** node) {
    calls.push_back("ForceNode " + in(path));
    return real_->ForceNode(path, node);
}
ks::KsResult Document::NewDocument(ks::KsStrIn rootName, ks::KsBool* done) {
    calls.push_back("NewDocument " + in(rootName));
    return real_->NewDocument(rootName, done);
}
ks::KsResult Document::SetCurrentValue(ks::KsStrIn name, const ks::KsVariant* value) {
    calls.push_back("SetCurrentValue " + in(name));
    return real_->SetCurrentValue(name, value);
}
ks::KsResult Document::AddChild(ks::TKSXMLNode* parent, ks::KsStrIn name, ks::TKSXMLNode** child) {
    calls.push_back("AddChild " + in(name));
    return real_->AddChild(parent, name, child);
}
// Reads through real_ directly, so a test's own look at the text adds no "GetXML" entry to calls.
// A failed read gives an empty string.
std::string Document::xml() {
    ks::KsString text;
    return ks::succeeded(real_->GetXML(text.put())) ? u8(text.view()) : std::string();
}

// ---- Query

ks::KsResult Query::QueryInterface(const ks::KsGuid* iid, void** obj) {
    return answerQuery<Query, ks::IKSQuery>(this, iid, obj);
}
ks::KsResult Query::GetLastError(ks::KsStr* text) { return out(text, ""); }
// Each statement is only appended. The SQL never changes which rows come back.
ks::KsResult Query::SetSQL(ks::KsStrIn sql) {
    statements.push_back(in(sql));
    return ks::kOk;
}
// Rewinds to the first row, so every Open replays the same ids.
ks::KsResult Query::Open() {
    row = 0;
    return ks::kOk;
}
ks::KsResult Query::ExecSQL(std::int32_t* rows) {
    *rows = 0;
    return ks::kOk;
}
ks::KsResult Query::Close() { return ks::kOk; }
// End is reached when row reaches ids.size(). With no ids, the query is at end straight after
// Open.
ks::KsResult Query::GetEof(ks::KsBool* eof) {
    *eof = ks::toKsBool(row >= ids.size());
    return ks::kOk;
}
ks::KsResult Query::Next() {
    ++row;
    return ks::kOk;
}
ks::KsResult Query::GetFieldCount(std::int32_t* count) {
    *count = 1;
    return ks::kOk;
}
// There is always the single column "ID", whatever index is asked for.
ks::KsResult Query::GetFieldName(std::int32_t, ks::KsStr* name) { return out(name, "ID"); }
ks::KsResult Query::GetFieldValue(ks::KsStrIn name, ks::KsVariant* value) {
    // Fails for any other column name and past the last row. With ids {5, 9}: after Open the value
    // is 5; after Next it is 9; after a second Next, GetEof reports true and this call fails.
    if (in(name) != "ID" || row >= ids.size()) return ks::kFail;
    value->Type = ks::kVtInt;
    value->Int = ids[row];
    return ks::kOk;
}
// The index is ignored, so any position reads the ID column.
ks::KsResult Query::GetFieldValueAt(std::int32_t, ks::KsVariant* value) { return GetFieldValue(u"ID", value); }

// ---- Library

ks::KsResult Library::QueryInterface(const ks::KsGuid* iid, void** obj) {
    // Accepts IKsUnknown plus the five library and extension interfaces, all answered by this one
    // object.
    return answerQuery<Library, ks::IKSInterface, ks::IKSExtention, ks::IKSLibrary, ks::IKSLibrary2,
                       ks::IKSLibrary3>(this, iid, obj);
}
ks::KsResult Library::GetVersion(double* v) {
    *v = version;
    return ks::kOk;
}
ks::KsResult Library::GetName(ks::KsStr* name) { return out(name, "KSLibrary"); }
ks::KsResult Library::GetLastError(ks::KsStr* text) { return out(text, lastError); }
ks::KsResult Library::GetInstance(ks::KsHandle* module) {
    *module = 0;
    return ks::kOk;
}
ks::KsResult Library::GetActive(ks::KsBool* active) {
    *active = ks::kTrue;
    return ks::kOk;
}
ks::KsResult Library::Execute(std::int32_t, std::int32_t, ks::KsStr*, std::int32_t* answer) {
    *answer = 0;
    return ks::kOk;
}
ks::KsResult Library::CreateObject(ks::IKsUnknown** obj, std::int32_t, ks::KsStrIn, std::int32_t* answer) {
    *obj = nullptr;
    *answer = 0;
    return ks::kOk;
}
ks::KsResult Library::GetConnection(ks::KsHandle* connection) {
    *connection = 0;
    return ks::kOk;
}
ks::KsResult Library::GetConnectionMode(std::int32_t* mode) {
    *mode = 0;
    return ks::kOk;
}
// Only this text is fixed. GetConnection and GetSlaveConnection both give handle 0.
ks::KsResult Library::GetConnectionString(ks::KsStr* text) { return out(text, "Provider=SQLite;Data Source=:memory:"); }
ks::KsResult Library::GetDebugMode(ks::KsBool* d) {
    *d = ks::toKsBool(debug);
    return ks::kOk;
}
ks::KsResult Library::GetResourceModule(ks::KsHandle* module) {
    *module = resourceModule;
    return ks::kOk;
}
// Always hands out the same embedded Query with an extra reference. A test therefore sees every
// statement from every query the module made, and the rows rewind only on Open.
ks::KsResult Library::CreateQuery(ks::IKSQuery** q) {
    query.AddRef();
    *q = &query;
    return ks::kOk;
}
// With offerDocuments false, the call fails, sets lastError and leaves *document null. Otherwise
// each call creates a new Document. The documents vector keeps its adopted reference and the
// caller gets a second one, so a test can still read calls after the module releases its copy.
ks::KsResult Library::CreateXMLDocument(ks::IKSXMLDocument** document) {
    *document = nullptr;
    if (!offerDocuments) {
        lastError = "no XML documents in this host";
        return ks::kFail;
    }
    documents.push_back(ks::ComPtr<Document>::adopt(new Document()));
    *document = documents.back().get();
    (*document)->AddRef();
    return ks::kOk;
}
// An unknown script number fails and puts a message naming that number into lastError. A known
// number returns the stored text.
ks::KsResult Library::GetScript(std::int32_t no, ks::KsStr* text) {
    auto it = scripts.find(no);
    if (it == scripts.end()) {
        lastError = "脚本" + std::to_string(no) + "不存在";
        return ks::kFail;
    }
    return out(text, it->second);
}
ks::KsResult Library::ReadParameter(std::int32_t s, std::int32_t p, std::int32_t n, std::int32_t scope,
                                    ks::KsStr* value) {
    // The key is all four numbers. A missing entry reads as an empty string and still returns kOk.
    auto it = parameters.find({s, p, n, scope});
    return out(value, it == parameters.end() ? "" : it->second);
}
ks::KsResult Library::SaveParameter(std::int32_t s, std::int32_t p, std::int32_t n, std::int32_t scope, ks::KsStrIn,
                                    ks::KsStrIn value, ks::KsStrIn, ks::KsBool* saved) {
    // A refused save still returns kOk but reports saved as false, and nothing is stored.
    if (refuseSave) {
        *saved = ks::kFalse;
        return ks::kOk;
    }
    // Name and description are not kept. A later save of the same four numbers overwrites the
    // value.
    parameters[{s, p, n, scope}] = in(value);
    *saved = ks::kTrue;
    return ks::kOk;
}
ks::KsResult Library::GetResourceText(ks::KsStrIn, std::int32_t, ks::KsStr* text) { return out(text, ""); }
ks::KsResult Library::GetLoginValue(ks::KsStrIn name, ks::KsStr* value) {
    auto it = loginValues.find(in(name));
    return out(value, it == loginValues.end() ? "" : it->second);
}
ks::KsResult Library::WriteLog(std::int32_t level, ks::KsStrIn module, ks::KsStrIn source, ks::KsStrIn text,
                               ks::KsStrIn action) {
    logs.push_back({level, in(module), in(source), in(text), in(action)});
    return ks::kOk;
}
ks::KsResult Library::EncryptText(ks::KsStrIn key, ks::KsStrIn text, ks::KsStr* result) {
    // The result is the key, a colon and the text, so "k" and "abc" give "k:abc". This lets a test
    // check both arguments.
    return out(result, in(key) + ":" + in(text));
}
ks::KsResult Library::GetSpellCode(ks::KsStrIn text, std::int32_t kind, std::int32_t, ks::KsStr* code) {
    // Records the text and kind of each request. The reply depends only on kind: kind 2 gives
    // "CODE2".
    spellRequests.emplace_back(in(text), kind);
    return out(code, "CODE" + std::to_string(kind));
}
ks::KsResult Library::NewId(ks::KsStrIn, std::int32_t count, std::int32_t* id) {
    // This counter is static. It is shared by every Library in the process and every test, and it
    // is not reset between tests. Count reserves a block: NewId(..., 3) gives 100, and the next
    // call gives 103.
    static int next = 100;
    *id = next;
    next += count;
    return ks::kOk;
}
ks::KsResult Library::QueryValue(ks::KsStrIn query, ks::KsStr* text, std::int32_t* answer) {
    // Answer is 1 and the stored reply comes back only when the query text exactly matches a key
    // in queryValues. Otherwise the answer is 0 and the text is empty.
    auto it = queryValues.find(in(query));
    *answer = it == queryValues.end() ? 0 : 1;
    return out(text, it == queryValues.end() ? "" : it->second);
}
ks::KsResult Library::GetHostName(ks::KsStr* name) { return out(name, "WS-01"); }
ks::KsResult Library::GetHostIp(ks::KsStr* ip) { return out(ip, "127.0.0.1"); }
ks::KsResult Library::GetHostMac(ks::KsStr* mac) { return out(mac, "00-00-00-00-00-00"); }
ks::KsResult Library::GetSlaveConnection(ks::KsHandle* connection) {
    *connection = 0;
    return ks::kOk;
}

// Keeps the order in which logs were written and compares action exactly.
std::vector<LogRecord> Library::logsWith(std::string_view action) const {
    std::vector<LogRecord> r;
    for (const LogRecord& l : logs)
        if (l.action == action) r.push_back(l);
    return r;
}

// ---- Privileges

ks::KsResult Privileges::QueryInterface(const ks::KsGuid* iid, void** obj) {
    return answerQuery<Privileges, ks::IKSInterface, ks::IKSPrivileges>(this, iid, obj);
}
ks::KsResult Privileges::GetVersion(double* v) {
    *v = 1;
    return ks::kOk;
}
ks::KsResult Privileges::GetName(ks::KsStr* name) { return out(name, "IKSPrivileges"); }
ks::KsResult Privileges::GetLastError(ks::KsStr* text) { return out(text, ""); }
ks::KsResult Privileges::CheckPrivilege(std::int32_t code, ks::KsStrIn module, std::int32_t param,
                                        std::int32_t* answer) {
    // Every check is recorded before it is answered, including checks for commands that have no
    // entry.
    checks.emplace_back(code, in(module), param);
    auto it = commands.find(code);
    *answer = it == commands.end() ? 1 : it->second;
    return ks::kOk;
}
ks::KsResult Privileges::HasPrivilege(ks::KsStrIn name, ks::KsBool* answer) {
    auto it = nodes.find(in(name));
    *answer = ks::toKsBool(it == nodes.end() || it->second);
    return ks::kOk;
}
ks::KsResult Privileges::PrivilegeExists(ks::KsStrIn name, ks::KsBool* exists) {
    *exists = ks::toKsBool(nodes.count(in(name)) > 0);
    return ks::kOk;
}

ks::KsResult PrivilegesService::QueryInterface(const ks::KsGuid* iid, void** obj) {
    return answerQuery<PrivilegesService, ks::IKSInterface, ks::IKSExtention>(this, iid, obj);
}
ks::KsResult PrivilegesService::GetVersion(double* v) {
    *v = 1;
    return ks::kOk;
}
ks::KsResult PrivilegesService::GetName(ks::KsStr* name) { return out(name, "IKSPrivileges"); }
ks::KsResult PrivilegesService::GetLastError(ks::KsStr* text) { return out(text, ""); }
ks::KsResult PrivilegesService::GetInstance(ks::KsHandle* module) {
    *module = 0;
    return ks::kOk;
}
ks::KsResult PrivilegesService::GetActive(ks::KsBool* active) {
    *active = ks::kTrue;
    return ks::kOk;
}
ks::KsResult PrivilegesService::Execute(std::int32_t, std::int32_t, ks::KsStr*, std::int32_t* answer) {
    *answer = 0;
    return ks::kOk;
}
ks::KsResult PrivilegesService::CreateObject(ks::IKsUnknown** obj, std::int32_t, ks::KsStrIn, std::int32_t* answer) {
    // Ignores param and name and always hands out the host's one Privileges object with an extra
    // reference, answering 1.
    privileges.AddRef();
    *obj = &privileges;
    *answer = 1;
    return ks::kOk;
}

// ---- Host

Host::Host() = default;

ks::KsResult Host::QueryInterface(const ks::KsGuid* iid, void** obj) {
    return answerQuery<Host, ks::IKSInterface, ks::IKsApplication>(this, iid, obj);
}
ks::KsResult Host::GetVersion(double* v) {
    *v = version;
    return ks::kOk;
}
ks::KsResult Host::GetName(ks::KsStr* name) { return out(name, productName); }
ks::KsResult Host::GetLastError(ks::KsStr* text) { return out(text, lastError); }
ks::KsResult Host::GetSystemInfo(ks::IKsSystemInfo* info) {
    // Title comes from a fresh allocString. MainWindow and Container come from the Host fields a
    // test can set.
    info->Title = ks::allocString(w(title));
    info->Application = 8999;
    info->Icon = 77;
    info->MainWindow = mainWindow;
    info->Container = container;
    return ks::kOk;
}
ks::KsResult Host::GetConfigInfo(ks::IKsConfigInfo* info) {
    info->ShowBorder = ks::toKsBool(showBorder);
    info->UseColorScheme = ks::kFalse;
    info->ImeName = ks::allocString(w(imeName));
    info->DisplayMode = displayMode;
    info->LookStyle = lookStyle;
    info->ColorScheme = colorScheme;
    return ks::kOk;
}
ks::KsResult Host::GetUserInfo(ks::IKsUserInfo* info) {
    info->UserId = userId;
    info->UserCode = ks::allocString(w("0007"));
    info->UserName = ks::allocString(w(userName));
    return ks::kOk;
}
ks::KsResult Host::GetPathInfo(ks::IKsPathInfo* info) {
    info->WorkFolder = ks::allocString(w(workFolder));
    return ks::kOk;
}
ks::KsResult Host::GetFontInfo(ks::IKSFontInfo* info) {
    info->FontName = ks::allocString(w(fontName));
    info->UseHostFont = ks::toKsBool(useHostFont);
    info->Size = fontSize;
    info->StyleCode = fontStyle;
    return ks::kOk;
}
ks::KsResult Host::GetOption(std::int32_t option, std::int32_t* value) {
    *value = options[option];
    return ks::kOk;
}
ks::KsResult Host::SetOption(std::int32_t option, std::int32_t value) {
    options[option] = value;
    // optionsSet keeps every call in order, repeats included, while options keeps only the latest
    // value.
    optionsSet.emplace_back(option, value);
    return ks::kOk;
}
// Always fails, leaves *component null and puts a message naming the component into lastError.
ks::KsResult Host::LoadComponent(ks::KsStrIn name, ks::IKSExtention** component) {
    *component = nullptr;
    lastError = "组件 " + in(name) + " 不可用";
    return ks::kFail;
}
ks::KsResult Host::GetService(ks::KsStrIn name, ks::IKSExtention** service) {
    *service = nullptr;
    // Only the name "IKSPrivileges" is served, and only while offerPrivileges is true. Each
    // success adds a reference to the embedded service.
    if (in(name) == "IKSPrivileges" && offerPrivileges) {
        privilegesService.AddRef();
        *service = &privilegesService;
        return ks::kOk;
    }
    lastError = "服务 " + in(name) + " 不可用";
    return ks::kFail;
}
ks::KsResult Host::GetLibrary(std::int32_t, ks::IKsUnknown** lib) {
    *lib = nullptr;
    // With withLibrary false, the call succeeds but hands back null, so the module meets a success
    // result with no library.
    if (!withLibrary) return ks::kOk;
    library.AddRef();
    *lib = &library;
    return ks::kOk;
}
ks::KsResult Host::NotifyForm(const ks::IKSFormInfo* info) {
    notices.push_back({info->Kind, info->Handle, info->Value, u8(ks::viewIn(info->Caption))});
    return ks::kOk;
}
ks::KsResult Host::WaitMessage(std::int32_t action, ks::KsStrIn text) {
    waits.emplace_back(action, in(text));
    return ks::kOk;
}
ks::KsResult Host::ShowMessage(const ks::IKSMsgInfo* info, std::int32_t* answer) {
    messages.push_back({info->Owner, info->Flags, u8(ks::viewIn(info->Caption)), u8(ks::viewIn(info->Text))});
    *answer = messageAnswer;
    return ks::kOk;
}
ks::KsResult Host::InputText(ks::KsStrIn, ks::KsStrIn, ks::KsStr* value, ks::KsBool* confirmed) {
    // Captures option 16 as it stands when the prompt is shown; an unset option reads as 0.
    optionDuringInput = options[16];
    // Caption and prompt are ignored. A cancelled input leaves value unchanged.
    if (inputConfirms) ks::replaceString(value, w(inputReply));
    *confirmed = ks::toKsBool(inputConfirms);
    return ks::kOk;
}

}  // namespace fake
