#pragma once
// What the benchmarks on a reference database share: the file built once and
// reused, and the bare engine side (a read-only SQLite handle, the rows of a
// SELECT stepped into plain vectors).
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ks::bench {

// A bare SQLite handle on a file.
struct RawDb {
    sqlite3* db = nullptr;
    explicit RawDb(const std::string& path, bool write = false) {
        if (sqlite3_open_v2(path.c_str(), &db, write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY, nullptr) !=
            SQLITE_OK) {
            sqlite3_close(db);
            throw std::runtime_error("cannot open " + path);
        }
    }
    ~RawDb() { sqlite3_close(db); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    void exec(const char* sql) const {
        char* err = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            const std::string text = err ? err : "?";
            sqlite3_free(err);
            throw std::runtime_error(text);
        }
    }
    // The first column of the first row; -1 without a row or when the text fails.
    long long scalar(const std::string& sql) const {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return -1;
        const long long v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
        sqlite3_finalize(st);
        return v;
    }
    std::string text(const std::string& sql) const {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
        std::string v;
        if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
            v = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        return v;
    }
};

// The rows of a result, each value kept in the vector of its storage class;
// the first column also on its own (the key of the rows).
struct RawRows {
    std::size_t rows = 0;
    std::vector<std::int64_t> ints;
    std::vector<double> reals;
    std::vector<std::string> texts;
    std::size_t nulls = 0;
    std::vector<std::int64_t> firstColumn;
};

// Steps a prepared statement to its end into `out`.
inline void stepInto(sqlite3_stmt* st, RawRows& out) {
    const int n = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++out.rows;
        out.firstColumn.push_back(sqlite3_column_int64(st, 0));
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER: out.ints.push_back(sqlite3_column_int64(st, c)); break;
                case SQLITE_FLOAT: out.reals.push_back(sqlite3_column_double(st, c)); break;
                case SQLITE_NULL: ++out.nulls; break;
                default:
                    out.texts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                           static_cast<std::size_t>(sqlite3_column_bytes(st, c)));
            }
        }
    }
}

// Prepares `sql` (binding `bind` as ?1 when given) and steps it into `out`.
inline void stepInto(sqlite3* db, const std::string& sql, RawRows& out, const std::string& bind = {}) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " in " + sql);
    if (!bind.empty()) sqlite3_bind_text(st, 1, bind.c_str(), -1, SQLITE_TRANSIENT);
    stepInto(st, out);
    sqlite3_finalize(st);
}

// A reference database built once and reused: when `complete(path)` does not
// hold, `build` makes the database at path + ".building", which is renamed into
// place only when finished, so an interrupted run leaves nothing half made.
// Answers `path`; throws when the finished file is still not complete.
inline std::string buildOnce(const std::string& path, const std::string& what,
                             const std::function<bool(const std::string&)>& complete,
                             const std::function<void(const std::string&)>& build) {
    if (complete(path)) return path;
    const std::string tmp = path + ".building";
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(tmp + suffix);
    std::fprintf(stderr, "building %s with %s (once) ...\n", path.c_str(), what.c_str());
    const auto t0 = std::chrono::steady_clock::now();
    build(tmp);
    for (const char* suffix : {"-wal", "-shm", "-journal"}) std::filesystem::remove(path + suffix);
    std::filesystem::remove(path);
    std::filesystem::rename(tmp, path);
    std::fprintf(stderr, "built in %.0f s\n",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    if (!complete(path)) throw std::runtime_error(path + " lacks " + what);
    return path;
}

}  // namespace ks::bench
