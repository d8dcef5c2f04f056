/*
 * HostCore::create checks the UI and builds the core under a shared pointer. The constructor then
 * opens the database and the optional read-only replica, sets up the table store, scripts, spell
 * coder, folders and log in member order, applies the schema and signs the configured user in.
 * After that, the core answers login values, library queries, encryption, host options and
 * resource texts from that state. Components and services come from case-insensitive factory
 * registries, and XML documents come from a factory installed after construction.
 */
#include "host/host_core.h"

#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/error.h"
#include "base/text_codec.h"
#include "db/pg_session.h"
#include "host/crypto.h"

namespace ks::host {

void ExtensionRegistry::add(const std::string& name, ExtensionFactory factory) {
    // Upper-casing the key here and in find makes lookups ignore case. Adding a name that differs
    // from an earlier one only in case replaces that factory.
    byName_[toUpperAscii(name)] = std::move(factory);
}

const ExtensionFactory* ExtensionRegistry::find(const std::string& name) const {
    auto it = byName_.find(toUpperAscii(name));
    // Points at the factory stored in the map itself; null when no name matches.
    return it == byName_.end() ? nullptr : &it->second;
}

namespace {

std::string withSlash(std::string folder) {
    // For example, "/srv/ks" becomes "/srv/ks/", while "/srv/ks/" is kept as is.
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string currentFolder() {
    std::error_code ec;
    auto p = std::filesystem::current_path(ec);
    // Falls back to "./" when the current directory cannot be read.
    return ec ? std::string("./") : withSlash(p.string());
}

std::string runningProgramFolder() {
    char buf[PATH_MAX] = {};
    // readlink writes no terminating NUL, so the length n it returns is used. One byte is kept
    // back by passing sizeof buf - 1.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    // Falls back to the current folder when the executable's path cannot be read.
    if (n <= 0) return currentFolder();
    // Takes the folder of the executable, e.g. "/opt/ks/bin/kestrel" gives "/opt/ks/bin/".
    return withSlash(std::filesystem::path(std::string(buf, static_cast<std::size_t>(n))).parent_path().string());
}

std::unique_ptr<HostDb> openDatabase(const std::string& path) {
    // db_ is built in the member initializer list, so this throw ends construction before any
    // later member is made.
    if (path.empty()) throw Error("未指定数据库文件.");
    return std::make_unique<HostDb>(path);
}

// A connection string's data source: the absolute path, quoted when it holds a
// separator.
std::string dataSource(const std::string& file) {
    std::error_code ec;
    // An absolute path is used when it can be formed; on error the file name is kept as given.
    std::string path = std::filesystem::absolute(file, ec).string();
    if (ec) path = file;
    // Example: "/data/a;b.db" becomes Data Source="/data/a;b.db", so the ';' is not read as the
    // end of the value.
    if (path.find_first_of(";\"") != std::string::npos) path = "\"" + path + "\"";
    return "Data Source=" + path;
}

// The replica opened read-only: a file, or a server database whose session
// refuses every write (default_transaction_read_only).
std::string replicaConnectionString(const std::string& path) {
    // A SQLite replica file gets ";Mode=Read"; a server address is handed to the pg layer to build
    // its read-only string.
    if (engineOf(path) != Engine::PostgreSQL) return dataSource(path) + ";Mode=Read";
    return pg::readOnlyConnectionString(path);
}

std::unique_ptr<Connection> openReplica(const std::string& path) {
    // With no replica path there is no replica, and replica() returns null.
    if (path.empty()) return nullptr;
    auto replica = std::make_unique<Connection>(replicaConnectionString(path));
    // Opened at once, so a replica that cannot be opened makes construction throw.
    replica->open();
    return replica;
}

}  // namespace

std::shared_ptr<HostCore> HostCore::create(HostOptions options, std::shared_ptr<HostUi> ui) {
    // Checked before construction because ui() dereferences ui_ without a test.
    if (!ui) throw Error("未指定界面.");
    // new is used because the constructor is private. Shared ownership is required because
    // createXmlDocument calls shared_from_this.
    return std::shared_ptr<HostCore>(new HostCore(std::move(options), std::move(ui)));
}

// Initializers run in the header's declaration order: store_ and scripts_ use *db_, and log_ uses
// workFolder_, which is declared and built before it.
HostCore::HostCore(HostOptions options, std::shared_ptr<HostUi> ui)
    : options_(std::move(options)),
      ui_(std::move(ui)),
      db_(openDatabase(options_.databasePath)),
      replica_(openReplica(options_.replicaDatabasePath)),
      store_(*db_),
      scripts_(options_.scriptFolder.empty() ? defaultScriptFolder() : options_.scriptFolder, db_->engine()),
      spell_(options_.dictionaryFolder),
      workFolder_(options_.workFolder.empty() ? currentFolder() : withSlash(options_.workFolder)),
      programFolder_(options_.programFolder.empty() ? runningProgramFolder() : withSlash(options_.programFolder)),
      log_(*db_, workFolder_ + "kestrel.log") {
    // The schema goes in before the user lookup, so a brand-new database already has its KsUser
    // table.
    store_.applySchema();
    auto user = store_.findUser(options_.userCode);
    // findUser skips inactive rows, so a disabled user throws the same error as an unknown one.
    if (!user) throw Error("用户 " + options_.userCode + " 不存在或已停用.");
    user_ = *user;
    loginTime_ = clock().now();
    workstation_ = detectWorkstation();
    // Each non-empty option overrides its own detected field; the others stay as detected.
    if (!options_.workstationName.empty()) workstation_.name = options_.workstationName;
    if (!options_.workstationIp.empty()) workstation_.ip = options_.workstationIp;
    if (!options_.workstationMac.empty()) workstation_.mac = options_.workstationMac;
}

HostCore::~HostCore() = default;

void HostCore::writeLog(int level, const std::string& module, const std::string& source, const std::string& text,
                        const std::string& action) {
    // Each record is stamped with the current clock time, the signed-in user's id and the
    // workstation name.
    log_.write({clock().now(), level, module, source, text, action, user_.id, workstation_.name});
}

std::string HostCore::loginValue(const std::string& name) const {
    // Names are compared upper-case, so "userid" and "UserId" give the same answer.
    const std::string n = toUpperAscii(name);
    if (n == "USERID") return std::to_string(user_.id);
    if (n == "USERCODE") return user_.code;
    if (n == "USERNAME") return user_.name;
    if (n == "EMPID") return std::to_string(user_.empId);
    if (n == "EMPNO") return user_.empNo;
    if (n == "EMPNAME") return user_.empName;
    if (n == "DEPTID") return std::to_string(user_.deptId);
    if (n == "DEPTNO") return user_.deptNo;
    if (n == "DEPTNAME") return user_.deptName;
    if (n == "HOSTID") return std::to_string(options_.workstationId);
    if (n == "HOSTNAME") return workstation_.name;
    if (n == "HOSTIP") return workstation_.ip;
    if (n == "HOSTMAC") return workstation_.mac;
    // "1" whenever a proxy employee number is set, whatever the proxy name.
    if (n == "PROXYLOGIN") return options_.proxyEmpNo.empty() ? "0" : "1";
    if (n == "PROXYEMPNO") return options_.proxyEmpNo;
    if (n == "PROXYEMPNAME") return options_.proxyEmpName;
    return {};
}

namespace {
bool startsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    // A text shorter than the prefix never matches.
    return text.size() >= prefix.size() && equalsIgnoreCase(text.substr(0, prefix.size()), prefix);
}
}  // namespace

std::optional<std::string> HostCore::queryValue(const std::string& query) {
    // Matched after trimming, so " .timeout " returns the command timeout, e.g. "30" by default.
    if (equalsIgnoreCase(trim(query), ".TimeOut")) return std::to_string(options_.commandTimeout);
    // Hashes everything after the five-character prefix; ".MD5 abc" hashes "abc".
    if (startsWithIgnoreCase(query, ".MD5 ")) return md5Hex(std::string_view(query).substr(5));
    if (startsWithIgnoreCase(query, ".Programs ")) {
        // ".Programs " is ten characters long; the rest is trimmed before it is split.
        const std::string rest = trim(std::string_view(query).substr(10));
        // The last ';' separates module from command. ".Programs KS.Customer;12" gives module
        // "KS.Customer" and command 12.
        const std::size_t semi = rest.rfind(';');
        if (semi == std::string::npos) return std::nullopt;
        int command = 0;
        try {
            std::size_t used = 0;
            command = std::stoi(rest.substr(semi + 1), &used);
            // stoi stops at the first non-digit, so comparing the consumed length rejects a tail
            // such as "12x".
            if (used != rest.size() - semi - 1) return std::nullopt;
        } catch (const std::exception&) {
            // Covers a missing number and one outside int range.
            return std::nullopt;
        }
        auto p = store_.program(trim(rest.substr(0, semi)), command);
        if (!p) return std::nullopt;
        // The reply is "ProgramNo;IconNo", e.g. "3;7".
        return std::to_string(p->first) + ";" + std::to_string(p->second);
    }
    return std::nullopt;
}

std::string HostCore::encrypt(const std::string& key, const std::string& text) {
    // The site secret is read on the first call and reused from siteSecret_ afterwards.
    if (siteSecret_.empty()) siteSecret_ = siteSecretFor(options_);
    return encryptText(siteSecret_, key, text);
}

int HostCore::option(int no) const {
    auto it = hostOptions_.find(no);
    // Options never set read as 0.
    return it == hostOptions_.end() ? 0 : it->second;
}

void HostCore::setOption(int no, int value) { hostOptions_[no] = value; }

std::string HostCore::connectionString() const {
    // On a server the configured connection string is returned as given; a file gets the SQLite
    // provider with its absolute data source.
    if (db_->onServer()) return options_.databasePath;
    return "Provider=SQLite;" + dataSource(options_.databasePath);
}

std::string HostCore::resourceText(const std::string& name) const {
    // Resource names are plain file names inside the resource folder.
    if (options_.resourceFolder.empty() || name.empty() || name[0] == '.' ||
        name.find_first_of("/\\") != std::string::npos)
        return {};
    // Read in binary, so the bytes come back unchanged. A missing or unreadable file gives an
    // empty text, the same as a rejected name.
    std::ifstream in(withSlash(options_.resourceFolder) + name, std::ios::binary);
    if (!in) return {};
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

ComPtr<IKSXMLDocument> HostCore::createXmlDocument() {
    if (!xmlFactory_) throw Error("XML文档服务不可用.");
    // The factory receives a shared pointer to this core, which requires the core to be owned by a
    // shared_ptr; create guarantees that.
    return xmlFactory_(shared_from_this());
}

}  // namespace ks::host
