#pragma once
// The host's own tables (host_schema.sql): users, parameters, identifiers,
// privileges and program numbers.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/datetime.h"
#include "host/host_db.h"

namespace ks::host {

struct UserRecord {
    int id = 0;
    std::string code;
    std::string name;
    bool admin = false;
    int empId = 0;
    std::string empNo, empName;
    int deptId = 0;
    std::string deptNo, deptName;
};

// The text of host_schema.sql, and of its server part host_schema.pg.sql,
// embedded at build time.
extern const char* const kHostSchemaSql;
extern const char* const kHostSchemaPgSql;

// A user as "kestrel user list" shows it.
struct UserListing {
    UserRecord user;
    bool active = true;
    bool hasPassword = false;
    std::vector<std::string> rights;  // "Module:Name", sorted
};

struct PrivilegeNode {
    std::string module, name, caption;
};

class HostStore {
public:
    explicit HostStore(HostDb& db) : db_(db) {}

    // Creates the host tables that are missing and their first rows.
    void applySchema();

    // An active user by code (case-insensitive); none when unknown or inactive.
    std::optional<UserRecord> findUser(const std::string& code);
    // The active user whose password matches; none otherwise (unknown, inactive,
    // no password set or a wrong one all look alike).
    std::optional<UserRecord> signIn(const std::string& code, const std::string& password);

    // Users and rights. Each throws ks::Error with a message for the operator
    // (a taken or unknown code, an unknown privilege node).
    void addUser(const std::string& code, const std::string& name, bool admin, const std::string& passwordHash);
    void setPasswordHash(const std::string& code, const std::string& passwordHash);
    void grant(const std::string& code, const std::string& module, const std::string& name);
    void revoke(const std::string& code, const std::string& module, const std::string& name);
    std::vector<UserListing> listUsers();
    std::vector<PrivilegeNode> privilegeNodes();
    // A new database's sign-ins: the administrator "admin" gets a random
    // password when it has none, and the front-desk user "desk" is added with
    // the front desk's rights. Answers (code, password) of each password set,
    // to be shown once.
    std::vector<std::pair<std::string, std::string>> createInitialUsers();

    // Scope 0: the site-wide value. Scope 1: the user's own value, else the
    // site-wide one. Empty when never saved. Throws ks::Error for another scope.
    std::string readParameter(int systemNo, int programNo, int paramNo, int scope, int userId);
    // Scope 0 saves the site-wide value, 1 the user's own. Throws ks::Error (the
    // refusal text) for invalid numbers or scope.
    void saveParameter(int systemNo, int programNo, int paramNo, int scope, int userId, const std::string& name,
                       const std::string& value, const std::string& description, DateTime now);

    // Reserves count identifiers for key and answers the first. They start after
    // both the last one handed out and the largest value stored in a column named
    // key of a table of the key's letters (key "VBU01" -> column VBU01 of VBU1 ...),
    // so rows written by other means are never handed out again.
    int newId(const std::string& key, int count);

    // Program number and icon number of a module's command.
    std::optional<std::pair<int, int>> program(const std::string& module, int command);

    bool privilegeExists(const std::string& name);
    // Does the user hold node (module, name)? Admins hold every node.
    bool holds(const UserRecord& user, const std::string& module, const std::string& name);
    // Does the user hold a node called name in any module? A name without a node
    // is held by admins only.
    bool holdsNamed(const UserRecord& user, const std::string& name);

private:
    int userId(const std::string& code);
    long long largestStored(const std::string& key);

    HostDb& db_;
};

}  // namespace ks::host
