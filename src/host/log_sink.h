#pragma once
// The host log: every record goes to the KsLog table and to the text file
// kestrel.log in the working folder, one line per record:
//   time<TAB>level<TAB>module<TAB>source<TAB>action<TAB>text
// with backslash, CR, LF and TAB inside fields written as \\ \r \n \t, so a record
// can never break into several lines.
//
// The line is in the file (flushed) before write() returns; the table rows are
// kept back and stored together, kBatch rows a statement and commit:
// when kFlushAt are waiting, before any statement of the host's connection that
// names the table (HostDb::setLogFlush), when a write transaction of that
// connection ends, when the host finishes a module call or its window's timer
// fires and the oldest has waited maxWait() (flushDue), and when the sink goes
// (also at process exit). So the host's own connection always reads every
// record, and another connection reads them at most about maxWait() late while
// the host works. Storing a batch commits on the shared database file, which
// makes every other connection of it drop its cache of pages; a flush per
// module call would make each screen read its pages from the file again. A
// batch the table refuses is noted in the file, whose lines hold the records
// already.
#include <chrono>
#include <cstddef>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "host/host_db.h"

namespace ks::host {

struct LogRecord {
    DateTime time;
    int level = 0;
    std::string module, source, text, action;
    int userId = 0;
    std::string workstation;
};

class LogSink {
public:
    static constexpr std::size_t kBatch = 128;     // rows a statement
    static constexpr std::size_t kFlushAt = 1024;  // waiting rows stored at once (when the file is free)
    static constexpr std::size_t kHoldAtMost = 16 * kFlushAt;  // then stored, waiting for the file
    static constexpr std::chrono::milliseconds kMaxWait{1000};

    LogSink(HostDb& db, std::string filePath);
    ~LogSink();
    LogSink(const LogSink&) = delete;
    LogSink& operator=(const LogSink&) = delete;
    const std::string& filePath() const { return filePath_; }

    // Throws ks::Error only when neither the table nor the file took the record.
    void write(const LogRecord& record);
    // Stores the rows still waiting (none inside a write transaction of the
    // connection: they wait for its end). Never throws.
    void flush();
    // Stores the rows waiting when the oldest has waited maxWait() or longer,
    // without waiting for another connection's write lock on the file (a
    // module's open transaction): then they wait for the next time. Never throws.
    void flushDue();
    std::chrono::milliseconds maxWait() const;
    void setMaxWait(std::chrono::milliseconds wait);
    // Rows not stored in the table yet.
    std::size_t waiting() const;

    static std::string escapeField(std::string_view text);

private:
    // Stores `records` in the table; throws the database's error. Without
    // `wait`, stops at the first chunk another connection's write lock keeps
    // out and answers how many were stored; else answers records.size().
    std::size_t store(const std::vector<LogRecord>& records, bool wait = true);
    // flush(), waiting for another connection's write lock or not.
    void flushWaiting(bool wait);
    bool writeLine(const LogRecord& r, const std::string& note);

    HostDb& db_;
    std::string filePath_;
    std::ofstream file_;
    mutable std::mutex mutex_;  // the waiting rows and the file
    std::vector<LogRecord> waiting_;
    std::chrono::steady_clock::time_point oldest_;  // when waiting_'s first row came
    std::chrono::milliseconds maxWait_ = kMaxWait;
    bool storing_ = false;
};

}  // namespace ks::host
