#pragma once
// The booking driver (booking_driver.cpp) run as a child process whose stdout
// the test reads line by line, and which it may kill at any moment.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace ks::testing {

// A whole number from the environment (the longer runs), else `fallback`.
long long envNumber(const char* name, long long fallback);

class DriverProcess {
public:
    // Starts the program with these arguments and KESTREL_SITE_SECRET set to
    // `secret` in its environment; its stderr goes to the test's.
    DriverProcess(const std::string& program, const std::vector<std::string>& args, const std::string& secret);
    ~DriverProcess();  // kills a process still running
    DriverProcess(const DriverProcess&) = delete;
    DriverProcess& operator=(const DriverProcess&) = delete;

    // Reads what the process wrote until a line equal to `line` arrives, the
    // process closes its output or the time is up; true when the line came.
    bool waitForLine(const std::string& line, std::chrono::milliseconds timeout);
    // Reads what the process writes for this long (or until its output ends).
    void readFor(std::chrono::milliseconds duration);
    // Reads until the process ends its output or the time is up; true when it ended.
    bool readToEnd(std::chrono::milliseconds timeout);
    // SIGKILL, then reads what it wrote before it died.
    void kill();
    // Waits for the process to end: its exit code, or -signal when a signal ended it.
    int wait();

    // The whole lines read so far (a line cut off by a kill is not among them).
    const std::vector<std::string>& lines() const { return lines_; }

private:
    bool readSome(int timeoutMs);  // false at the end of the output

    pid_t pid_ = -1;
    int out_ = -1;
    bool ended_ = false;
    int status_ = 0;
    bool reaped_ = false;
    std::string partial_;
    std::vector<std::string> lines_;
};

}  // namespace ks::testing
