#pragma once
// A fresh folder under the system's temporary folder, removed with everything in
// it when the object goes.
#include <filesystem>
#include <string_view>

namespace ks::test {

class ScratchFolder {
public:
    // Throws std::runtime_error when no folder can be made.
    explicit ScratchFolder(std::string_view prefix = "kestrel-test");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The source tree (KS_SOURCE_DIR, set by ctest for every test, else the one the
// tests were built from).
std::filesystem::path sourceDir();

}  // namespace ks::test
