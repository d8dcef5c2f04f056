#include "host/log_sink.h"

#include "base/error.h"
#include "base/private_files.h"

namespace ks::host {

LogSink::LogSink(HostDb& db, std::string filePath) : db_(db), filePath_(std::move(filePath)) {
    try {
        createPrivateFile(filePath_);  // the log may hold what people typed: owner only
    } catch (const Error&) {
        // the open below fails as well, and the table still takes the records
    }
    file_.open(filePath_, std::ios::app | std::ios::binary);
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

void LogSink::write(const LogRecord& r) {
    std::string dbError;
    try {
        db_.connection().execUnsynced("INSERT INTO KsLog (LogTime, Level, Module, Source, Text, Action, UserId, Workstation) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                 {Value(r.time.toMsText()), Value(r.level), Value(r.module), Value(r.source), Value(r.text),
                  Value(r.action), Value(r.userId), Value(r.workstation)});
    } catch (const std::exception& e) {
        dbError = e.what();
    }
    bool fileOk = false;
    if (file_.is_open()) {
        file_ << r.time.toMsText() << '\t' << r.level << '\t' << escapeField(r.module) << '\t'
              << escapeField(r.source) << '\t' << escapeField(r.action) << '\t' << escapeField(r.text);
        if (!dbError.empty()) file_ << "\t[log table: " << escapeField(dbError) << ']';
        file_ << '\n';
        file_.flush();
        fileOk = static_cast<bool>(file_);
    }
    if (!fileOk && !dbError.empty()) throw Error("写日志失败: " + dbError);
}

}  // namespace ks::host
