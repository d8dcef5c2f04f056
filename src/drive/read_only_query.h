#pragma once
// The database check of a drive script: one read-only statement on a connection
// opened read-only, so that a check can never change what it looks at (on a
// PostgreSQL server a session whose every transaction is read-only).
#include <memory>
#include <string>

struct sqlite3;

namespace ks {
class Connection;
}

namespace ks::drive {

class ReadOnlyQuery {
public:
    // Opens the database file (or the server database a connection string
    // names) read-only; throws ks::Error when it cannot.
    explicit ReadOnlyQuery(const std::string& databasePath);
    ~ReadOnlyQuery();
    ReadOnlyQuery(const ReadOnlyQuery&) = delete;
    ReadOnlyQuery& operator=(const ReadOnlyQuery&) = delete;

    // Throws ks::Error with a clear text unless `sql` is exactly one statement
    // that reads (SELECT, WITH ... SELECT or VALUES) and compiles on the database.
    void check(const std::string& sql) const;
    // The first column of the first row as text: "NULL" for a null, "" when there
    // is no row (check() first).
    std::string firstValue(const std::string& sql) const;

private:
    sqlite3* db_ = nullptr;
    std::unique_ptr<Connection> server_;
};

}  // namespace ks::drive
