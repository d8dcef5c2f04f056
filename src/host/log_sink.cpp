#include "host/log_sink.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <set>
#include <utility>

#include "base/error.h"
#include "base/private_files.h"

namespace ks::host {

namespace {

// The sinks alive in the process: what they hold back goes into their tables
// when the process exits without destroying them.
struct LiveSinks {
    std::mutex mutex;
    std::set<LogSink*> sinks;
};
LiveSinks& liveSinks() {
    static LiveSinks* live = [] {
        auto* l = new LiveSinks;  // never destroyed: the exit handler runs after static destructors may
        std::atexit([] {
            LiveSinks& all = liveSinks();
            std::lock_guard lock(all.mutex);
            for (LogSink* sink : all.sinks) sink->flush();
        });
        return l;
    }();
    return *live;
}

const char* const kInsertHead = "INSERT INTO KsLog (LogTime, Level, Module, Source, Text, Action, UserId, Workstation) VALUES ";
const char* const kRowMarks = "(?, ?, ?, ?, ?, ?, ?, ?)";

}  // namespace

LogSink::LogSink(HostDb& db, std::string filePath) : db_(db), filePath_(std::move(filePath)) {
    try {
        createPrivateFile(filePath_);  // the log may hold what people typed: owner only
    } catch (const Error&) {
        // the open below fails as well, and the table still takes the records
    }
    file_.open(filePath_, std::ios::app | std::ios::binary);
    waiting_.reserve(kFlushAt);
    db_.setLogFlush([this] { flush(); });
    LiveSinks& live = liveSinks();
    std::lock_guard lock(live.mutex);
    live.sinks.insert(this);
}

LogSink::~LogSink() {
    {
        LiveSinks& live = liveSinks();
        std::lock_guard lock(live.mutex);
        live.sinks.erase(this);
    }
    db_.setLogFlush({});
    flush();
}

std::string LogSink::escapeField(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            default: out += c;
        }
    }
    return out;
}

bool LogSink::writeLine(const LogRecord& r, const std::string& note) {
    if (!file_.is_open()) return false;
    file_ << r.time.toMsText() << '\t' << r.level << '\t' << escapeField(r.module) << '\t' << escapeField(r.source)
          << '\t' << escapeField(r.action) << '\t' << escapeField(r.text);
    if (!note.empty()) file_ << "\t[log table: " << escapeField(note) << ']';
    file_ << '\n';
    file_.flush();
    return static_cast<bool>(file_);
}

std::size_t LogSink::store(const std::vector<LogRecord>& records, bool wait) {
    // One statement and commit (not waiting for the disk) per chunk of a
    // power-of-two size: a handful of texts the connection keeps prepared.
    std::size_t from = 0;
    while (from < records.size()) {
        std::size_t n = kBatch;
        while (n > records.size() - from) n /= 2;
        std::string sql = kInsertHead;
        std::vector<Value> args;
        args.reserve(n * 8);
        for (std::size_t i = from; i < from + n; ++i) {
            const LogRecord& r = records[i];
            if (i > from) sql += ", ";
            sql += kRowMarks;
            for (Value v : {Value(r.time.toMsText()), Value(r.level), Value(r.module), Value(r.source), Value(r.text),
                            Value(r.action), Value(r.userId), Value(r.workstation)})
                args.push_back(std::move(v));
        }
        if (wait) db_.connection().execUnsynced(sql, args);
        else if (!db_.connection().execUnsyncedUnlessLocked(sql, args)) return from;
        from += n;
    }
    return records.size();
}

void LogSink::write(const LogRecord& r) {
    std::unique_lock lock(mutex_);
    if (writeLine(r, {})) {
        if (waiting_.empty()) oldest_ = std::chrono::steady_clock::now();
        waiting_.push_back(r);
        const std::size_t n = waiting_.size();
        lock.unlock();
        // A record is often written inside a module's transaction, whose write
        // lock keeps the table out until it ends: then the rows wait on, up to
        // a bound.
        if (n >= kFlushAt) flushWaiting(n >= kHoldAtMost);
        return;
    }
    // Without the file the table is the only copy: stored now, with whatever waits.
    std::vector<LogRecord> now;
    now.swap(waiting_);
    now.push_back(r);
    lock.unlock();
    try {
        store(now);
    } catch (const std::exception& e) {
        throw Error("写日志失败: " + std::string(e.what()));
    }
}

void LogSink::flush() { flushWaiting(true); }

void LogSink::flushWaiting(bool wait) {
    std::vector<LogRecord> batch;
    std::chrono::steady_clock::time_point oldest;
    {
        std::lock_guard lock(mutex_);
        if (waiting_.empty() || storing_ || db_.inWriteTransaction()) return;
        batch.swap(waiting_);
        oldest = oldest_;
        storing_ = true;
    }
    std::string error;
    std::size_t stored = 0;
    try {
        stored = store(batch, wait);
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "?";
    }
    std::lock_guard lock(mutex_);
    storing_ = false;
    if (error.empty()) {
        // Rows the file's write lock kept out go back before any written since.
        if (stored < batch.size()) {
            waiting_.insert(waiting_.begin(), std::make_move_iterator(batch.begin() + static_cast<std::ptrdiff_t>(stored)),
                            std::make_move_iterator(batch.end()));
            oldest_ = oldest;
        }
        return;
    }
    // The records are in the file already; the refusal goes there too.
    LogRecord note;
    note.time = batch.back().time;
    note.level = batch.back().level;
    note.module = "Host";
    note.source = "LogSink";
    note.action = "日志表";
    note.text = "of " + std::to_string(batch.size()) + " records some or all not stored in the log table";
    writeLine(note, error);
}

void LogSink::flushDue() {
    {
        std::lock_guard lock(mutex_);
        if (waiting_.empty() || std::chrono::steady_clock::now() - oldest_ < maxWait_) return;
    }
    flushWaiting(false);
}

std::chrono::milliseconds LogSink::maxWait() const {
    std::lock_guard lock(mutex_);
    return maxWait_;
}

void LogSink::setMaxWait(std::chrono::milliseconds wait) {
    std::lock_guard lock(mutex_);
    maxWait_ = wait;
}

std::size_t LogSink::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

}  // namespace ks::host
