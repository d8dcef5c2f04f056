#pragma once
// The host interfaces: the base interface, the extension interface every module and
// component implements, the host application, its services library, its query
// objects and the privileges service. Slot numbers count QueryInterface as 0 and are
// written before each declaration; the declaration order is the slot order.
//
// Parameter conventions (see types.h, strings.h, unknown.h):
//   KsStrIn          in-string (caller's)
//   KsStr*           out-string (callee allocates, caller frees), unless the comment
//                    says "in/out" (caller's string on entry, may be replaced)
//   T**              out-interface with one reference for the caller
//   KsBool*, int32*, double*, KsHandle*   out-values
// Every method returns KsResult; a failed call (negative) leaves its text for the
// object's GetLastError. Interface methods whose comment gives "-> Answer" return the
// answer through the last out-parameter and kOk.
#include <cstdint>

#include "kestrel/guids.h"
#include "kestrel/records.h"
#include "kestrel/strings.h"
#include "kestrel/types.h"
#include "kestrel/unknown.h"

// A slot the other side never calls; it keeps its position in the table.
#define KS_RESERVED_SLOT(n) \
    virtual ::ks::KsResult Reserved##n() { return ::ks::kNotImpl; }

namespace ks {

class IKSXMLDocument;

// Base of the host's interfaces.
class IKSInterface : public IKsUnknown {
public:
    static constexpr KsGuid kIID = iid::IKSInterface;
    /*  3 */ virtual KsResult GetVersion(double* Version) = 0;
    /*  4 */ virtual KsResult GetName(KsStr* Name) = 0;
    // The text of the last failure of this object (empty when none).
    /*  5 */ virtual KsResult GetLastError(KsStr* Text) = 0;

protected:
    ~IKSInterface() = default;
};

// A module or component. The module's package implements it; the host's named
// components and services implement it too.
class IKSExtention : public IKSInterface {
public:
    static constexpr KsGuid kIID = iid::IKSExtention;
    // The library handle of the module (its dlopen handle), 0 for in-host objects.
    /*  6 */ virtual KsResult GetInstance(KsHandle* Module) = 0;
    // kTrue once start-up succeeded; after kFalse, GetLastError tells why.
    /*  7 */ virtual KsResult GetActive(KsBool* Active) = 0;
    // Runs a command; Text is in/out (request and reply). -> Answer: the command's
    // result code (1 = success for components and services).
    /*  8 */ virtual KsResult Execute(std::int32_t Command, std::int32_t Param, KsStr* Text,
                                      std::int32_t* Answer) = 0;
    // Creates the named object (a service's object). -> Answer: 1 when created, 0 when
    // the extension offers no such object.
    /*  9 */ virtual KsResult CreateObject(IKsUnknown** Obj, std::int32_t Param, KsStrIn Name,
                                           std::int32_t* Answer) = 0;

protected:
    ~IKSExtention() = default;
};

// The host application, handed to CreateInstance.
class IKsApplication : public IKSInterface {
public:
    static constexpr KsGuid kIID = iid::IKsApplication;
    // GetVersion: the host version (a module may refuse one that is too old);
    // GetName: the host's product name.
    // Records (records.h): the caller passes a zeroed record, the host fills it whole.
    /*  6 */ virtual KsResult GetSystemInfo(IKsSystemInfo* Info) = 0;
    /*  7 */ virtual KsResult GetConfigInfo(IKsConfigInfo* Info) = 0;
    /*  8 */ virtual KsResult GetUserInfo(IKsUserInfo* Info) = 0;
    /*  9 */ virtual KsResult GetPathInfo(IKsPathInfo* Info) = 0;
    /* 10 */ virtual KsResult GetFontInfo(IKSFontInfo* Info) = 0;
    // Host options by number. Option 16: when nonzero, the next InputText masks
    // its input (password entry).
    /* 11 */ virtual KsResult GetOption(std::int32_t Option, std::int32_t* Value) = 0;
    /* 12 */ virtual KsResult SetOption(std::int32_t Option, std::int32_t Value) = 0;
    // A named component ("KS.System", "KS.Patient", "KS.Plugin.Container",
    // "Ks.Insurance"), driven through Execute. Fails (GetLastError tells) when the
    // host does not have it.
    /* 13 */ virtual KsResult LoadComponent(KsStrIn Name, IKSExtention** Component) = 0;
    // A named service ("IKSPrivileges", "IKSPOSClient" ...); its CreateObject makes
    // the object, which is then queried for the interface of that name (guids.h).
    // Fails (GetLastError tells) when the host does not offer it.
    /* 14 */ virtual KsResult GetService(KsStrIn Name, IKSExtention** Service) = 0;
    KS_RESERVED_SLOT(15)
    KS_RESERVED_SLOT(16)
    // The services library (Param 0); query it for IKSLibrary2 / IKSLibrary3.
    /* 17 */ virtual KsResult GetLibrary(std::int32_t Param, IKsUnknown** Library) = 0;
    KS_RESERVED_SLOT(18)
    KS_RESERVED_SLOT(19)
    // A screen was shown (Kind 0), activated (1) or closed (2).
    /* 20 */ virtual KsResult NotifyForm(const IKSFormInfo* Info) = 0;
    // Wait message: Action 1 shows Text, 2 hides it, 4 refreshes it.
    /* 21 */ virtual KsResult WaitMessage(std::int32_t Action, KsStrIn Text) = 0;
    // A message box. -> Answer: 1 OK, 2 Cancel, 6 Yes, 7 No (records.h).
    /* 22 */ virtual KsResult ShowMessage(const IKSMsgInfo* Info, std::int32_t* Answer) = 0;
    // Asks for one line of text; Value is in/out (initial and entered text).
    // -> Confirmed: kTrue when the person confirmed (Value then holds the entry).
    /* 23 */ virtual KsResult InputText(KsStrIn Caption, KsStrIn Prompt, KsStr* Value,
                                        KsBool* Confirmed) = 0;

protected:
    ~IKsApplication() = default;
};

// A query object of the services library: one SQL statement on the library's
// connection and the rows it returns.
class IKSQuery : public IKsUnknown {
public:
    static constexpr KsGuid kIID = iid::IKSQuery;
    /*  3 */ virtual KsResult GetLastError(KsStr* Text) = 0;
    /*  4 */ virtual KsResult SetSQL(KsStrIn Sql) = 0;
    // Runs the statement and stands on its first row (Eof when there is none).
    /*  5 */ virtual KsResult Open() = 0;
    // Runs the statement without a result set. -> RowsAffected.
    /*  6 */ virtual KsResult ExecSQL(std::int32_t* RowsAffected) = 0;
    /*  7 */ virtual KsResult Close() = 0;
    /*  8 */ virtual KsResult GetEof(KsBool* Eof) = 0;
    /*  9 */ virtual KsResult Next() = 0;
    /* 10 */ virtual KsResult GetFieldCount(std::int32_t* Count) = 0;
    /* 11 */ virtual KsResult GetFieldName(std::int32_t Index, KsStr* Name) = 0;
    // The current row's value of the named field (case-insensitive); fails for an
    // unknown name. The caller clears Value with variantClear.
    /* 12 */ virtual KsResult GetFieldValue(KsStrIn Name, KsVariant* Value) = 0;
    /* 13 */ virtual KsResult GetFieldValueAt(std::int32_t Index, KsVariant* Value) = 0;

protected:
    ~IKSQuery() = default;
};

// The services library, version 1. GetVersion answers the library version
// (3.0 for IKSLibrary3 libraries); GetName "KSLibrary".
class IKSLibrary : public IKSExtention {
public:
    static constexpr KsGuid kIID = iid::IKSLibrary;
    KS_RESERVED_SLOT(10)
    KS_RESERVED_SLOT(11)
    // The library's open database connection as a native handle of its engine
    // (for SQLite: the library's sqlite3*, owned by the library and valid while the
    // library lives). Used when GetConnectionMode answers 1.
    /* 12 */ virtual KsResult GetConnection(KsHandle* Connection) = 0;
    // 1: share the library's connection (GetConnection); otherwise open a connection
    // of one's own with GetConnectionString.
    /* 13 */ virtual KsResult GetConnectionMode(std::int32_t* Mode) = 0;
    // "Name=Value;..." pairs; for SQLite "Provider=SQLite;Data Source=<file path>".
    /* 14 */ virtual KsResult GetConnectionString(KsStr* Text) = 0;
    /* 15 */ virtual KsResult GetDebugMode(KsBool* Debug) = 0;
    KS_RESERVED_SLOT(16)
    KS_RESERVED_SLOT(17)
    KS_RESERVED_SLOT(18)
    KS_RESERVED_SLOT(19)
    // A dlopen handle of a library holding the host's icons and cursors; 0 = none.
    /* 20 */ virtual KsResult GetResourceModule(KsHandle* Module) = 0;
    /* 21 */ virtual KsResult CreateQuery(IKSQuery** Query) = 0;
    /* 22 */ virtual KsResult CreateXMLDocument(IKSXMLDocument** Document) = 0;
    KS_RESERVED_SLOT(23)
    KS_RESERVED_SLOT(24)
    KS_RESERVED_SLOT(25)
    // Numbered script No (SQL with printf-style placeholders). An unknown number
    // fails.
    /* 26 */ virtual KsResult GetScript(std::int32_t No, KsStr* Text) = 0;
    KS_RESERVED_SLOT(27)
    KS_RESERVED_SLOT(28)
    KS_RESERVED_SLOT(29)
    KS_RESERVED_SLOT(30)
    KS_RESERVED_SLOT(31)
    // A parameter value; empty when it was never saved. Scope 0 is the site-wide
    // value; scope 1 the signed-in user's own, or the site-wide one when the user
    // has none.
    /* 32 */ virtual KsResult ReadParameter(std::int32_t SystemNo, std::int32_t ProgramNo,
                                            std::int32_t ParamNo, std::int32_t Scope,
                                            KsStr* Value) = 0;
    // Scope 0 saves the site-wide value, 1 the user's own. -> Saved: kFalse when
    // the library refuses (GetLastError tells why).
    /* 33 */ virtual KsResult SaveParameter(std::int32_t SystemNo, std::int32_t ProgramNo,
                                            std::int32_t ParamNo, std::int32_t Scope, KsStrIn Name,
                                            KsStrIn Value, KsStrIn Description, KsBool* Saved) = 0;
    KS_RESERVED_SLOT(34)
    // A named resource text (for example the editor localisation "DEVRES4.3");
    // empty when the library has none.
    /* 35 */ virtual KsResult GetResourceText(KsStrIn Name, std::int32_t Param, KsStr* Text) = 0;
    // A value of the signed-in session ("EmpId", "EmpNo", "EmpName", "DeptId",
    // "DeptNo", "DeptName", "HostId", "ProxyLogin" ...), case-insensitive; empty when
    // unknown.
    /* 36 */ virtual KsResult GetLoginValue(KsStrIn Name, KsStr* Value) = 0;
    /* 37 */ virtual KsResult WriteLog(std::int32_t Level, KsStrIn Module, KsStrIn Source, KsStrIn Text,
                                       KsStrIn Action) = 0;
    KS_RESERVED_SLOT(38)
    KS_RESERVED_SLOT(39)
    KS_RESERVED_SLOT(40)
    KS_RESERVED_SLOT(41)
    KS_RESERVED_SLOT(42)
    KS_RESERVED_SLOT(43)
    KS_RESERVED_SLOT(44)
    KS_RESERVED_SLOT(45)
    KS_RESERVED_SLOT(46)
    KS_RESERVED_SLOT(47)
    KS_RESERVED_SLOT(48)
    KS_RESERVED_SLOT(49)
    // A one-way keyed digest of Text under Key (Key may be empty), deterministic for
    // (Key, Text) at one site.
    /* 50 */ virtual KsResult EncryptText(KsStrIn Key, KsStrIn Text, KsStr* Result) = 0;
    KS_RESERVED_SLOT(51)
    // Spell code of Text: Kind 1 pinyin initials, 2 five-stroke (wubi) initials.
    // Characters without a code keep themselves. Flag is reserved (0).
    /* 52 */ virtual KsResult GetSpellCode(KsStrIn Text, std::int32_t Kind, std::int32_t Flag,
                                           KsStr* Code) = 0;
    KS_RESERVED_SLOT(53)
    KS_RESERVED_SLOT(54)
    KS_RESERVED_SLOT(55)
    KS_RESERVED_SLOT(56)
    KS_RESERVED_SLOT(57)
    // Reserves Count consecutive identifiers for Key (a table key such as "VBU01").
    // -> Id: the first of them.
    /* 58 */ virtual KsResult NewId(KsStrIn Key, std::int32_t Count, std::int32_t* Id) = 0;
    KS_RESERVED_SLOT(59)
    KS_RESERVED_SLOT(60)
    KS_RESERVED_SLOT(61)
    KS_RESERVED_SLOT(62)
    // A query by text. -> Answer: 1 when the library knows the query (Text then
    // holds the reply), 0 otherwise. Queries of this host family:
    //   ".TimeOut"                      command timeout in seconds ("30")
    //   ".Programs <module>;<command>"  "<program number>;<icon number>"
    //   ".MD5 <text>"                   MD5 of the UTF-8 bytes of everything after
    //                                   ".MD5 ", 32 lower-case hexadecimal digits
    /* 63 */ virtual KsResult QueryValue(KsStrIn Query, KsStr* Text, std::int32_t* Answer) = 0;

protected:
    ~IKSLibrary() = default;
};

// The services library, version 2.
class IKSLibrary2 : public IKSLibrary {
public:
    static constexpr KsGuid kIID = iid::IKSLibrary2;
    KS_RESERVED_SLOT(64)
    KS_RESERVED_SLOT(65)
    KS_RESERVED_SLOT(66)
    KS_RESERVED_SLOT(67)
    KS_RESERVED_SLOT(68)
    KS_RESERVED_SLOT(69)
    KS_RESERVED_SLOT(70)
    KS_RESERVED_SLOT(71)
    KS_RESERVED_SLOT(72)
    KS_RESERVED_SLOT(73)
    KS_RESERVED_SLOT(74)
    // The workstation's name, network address and network card address.
    /* 75 */ virtual KsResult GetHostName(KsStr* Name) = 0;
    /* 76 */ virtual KsResult GetHostIp(KsStr* Ip) = 0;
    /* 77 */ virtual KsResult GetHostMac(KsStr* Mac) = 0;
    KS_RESERVED_SLOT(78)
    KS_RESERVED_SLOT(79)
    KS_RESERVED_SLOT(80)

protected:
    ~IKSLibrary2() = default;
};

// The services library, version 3.
class IKSLibrary3 : public IKSLibrary2 {
public:
    static constexpr KsGuid kIID = iid::IKSLibrary3;
    // A read-only connection to the replica, as GetConnection; 0 when there is none.
    /* 81 */ virtual KsResult GetSlaveConnection(KsHandle* Connection) = 0;

protected:
    ~IKSLibrary3() = default;
};

// User rights of the signed-in user (service "IKSPrivileges").
class IKSPrivileges : public IKSInterface {
public:
    static constexpr KsGuid kIID = iid::IKSPrivileges;
    KS_RESERVED_SLOT(6)
    KS_RESERVED_SLOT(7)
    // May the user open command Code of Module? Param is -1. -> Answer: 1 yes, 0 no.
    /*  8 */ virtual KsResult CheckPrivilege(std::int32_t Code, KsStrIn Module, std::int32_t Param,
                                            std::int32_t* Answer) = 0;
    // May the user use the privilege node Name (an action name such as
    // "Act_Recharge")? A name without a node is not restricted.
    /*  9 */ virtual KsResult HasPrivilege(KsStrIn Name, KsBool* Answer) = 0;
    // Is there a privilege node Name?
    /* 10 */ virtual KsResult PrivilegeExists(KsStrIn Name, KsBool* Exists) = 0;

protected:
    ~IKSPrivileges() = default;
};

}  // namespace ks
