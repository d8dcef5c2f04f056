#pragma once
// MemQuery: a SELECT over tables already loaded in memory. The registered tables
// are copied into a private SQLite :memory: database for each run, so the query
// sees their rows as they are at that moment (visible rows only).
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "memtable/mem_table.h"

namespace ks {

class MemQuery {
public:
    MemQuery() = default;

    // Makes `table` known to the SQL text as `name` (for example "VCB1"). The
    // table must outlive the runs. Registering a name again replaces it; names
    // compare without regard to ASCII case.
    void registerTable(std::string name, const MemTable& table);
    void unregisterTable(std::string_view name);
    void clearTables() { tables_.clear(); }
    std::vector<std::string> tableNames() const;

    // A run refuses to give more than maxRows rows and stops after timeLimit
    // (a runaway recursive query fails instead of filling the memory).
    void setLimits(std::size_t maxRows, std::chrono::milliseconds timeLimit) {
        maxRows_ = maxRows;
        timeLimit_ = timeLimit;
    }
    std::size_t maxRows() const { return maxRows_; }
    std::chrono::milliseconds timeLimit() const { return timeLimit_; }

    // Runs one SELECT statement and answers its rows in a new, open table.
    // Result fields take the type of the source column they come from (directly
    // or, for expressions, through a source field of the same name); other
    // columns get a type from their values. Throws ks::Error with SQLite's text
    // when the statement fails, when it is not a single read-only statement, and
    // when it passes the limits below. The private database is locked down like
    // every connection (memtable/sqlite_lockdown.h).
    std::unique_ptr<MemTable> exec(std::string_view sql) const;
    // The same, loaded into an existing table (structure and rows replaced).
    void execInto(std::string_view sql, MemTable& result) const;

private:
    std::vector<std::pair<std::string, const MemTable*>> tables_;
    std::size_t maxRows_ = 1000000;
    std::chrono::milliseconds timeLimit_{30000};
};

}  // namespace ks
