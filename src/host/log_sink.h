#pragma once
// The host log: every record goes to the KsLog table and to the text file
// kestrel.log in the working folder, one line per record:
//   time<TAB>level<TAB>module<TAB>source<TAB>action<TAB>text
// with backslash, CR, LF and TAB inside fields written as \\ \r \n \t, so a record
// can never break into several lines.
#include <fstream>
#include <string>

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
    LogSink(HostDb& db, std::string filePath);
    const std::string& filePath() const { return filePath_; }

    // Throws ks::Error only when neither the table nor the file took the record.
    void write(const LogRecord& record);

    static std::string escapeField(std::string_view text);

private:
    HostDb& db_;
    std::string filePath_;
    std::ofstream file_;
};

}  // namespace ks::host
