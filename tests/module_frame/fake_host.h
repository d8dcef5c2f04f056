/*
 * Host is the root of the object graph. It embeds the Library, which embeds the one Query and
 * keeps every Document handed out, and it embeds the Privileges object together with the
 * PrivilegesService that hands it out. One Host in a test therefore owns everything the module can
 * reach. A Counted object's reference count only moves a number and never frees the object.
 * Document instead derives from ComObject and wraps a real host document. Public fields serve two
 * uses: a test assigns settings before the module runs, and reads the recording vectors
 * afterwards.
 */
#pragma once
// A small host for the frame's tests: the host application, its services library,
// a query object, the privileges service and XML documents (the reference host's
// own, recording what is asked of them), written against the host ABI. It
// records what the module sends and answers what a test sets up. The objects live
// in the test; their reference counts show whether the module let go of them.
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "kestrel/com_object.h"
#include "kestrel/interfaces.h"
#include "kestrel/xml.h"

namespace fake {

std::u16string w(std::string_view utf8);
std::string u8(std::u16string_view utf16);

// AddRef and Release only change refs and never delete, so these objects can live as members or on
// the stack. refs is unsigned, so one Release too many wraps to a large value that an equality
// check with 0 catches.
template <class I>
class Counted : public I {
public:
    std::uint32_t AddRef() override { return ++refs; }
    std::uint32_t Release() override { return --refs; }
    std::uint32_t refs = 0;
};

// One WriteLog call, with its strings converted to UTF-8 in argument order.
struct LogRecord {
    int level;
    std::string module, source, text, action;
};

// One ShowMessage call, with caption and text converted to UTF-8.
struct MessageRecord {
    ks::KsHandle owner;
    int flags;
    std::string caption, text;
};

// One NotifyForm call. Its caption is converted to UTF-8.
struct FormNotice {
    int kind;
    ks::KsHandle handle;
    int value;
    std::string caption;
};

// A query over fixed rows: every statement answers the same rows of column "ID".
class Query : public Counted<ks::IKSQuery> {
public:
    ks::KsResult QueryInterface(const ks::KsGuid* iid, void** obj) override;
    ks::KsResult GetLastError(ks::KsStr* text) override;
    ks::KsResult SetSQL(ks::KsStrIn sql) override;
    ks::KsResult Open() override;
    ks::KsResult ExecSQL(std::int32_t* rows) override;
    ks::KsResult Close() override;
    ks::KsResult GetEof(ks::KsBool* eof) override;
    ks::KsResult Next() override;
    ks::KsResult GetFieldCount(std::int32_t* count) override;
    ks::KsResult GetFieldName(std::int32_t index, ks::KsStr* name) override;
    ks::KsResult GetFieldValue(ks::KsStrIn name, ks::KsVariant* value) override;
    ks::KsResult GetFieldValueAt(std::int32_t index, ks::KsVariant* value) override;

    // GetEof and GetFieldValue compare row against the size of this vector.
    std::vector<std::int64_t> ids;  // the rows
    // The text of each SetSQL call, in order.
    std::vector<std::string> statements;
    // Reset by Open and advanced by Next with no limit, so it can pass ids.size().
    std::size_t row = 0;
};

// The host's own XML document, recording the document-level calls the module makes
// ("NewDocument FormList", "AddChild Item", "GetXML" ...).
class Document : public ks::ComObject<ks::IKSXMLDocument> {
public:
    Document();
    ks::KsResult QueryInterface(const ks::KsGuid* iid, void** obj) override;
    ks::KsResult GetDocumentElement(ks::TKSXMLNode** node) override;
    ks::KsResult LoadXML(ks::KsStrIn text, ks::KsBool* loaded) override;
    ks::KsResult LoadFromFile(ks::KsStrIn fileName, ks::KsBool* loaded) override;
    ks::KsResult GetCurrentPath(ks::KsStr* path) override;
    ks::KsResult SetCurrentPath(ks::KsStrIn path) override;
    ks::KsResult GetCurrentValue(ks::KsStrIn name, ks::KsVariant* value) override;
    ks::KsResult GetLastError(ks::KsStr* text) override;
    ks::KsResult GetXML(ks::KsStr* text) override;
    ks::KsResult SaveTo(ks::KsStrIn destination, ks::KsBool* saved) override;
    ks::KsResult SelectNode(ks::KsStrIn path, ks::TKSXMLNode** node) override;
    ks::KsResult ForceNode(ks::KsStrIn path, ks::TKSXMLNode** node) override;
    ks::KsResult NewDocument(ks::KsStrIn rootName, ks::KsBool* done) override;
    ks::KsResult SetCurrentValue(ks::KsStrIn name, const ks::KsVariant* value) override;
    ks::KsResult AddChild(ks::TKSXMLNode* parent, ks::KsStrIn name, ks::TKSXMLNode** child) override;

    // The whole document as text.
    std::string xml();

    // One entry per recorded call. Calls that take a name or path add it after a space, for
    // example "SaveTo out.xml".
    std::vector<std::string> calls;

private:
    // Created by the host in the constructor. Every document operation is forwarded to it.
    ks::ComPtr<ks::IKSXMLDocument> real_;
};

// The services library. Its fields below are the answers a test sets up and the records it reads
// back.
class Library : public Counted<ks::IKSLibrary3> {
public:
    ks::KsResult QueryInterface(const ks::KsGuid* iid, void** obj) override;
    ks::KsResult GetVersion(double* version) override;
    ks::KsResult GetName(ks::KsStr* name) override;
    ks::KsResult GetLastError(ks::KsStr* text) override;
    ks::KsResult GetInstance(ks::KsHandle* module) override;
    ks::KsResult GetActive(ks::KsBool* active) override;
    ks::KsResult Execute(std::int32_t, std::int32_t, ks::KsStr*, std::int32_t* answer) override;
    ks::KsResult CreateObject(ks::IKsUnknown** obj, std::int32_t, ks::KsStrIn, std::int32_t* answer) override;
    ks::KsResult GetConnection(ks::KsHandle* connection) override;
    ks::KsResult GetConnectionMode(std::int32_t* mode) override;
    ks::KsResult GetConnectionString(ks::KsStr* text) override;
    ks::KsResult GetDebugMode(ks::KsBool* debug) override;
    ks::KsResult GetResourceModule(ks::KsHandle* module) override;
    ks::KsResult CreateQuery(ks::IKSQuery** query) override;
    ks::KsResult CreateXMLDocument(ks::IKSXMLDocument** document) override;
    ks::KsResult GetScript(std::int32_t no, ks::KsStr* text) override;
    ks::KsResult ReadParameter(std::int32_t systemNo, std::int32_t programNo, std::int32_t paramNo,
                               std::int32_t scope, ks::KsStr* value) override;
    ks::KsResult SaveParameter(std::int32_t systemNo, std::int32_t programNo, std::int32_t paramNo,
                               std::int32_t scope, ks::KsStrIn name, ks::KsStrIn value, ks::KsStrIn description,
                               ks::KsBool* saved) override;
    ks::KsResult GetResourceText(ks::KsStrIn name, std::int32_t param, ks::KsStr* text) override;
    ks::KsResult GetLoginValue(ks::KsStrIn name, ks::KsStr* value) override;
    ks::KsResult WriteLog(std::int32_t level, ks::KsStrIn module, ks::KsStrIn source, ks::KsStrIn text,
                          ks::KsStrIn action) override;
    ks::KsResult EncryptText(ks::KsStrIn key, ks::KsStrIn text, ks::KsStr* result) override;
    ks::KsResult GetSpellCode(ks::KsStrIn text, std::int32_t kind, std::int32_t flag, ks::KsStr* code) override;
    ks::KsResult NewId(ks::KsStrIn key, std::int32_t count, std::int32_t* id) override;
    ks::KsResult QueryValue(ks::KsStrIn query, ks::KsStr* text, std::int32_t* answer) override;
    ks::KsResult GetHostName(ks::KsStr* name) override;
    ks::KsResult GetHostIp(ks::KsStr* ip) override;
    ks::KsResult GetHostMac(ks::KsStr* mac) override;
    ks::KsResult GetSlaveConnection(ks::KsHandle* connection) override;

    // Logs written through the library, optionally only those of one action.
    std::vector<LogRecord> logsWith(std::string_view action) const;

    double version = 3.0;
    bool debug = false;
    ks::KsHandle resourceModule = 0;
    // Script number to text. A number with no entry makes GetScript fail.
    std::map<int, std::string> scripts;
    // Keyed by system, program, parameter and scope numbers, in that order.
    std::map<std::tuple<int, int, int, int>, std::string> parameters;
    bool refuseSave = false;
    // Set by a failing GetScript or CreateXMLDocument and returned by GetLastError.
    std::string lastError;
    std::map<std::string, std::string> queryValues;  // query -> reply (answer 1)
    // Login name to value. A missing name reads as an empty string.
    std::map<std::string, std::string> loginValues;
    std::vector<LogRecord> logs;
    std::vector<std::pair<std::string, int>> spellRequests;  // text, kind
    // The one query object that CreateQuery hands out on every call.
    Query query;
    bool offerDocuments = true;
    std::vector<ks::ComPtr<Document>> documents;  // every document handed out
};

// Answers privilege checks from the maps below and records each CheckPrivilege call.
class Privileges : public Counted<ks::IKSPrivileges> {
public:
    ks::KsResult QueryInterface(const ks::KsGuid* iid, void** obj) override;
    ks::KsResult GetVersion(double* version) override;
    ks::KsResult GetName(ks::KsStr* name) override;
    ks::KsResult GetLastError(ks::KsStr* text) override;
    ks::KsResult CheckPrivilege(std::int32_t code, ks::KsStrIn module, std::int32_t param,
                                std::int32_t* answer) override;
    ks::KsResult HasPrivilege(ks::KsStrIn name, ks::KsBool* answer) override;
    ks::KsResult PrivilegeExists(ks::KsStrIn name, ks::KsBool* exists) override;

    std::map<int, int> commands;              // command -> answer (absent: 1)
    std::map<std::string, bool> nodes;        // privilege nodes; absent: granted
    std::vector<std::tuple<int, std::string, int>> checks;  // code, module, param
};

// The service that creates the privileges object.
class PrivilegesService : public Counted<ks::IKSExtention> {
public:
    // Keeps a reference, so the Privileges object must outlive the service. Host ensures this by
    // declaring both members side by side.
    explicit PrivilegesService(Privileges& p) : privileges(p) {}
    ks::KsResult QueryInterface(const ks::KsGuid* iid, void** obj) override;
    ks::KsResult GetVersion(double* version) override;
    ks::KsResult GetName(ks::KsStr* name) override;
    ks::KsResult GetLastError(ks::KsStr* text) override;
    ks::KsResult GetInstance(ks::KsHandle* module) override;
    ks::KsResult GetActive(ks::KsBool* active) override;
    ks::KsResult Execute(std::int32_t, std::int32_t, ks::KsStr*, std::int32_t* answer) override;
    ks::KsResult CreateObject(ks::IKsUnknown** obj, std::int32_t param, ks::KsStrIn name,
                              std::int32_t* answer) override;
    Privileges& privileges;
};

// The host application: every query the module makes of its host starts here.
class Host : public Counted<ks::IKsApplication> {
public:
    Host();
    ks::KsResult QueryInterface(const ks::KsGuid* iid, void** obj) override;
    ks::KsResult GetVersion(double* version) override;
    ks::KsResult GetName(ks::KsStr* name) override;
    ks::KsResult GetLastError(ks::KsStr* text) override;
    ks::KsResult GetSystemInfo(ks::IKsSystemInfo* info) override;
    ks::KsResult GetConfigInfo(ks::IKsConfigInfo* info) override;
    ks::KsResult GetUserInfo(ks::IKsUserInfo* info) override;
    ks::KsResult GetPathInfo(ks::IKsPathInfo* info) override;
    ks::KsResult GetFontInfo(ks::IKSFontInfo* info) override;
    ks::KsResult GetOption(std::int32_t option, std::int32_t* value) override;
    ks::KsResult SetOption(std::int32_t option, std::int32_t value) override;
    ks::KsResult LoadComponent(ks::KsStrIn name, ks::IKSExtention** component) override;
    ks::KsResult GetService(ks::KsStrIn name, ks::IKSExtention** service) override;
    ks::KsResult GetLibrary(std::int32_t param, ks::IKsUnknown** library) override;
    ks::KsResult NotifyForm(const ks::IKSFormInfo* info) override;
    ks::KsResult WaitMessage(std::int32_t action, ks::KsStrIn text) override;
    ks::KsResult ShowMessage(const ks::IKSMsgInfo* info, std::int32_t* answer) override;
    ks::KsResult InputText(ks::KsStrIn caption, ks::KsStrIn prompt, ks::KsStr* value, ks::KsBool* confirmed) override;

    std::string productName = "Kestrel";
    double version = 1.59;
    std::string title = "Kestrel 医院信息系统";
    // Both handles are passed to the module through GetSystemInfo.
    ks::KsHandle container = 9000;
    ks::KsHandle mainWindow = 9001;
    int displayMode = 0;
    bool showBorder = false;
    std::string imeName = "中文(简体) - 拼音";
    int lookStyle = 1;
    int colorScheme = 0;
    int userId = 7;
    std::string userName = "张三";
    // Empty unless a test sets it. GetPathInfo passes it on as given.
    std::string workFolder;
    std::string fontName = "宋体";
    bool useHostFont = true;
    int fontSize = 10;
    int fontStyle = 2;
    // When false, GetLibrary succeeds but hands back null.
    bool withLibrary = true;
    // Returned by ShowMessage as the answer to every message.
    int messageAnswer = 1;
    // When false, InputText reports a cancel and leaves the value alone. When true, it returns
    // inputReply.
    bool inputConfirms = true;
    std::string inputReply;
    std::string lastError;

    Library library;
    Privileges privileges;
    // Bound to the privileges member declared just above. CreateObject hands out that same object.
    PrivilegesService privilegesService{privileges};
    bool offerPrivileges = true;

    std::vector<FormNotice> notices;
    std::vector<MessageRecord> messages;
    std::vector<std::pair<int, std::string>> waits;
    std::vector<std::pair<int, int>> optionsSet;  // option, value
    // The current value per option. Reads go through operator[], so an option never set reads as
    // 0.
    std::map<int, int> options;
    // Stays -1 until InputText is first called.
    int optionDuringInput = -1;
};

}  // namespace fake
