// Every test process keeps the site secrets it makes in a folder of its own
// (KESTREL_KEY_DIR, inherited by the kestrel processes it starts), never in the
// user's configuration folder, and removes the folder when it ends.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

struct TestKeyFolder {
    std::filesystem::path dir;
    TestKeyFolder() {
        if (const char* set = std::getenv("KESTREL_KEY_DIR"); set && *set) return;
        dir = std::filesystem::temp_directory_path() / ("ks_keys_" + std::to_string(::getpid()));
        ::setenv("KESTREL_KEY_DIR", dir.c_str(), 1);
    }
    ~TestKeyFolder() {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

const TestKeyFolder testKeyFolder;

}  // namespace
