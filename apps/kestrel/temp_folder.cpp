/*
 * Creates a uniquely named folder under the system temp directory with mkdtemp, and deletes it
 * recursively on destruction.
 */
#include "temp_folder.h"

#include <cstdlib>
#include <filesystem>

#include "base/error.h"

namespace ks::app {

TempFolder::TempFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw Error("无法创建临时目录.");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

}  // namespace ks::app
