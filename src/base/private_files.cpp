/*
 * Creates owner-only files and folders with explicit modes through POSIX calls, and replaces a
 * file by writing a sibling and renaming it over the old one; every failure becomes a ks::Error
 * naming the path.
 */
#include "base/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/error.h"

namespace ks {

void createPrivateFile(const std::filesystem::path& file) {
    // O_EXCL makes the existence test and the creation one step, and O_NOFOLLOW fails rather than
    // open through a link.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    if (errno == EEXIST) return;
    throw Error("无法创建文件 " + file.string() + ".");
}

void createPrivateFolders(const std::filesystem::path& dir) {
    std::filesystem::path built;
    for (const auto& part : dir) {
        built /= part;
        // Each prefix is made in turn, so a/b/c tries a, then a/b, then a/b/c; one that exists
        // gives EEXIST and is passed over.
        if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST)
            throw Error("无法创建文件夹 " + built.string() + ".");
    }
}

void writePrivateFileAtomically(const std::filesystem::path& file, std::string_view content) {
    const std::filesystem::path temp = file.string() + ".part";
    const auto fail = [&] { throw Error("无法写入文件 " + file.string() + "."); };
    ::unlink(temp.c_str());  // a part left by an earlier failed write
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) fail();
    bool ok = true;
    for (std::size_t done = 0; ok && done < content.size();) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    // close runs before ok is read, so the descriptor is closed even when a write or fsync failed.
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), file.c_str()) != 0) {
        ::unlink(temp.c_str());
        fail();
    }
    // The rename itself reaches the disk with the folder.
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

}  // namespace ks
