/*
 * Runs a program as a child through posix_spawn, with its stdout piped back and its stdin read
 * from /dev/null, and gathers what it writes into whole lines. readSome is the single reader: it
 * polls the pipe once, appends the bytes to partial_, moves each finished line into lines_, and
 * sets ended_ at end of file. waitForLine, readToEnd and readFor loop over readSome in slices of
 * at most 100 ms until their deadline. kill and the destructor send SIGKILL and reap through wait,
 * which collects the status once and keeps it.
 */
#include "crash/driver_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace ks::testing {

long long envNumber(const char* name, long long fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoll(v) : fallback;
}

DriverProcess::DriverProcess(const std::string& program, const std::vector<std::string>& args,
                             const std::string& secret) {
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of any program spawned later. The dup2 action below gives
    // this child its own inheritable copy as stdout.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    std::vector<std::string> env;
    // Every inherited KESTREL_SITE_SECRET entry is dropped and exactly one with the given secret
    // is appended, so the child never sees two.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "KESTREL_SITE_SECRET=", 20) != 0) env.emplace_back(*e);
    env.push_back("KESTREL_SITE_SECRET=" + secret);
    std::vector<char*> envp, argv;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const int rc = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        pid_ = -1;
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
    }
    out_ = fds[0];
}

DriverProcess::~DriverProcess() {
    // Kills only a child that was started and not yet reaped, so a process already waited for is
    // not signalled again.
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        wait();
    }
    if (out_ >= 0) ::close(out_);
}

bool DriverProcess::readSome(int timeoutMs) {
    if (ended_) return false;
    pollfd p{out_, POLLIN, 0};
    const int n = ::poll(&p, 1, timeoutMs);
    if (n < 0 && errno == EINTR) return true;
    // A timeout or an interrupted poll counts as output still open. Only read can end it.
    if (n <= 0) return true;  // nothing yet
    char buf[8192];
    const ssize_t got = ::read(out_, buf, sizeof buf);
    if (got < 0 && errno == EINTR) return true;
    // A read of 0 means every writer has closed the pipe, and any other read error is handled the
    // same way: both end the output for good.
    if (got <= 0) {
        ended_ = true;
        return false;
    }
    partial_.append(buf, static_cast<std::size_t>(got));
    std::size_t start = 0;
    // With partial_ "a\nb", "a" goes into lines_ and "b" stays behind until its newline arrives. A
    // tail without a newline never becomes a line.
    for (std::size_t nl; (nl = partial_.find('\n', start)) != std::string::npos; start = nl + 1)
        lines_.push_back(partial_.substr(start, nl - start));
    partial_.erase(0, start);
    return true;
}

bool DriverProcess::waitForLine(const std::string& line, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    std::size_t seen = 0;
    for (;;) {
        for (; seen < lines_.size(); ++seen)
            if (lines_[seen] == line) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !readSome(static_cast<int>(std::min<long long>(left.count(), 100)))) {
            // The lines from the last read are checked once more before giving up on an ended
            // output or a spent deadline.
            for (; seen < lines_.size(); ++seen)
                if (lines_[seen] == line) return true;
            return false;
        }
    }
}

void DriverProcess::readFor(std::chrono::milliseconds duration) { readToEnd(duration); }

bool DriverProcess::readToEnd(std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!ended_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        // The result of readSome is ignored here; the loop ends through ended_ or the deadline.
        readSome(static_cast<int>(std::min<long long>(left.count(), 100)));
    }
    return true;
}

void DriverProcess::kill() {
    if (pid_ > 0 && !reaped_) ::kill(pid_, SIGKILL);
    wait();
    // The output it wrote before it died is still in the pipe.
    readToEnd(std::chrono::seconds(10));
}

int DriverProcess::wait() {
    if (!reaped_ && pid_ > 0) {
        // waitpid is retried while a signal interrupts it.
        while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
    }
    if (WIFEXITED(status_)) return WEXITSTATUS(status_);
    // A signal comes back as its negative, so SIGKILL gives -9.
    if (WIFSIGNALED(status_)) return -WTERMSIG(status_);
    return -1;
}

}  // namespace ks::testing
