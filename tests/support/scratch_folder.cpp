/*
 * Makes a unique temporary folder with mkdtemp and removes it recursively on destruction;
 * sourceDir prefers a non-empty KS_SOURCE_DIR over the build-time path.
 */
#include "support/scratch_folder.h"

#include <stdlib.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace ks::test {

ScratchFolder::ScratchFolder(std::string_view prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp replaces the trailing XXXXXX in place, so the string's own buffer is passed.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder from " + pattern);
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    // The error_code overload keeps the destructor from throwing.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path sourceDir() {
    const char* dir = std::getenv("KS_SOURCE_DIR");
    if (dir && *dir) return dir;
    return KS_TEST_SOURCE_DIR;
}

}  // namespace ks::test
