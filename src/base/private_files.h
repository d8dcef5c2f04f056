#pragma once
// Files and folders that only their owner may read: the database, its key, the
// log and the documents the host keeps are created with mode 0600, the folders
// the host makes for them with 0700, whatever the process's umask.
#include <filesystem>
#include <string_view>

namespace ks {

// Creates the file empty with mode 0600 when it does not exist (a file that
// exists is left as it is). Does not follow a symbolic link in the last
// component. Throws ks::Error naming the file when it cannot be created.
void createPrivateFile(const std::filesystem::path& file);

// Creates every missing folder of `dir` with mode 0700 (folders that exist are
// left as they are). Throws ks::Error naming the folder that cannot be made.
void createPrivateFolders(const std::filesystem::path& dir);

// Replaces `file` with `content` as one step: the text goes to a new mode-0600
// file beside it, is flushed to the disk and renamed over the old file, so a
// reader sees the old content or the new, never a part. Throws ks::Error naming
// the file when any step fails (the old content then stays).
void writePrivateFileAtomically(const std::filesystem::path& file, std::string_view content);

}  // namespace ks
