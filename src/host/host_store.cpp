/*
 * HostStore keeps the host's own tables through HostDb: the schema, users and password hashes,
 * privileges and grants, parameters, identity counters and programs. On a server, schema creation
 * and the first use of a new identity key are serialised by advisory locks that last until their
 * transaction ends. newId combines the stored counter with the largest value already present in
 * matching data columns, so the numbers it hands out do not collide with rows written elsewhere.
 * User lookups match codes without regard to case.
 */
#include "host/host_store.h"

#include <algorithm>
#include <climits>

#include "base/error.h"
#include "base/text_codec.h"
#include "db/dialect.h"
#include "host/password.h"

namespace ks::host {

namespace {

// The server's advisory locks of the host: while it creates its tables, and
// while it takes up a new identifier key.
constexpr long long kSchemaLockKey = 0x4B5348;
// The two keys differ, so a schema lock and a key lock never wait on each other.
constexpr long long kNewKeyLockKey = 0x4B5349;

void lockOnServer(HostDb& db, long long key) {
    // The lock holds until the surrounding transaction ends, so it must run inside one. The call
    // is wrapped in COUNT(*) so that scalar gets a plain value back.
    db.scalar("SELECT COUNT(*) FROM (SELECT pg_advisory_xact_lock(?)) x", {Value(key)});
}

}  // namespace

void HostStore::applySchema() {
    if (db_.onServer()) {
        // Workstations starting together on one server: one of them creates
        // the tables, the others wait for it and find them made.
        HostDb::Transaction tx(db_);
        // The lock comes before the schema, so other workstations block here until this
        // transaction commits.
        lockOnServer(db_, kSchemaLockKey);
        db_.execSchema(kHostSchemaSql);
        db_.execScript(kHostSchemaPgSql);
        tx.commit();
        return;
    }
    // Databases made before sign-in passwords get the column first.
    if (!db_.scalar("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'KsUser'").isNull() &&
        db_.scalar("SELECT 1 FROM pragma_table_info('KsUser') WHERE name = 'PasswordHash'").isNull())
        db_.exec("ALTER TABLE KsUser ADD COLUMN PasswordHash TEXT NOT NULL DEFAULT ''");
    // On SQLite the schema script runs on every start, after the PasswordHash column check above.
    db_.execScript(kHostSchemaSql);
}

namespace {

// The front desk's rights in a new database: member management and card
// issuing with their everyday operations; no rules, settings, stock, negative
// amounts or screen set-up.
const char* const kFrontDeskRights[] = {
    "1", "2", "Act_ReadCard", "Act_NewCard", "Act_Recharge", "Act_ReplaceCard", "Act_LossCard",
    "Act_ChPassCard", "Act_ChInfo", "Act_ModifyPatient", "Act_ReChgChkPass", "Act_BackChkPass",
};
// The module under which the front-desk rights are granted.
constexpr const char* kModule = "KS.Customer";

// A hash to verify against when the user is unknown, so both take as long.
const std::string& decoyHash() {
    // Made once, on first use, from a random password.
    static const std::string hash = hashPassword(randomPassword());
    return hash;
}

}  // namespace

std::optional<UserRecord> HostStore::signIn(const std::string& code, const std::string& password) {
    // Inactive and unknown users both give null here.
    const Value stored = db_.scalar("SELECT PasswordHash FROM KsUser WHERE lower(UserCode) = lower(?) AND Active <> 0", {Value(code)});
    const std::string hash = stored.isNull() ? std::string() : stored.asString();
    // The verification always runs, against the decoy when there is no hash. The later test of
    // hash.empty() then refuses accounts that have no password.
    const bool ok = verifyPassword(password, hash.empty() ? decoyHash() : hash) && !hash.empty();
    if (!ok) return std::nullopt;
    // A second lookup fills the record; it also requires the user to be active.
    return findUser(code);
}

int HostStore::userId(const std::string& code) {
    const Value id = db_.scalar("SELECT UserId FROM KsUser WHERE lower(UserCode) = lower(?)", {Value(code)});
    // Unlike findUser, this also finds inactive users.
    if (id.isNull()) throw Error("用户 " + code + " 不存在.");
    return static_cast<int>(id.asInt());
}

void HostStore::addUser(const std::string& code, const std::string& name, bool admin, const std::string& passwordHash) {
    // The code is checked by byte length after trimming, so a blank code or one over 32 bytes is
    // refused.
    if (trim(code).empty() || code.size() > 32) throw Error("用户代码须为 1 到 32 个字符.");
    if (!db_.scalar("SELECT 1 FROM KsUser WHERE lower(UserCode) = lower(?)", {Value(code)}).isNull())
        throw Error("用户 " + code + " 已存在.");
    // A blank name falls back to the code and is stored as both UserName and EmpName.
    const std::string shown = trim(name).empty() ? code : name;
    db_.exec("INSERT INTO KsUser (UserCode, UserName, IsAdmin, EmpName, PasswordHash) VALUES (?, ?, ?, ?, ?)",
             {Value(code), Value(shown), Value(admin ? 1 : 0), Value(shown), Value(passwordHash)});
}

void HostStore::setPasswordHash(const std::string& code, const std::string& passwordHash) {
    db_.exec("UPDATE KsUser SET PasswordHash = ? WHERE UserId = ?", {Value(passwordHash), Value(userId(code))});
}

void HostStore::grant(const std::string& code, const std::string& module, const std::string& name) {
    const int id = userId(code);
    // The privilege must exist. Its catalogue spelling, not the caller's, goes into the grant.
    auto node = db_.rows("SELECT Module, Name FROM KsPrivilege WHERE lower(Module) = lower(?) AND lower(Name) = lower(?)", {Value(module), Value(name)});
    if (node.empty()) throw Error("权限 " + module + ":" + name + " 不存在.");
    // Because of ON CONFLICT DO NOTHING, granting the same right twice is a no-op.
    db_.exec("INSERT INTO KsUserPrivilege (UserId, Module, Name) VALUES (?, ?, ?) ON CONFLICT DO NOTHING",
             {Value(id), node[0][0], node[0][1]});
}

void HostStore::revoke(const std::string& code, const std::string& module, const std::string& name) {
    // Revoking a right that was never granted deletes nothing; an unknown user throws from userId.
    db_.exec("DELETE FROM KsUserPrivilege WHERE UserId = ? AND lower(Module) = lower(?) AND lower(Name) = lower(?)",
             {Value(userId(code)), Value(module), Value(name)});
}

std::vector<UserListing> HostStore::listUsers() {
    std::vector<UserListing> out;
    // The third column reports only whether a password is set, so the hash itself is never read.
    for (const Row& r : db_.rows("SELECT UserCode, Active, CASE WHEN PasswordHash <> '' THEN 1 ELSE 0 END FROM KsUser"
                                 " ORDER BY lower(UserCode)")) {
        UserListing l;
        const std::string code = r[0].asString();
        l.active = r[1].asInt() != 0;
        l.hasPassword = r[2].asInt() != 0;
        // The record's fields come from a second lookup by the same code.
        auto u = db_.rows("SELECT UserId, UserCode, UserName, IsAdmin FROM KsUser WHERE lower(UserCode) = lower(?)", {Value(code)});
        l.user.id = static_cast<int>(u[0][0].asInt());
        l.user.code = u[0][1].asString();
        l.user.name = u[0][2].asString();
        l.user.admin = u[0][3].asInt() != 0;
        // Rights are listed as "Module:Name". Ordering by length before name puts "2" ahead of
        // "10".
        for (const Row& g : db_.rows("SELECT Module || ':' || Name FROM KsUserPrivilege WHERE UserId = ?"
                                     " ORDER BY Module, length(Name), Name",
                                     {Value(l.user.id)}))
            l.rights.push_back(g[0].asString());
        out.push_back(std::move(l));
    }
    return out;
}

std::vector<PrivilegeNode> HostStore::privilegeNodes() {
    std::vector<PrivilegeNode> out;
    // Same ordering as the rights list: within a module, "2" comes before "10".
    for (const Row& r : db_.rows("SELECT Module, Name, Caption FROM KsPrivilege ORDER BY Module, length(Name), Name"))
        out.push_back({r[0].asString(), r[1].asString(), r[2].asString()});
    return out;
}

std::vector<std::pair<std::string, std::string>> HostStore::createInitialUsers() {
    std::vector<std::pair<std::string, std::string>> made;
    // admin gets a new random password only while its stored hash is empty, so later starts leave
    // it alone.
    if (db_.scalar("SELECT PasswordHash FROM KsUser WHERE lower(UserCode) = 'admin'").asString().empty()) {
        const std::string pw = randomPassword();
        setPasswordHash("admin", hashPassword(pw));
        made.emplace_back("admin", pw);
    }
    // desk is created only when absent; an existing desk keeps its password and rights.
    if (db_.scalar("SELECT 1 FROM KsUser WHERE lower(UserCode) = 'desk'").isNull()) {
        const std::string pw = randomPassword();
        addUser("desk", "前台收费员", false, hashPassword(pw));
        // Each grant throws if that privilege is missing from KsPrivilege.
        for (const char* name : kFrontDeskRights) grant("desk", kModule, name);
        made.emplace_back("desk", pw);
    }
    // Returns code and plain-text password pairs for the accounts just given a password; empty
    // when nothing changed.
    return made;
}

std::optional<UserRecord> HostStore::findUser(const std::string& code) {
    auto rows = db_.rows(
        "SELECT UserId, UserCode, UserName, IsAdmin, EmpId, EmpNo, EmpName, DeptId, DeptNo, DeptName "
        "FROM KsUser WHERE lower(UserCode) = lower(?) AND Active <> 0",
        {Value(code)});
    // Unknown and inactive users both give no record.
    if (rows.empty()) return std::nullopt;
    const Row& r = rows.front();
    UserRecord u;
    u.id = static_cast<int>(r[0].asInt());
    u.code = r[1].asString();
    u.name = r[2].asString();
    u.admin = r[3].asInt() != 0;
    u.empId = static_cast<int>(r[4].asInt());
    u.empNo = r[5].asString();
    u.empName = r[6].asString();
    u.deptId = static_cast<int>(r[7].asInt());
    u.deptNo = r[8].asString();
    u.deptName = r[9].asString();
    return u;
}

namespace {
void checkScope(int scope) {
    // Scope 1 reads and writes the user's own row, and scope 0 the shared row with UserId 0.
    if (scope != 0 && scope != 1) throw Error("参数范围无效(" + std::to_string(scope) + ").");
}
}  // namespace

std::string HostStore::readParameter(int systemNo, int programNo, int paramNo, int scope, int userId) {
    checkScope(scope);
    // The user's own row sorts first when scope 1 asks for it.
    Value v = db_.scalar(
        "SELECT Value FROM KsParameter WHERE SystemNo = ? AND ProgramNo = ? AND ParamNo = ? "
        "AND (UserId = 0 OR UserId = ?) ORDER BY UserId DESC LIMIT 1",
        {Value(systemNo), Value(programNo), Value(paramNo), Value(scope == 1 ? userId : 0)});
    // With scope 1 and user 5, rows for UserId 0 and 5 both match and 5 wins. With scope 0 the
    // bound id is 0, so only the shared row is read. A missing row gives an empty text.
    return v.isNull() ? std::string() : v.asString();
}

void HostStore::saveParameter(int systemNo, int programNo, int paramNo, int scope, int userId,
                              const std::string& name, const std::string& value, const std::string& description,
                              DateTime now) {
    checkScope(scope);
    // Parameter number 0 is allowed; system and program numbers must be positive.
    if (systemNo <= 0 || programNo <= 0 || paramNo < 0)
        throw Error("参数编号无效(" + std::to_string(systemNo) + "." + std::to_string(programNo) + "." +
                    std::to_string(paramNo) + ").");
    // The four numbers form the key, so saving again overwrites the name, value, description and
    // time.
    db_.exec(
        "INSERT INTO KsParameter (SystemNo, ProgramNo, ParamNo, UserId, Name, Value, Description, ModifiedAt) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT (SystemNo, ProgramNo, ParamNo, UserId) DO UPDATE SET "
        "Name = excluded.Name, Value = excluded.Value, Description = excluded.Description, "
        "ModifiedAt = excluded.ModifiedAt",
        {Value(systemNo), Value(programNo), Value(paramNo), Value(scope == 1 ? userId : 0), Value(name),
         Value(value), Value(description), Value(now.toDateTimeText())});
}

namespace {

bool isColumnKey(const std::string& key) {
    // Three letters, two digits, optionally one more letter: VBU01, BCE01A.
    if (key.size() != 5 && key.size() != 6) return false;
    // Letters are ASCII in either case: "VBU01" and "bce01a" pass, "VB001" does not.
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return letter(key[0]) && letter(key[1]) && letter(key[2]) && digit(key[3]) && digit(key[4]) &&
           (key.size() == 5 || letter(key[5]));
}

}  // namespace

long long HostStore::largestStored(const std::string& key) {
    // A key of any other shape returns 0 without scanning, so newId relies on its counter alone.
    // This also keeps such a key out of the quoted SQL below.
    if (!isColumnKey(key)) return 0;
    long long largest = 0;
    // Table names come from the catalogue and the key is checked above, so both
    // are plain identifiers when quoted.
    if (db_.onServer()) {
        // Number columns only: the server refuses to read a text as a number
        // (SQLite reads one that is not as 0), which would end the transaction.
        for (const Row& t : db_.rows("SELECT table_name, column_name FROM information_schema.columns"
                                     " WHERE table_schema = current_schema() AND length(table_name) = 4"
                                     " AND table_name LIKE ? AND column_name = ?"
                                     " AND data_type IN ('smallint', 'integer', 'bigint', 'numeric')",
                                     {Value(toLowerAscii(key.substr(0, 3)) + "_"), Value(toLowerAscii(key))})) {
            // The maximum of one table's column; null when the table has no rows.
            Value m = db_.scalar("SELECT MAX(CAST(\"" + t[1].asString() + "\" AS BIGINT)) FROM \"" +
                                 t[0].asString() + "\"");
            if (!m.isNull()) largest = std::max(largest, static_cast<long long>(m.asInt()));
        }
        return largest;
    }
    // Tables named by the key's first three letters plus one more character are searched; key
    // "BCE01A" searches tables such as "BCEx" for a column "BCE01A".
    for (const Row& t : db_.rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE ? AND length(name) = 4",
                                 {Value(key.substr(0, 3) + "_")})) {
        const std::string table = t[0].asString();
        bool hasColumn = false;
        for (const std::string& c : db_.columnsOf(table))
            if (c.size() == key.size() && equalsIgnoreCase(c, key)) hasColumn = true;
        if (!hasColumn) continue;
        Value m = db_.scalar("SELECT MAX(CAST(\"" + key + "\" AS INTEGER)) FROM \"" + table + "\"");
        if (!m.isNull()) largest = std::max(largest, static_cast<long long>(m.asInt()));
    }
    return largest;
}

int HostStore::newId(const std::string& key, int count) {
    // The key must be 1 to 64 characters long, and the count at least 1.
    if (key.empty() || key.size() > 64) throw Error("标识键无效.");
    if (count < 1) throw Error("标识数量无效(" + std::to_string(count) + ").");
    // The read, the scan and the update all run in one write transaction; on SQLite, BEGIN
    // IMMEDIATE takes the write lock at once.
    HostDb::Transaction tx(db_);
    // The key as first stored (keys are the same without regard to case); on a
    // server its row stays locked until the transaction ends, so two
    // workstations never hand out the same numbers.
    std::string stored = key;
    long long start = 0;
    const auto found = db_.rows(std::string("SELECT KeyName, LastId FROM KsIdentity WHERE lower(KeyName) = lower(?)") +
                                    db::forUpdate(db_.connection()),
                                {Value(key)});
    if (!found.empty()) {
        stored = found[0][0].asString();
        start = found[0][1].asInt();
    } else if (db_.onServer()) {
        // A key seen for the first time: one workstation at a time takes it up.
        lockOnServer(db_, kNewKeyLockKey);
        // The key is read again after the lock, because another workstation may have added it
        // while this one waited.
        const Value again = db_.scalar("SELECT LastId FROM KsIdentity WHERE lower(KeyName) = lower(?)", {Value(key)});
        if (!again.isNull()) start = again.asInt();
    }
    // Example: counter 100, largest stored value 120, count 3. Then start is 120 and end is 123;
    // LastId becomes 123 and 121 is returned, so the caller owns 121 to 123.
    start = std::max(start, largestStored(key));
    const long long end = start + count;
    // Throws before anything is written, so the transaction rolls back and the counter is
    // unchanged.
    if (end > INT_MAX) throw Error("标识 " + key + " 已用尽.");
    // Writing back the stored spelling makes the upsert hit the existing row, whatever case the
    // caller used.
    db_.exec("INSERT INTO KsIdentity (KeyName, LastId) VALUES (?, ?) "
             "ON CONFLICT (KeyName) DO UPDATE SET LastId = excluded.LastId",
             {Value(stored), Value(end)});
    tx.commit();
    // The first number of the reserved block.
    return static_cast<int>(start + 1);
}

std::optional<std::pair<int, int>> HostStore::program(const std::string& module, int command) {
    // The module is matched without regard to case; the first matching row is used.
    auto rows = db_.rows("SELECT ProgramNo, IconNo FROM KsProgram WHERE lower(Module) = lower(?) AND Command = ?",
                         {Value(module), Value(command)});
    if (rows.empty()) return std::nullopt;
    return std::make_pair(static_cast<int>(rows[0][0].asInt()), static_cast<int>(rows[0][1].asInt()));
}

bool HostStore::privilegeExists(const std::string& name) {
    // Matches a privilege of that name in any module.
    return !db_.scalar("SELECT 1 FROM KsPrivilege WHERE lower(Name) = lower(?) LIMIT 1", {Value(name)}).isNull();
}

bool HostStore::holds(const UserRecord& user, const std::string& module, const std::string& name) {
    // Admins hold every right without a lookup, even one that is not in the catalogue.
    if (user.admin) return true;
    return !db_.scalar("SELECT 1 FROM KsUserPrivilege WHERE UserId = ? AND lower(Module) = lower(?) AND lower(Name) = lower(?)",
                       {Value(user.id), Value(module), Value(name)})
                .isNull();
}

bool HostStore::holdsNamed(const UserRecord& user, const std::string& name) {
    if (user.admin) return true;
    // A name missing from the catalogue is refused for non-admins before any grant is checked; a
    // grant under any module counts.
    if (!privilegeExists(name)) return false;
    return !db_.scalar("SELECT 1 FROM KsUserPrivilege WHERE UserId = ? AND lower(Name) = lower(?) LIMIT 1",
                       {Value(user.id), Value(name)})
                .isNull();
}

}  // namespace ks::host
