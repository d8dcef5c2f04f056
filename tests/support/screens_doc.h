#pragma once
// The table of docs/screens.md: one row per command with its form class,
// caption, purpose, source files, numbered scripts and procedures.
#include <filesystem>
#include <string>
#include <vector>

namespace ks::test {

struct DocumentedScreen {
    int command = 0;
    bool listed = true;  // false when the command cell ends in "*"
    std::string formClass;
    std::string caption;
    std::string purpose;
    std::vector<std::string> sources;  // without extension, relative to src/module
    std::vector<int> scripts;
    std::vector<std::string> procedures;
};

// The rows of the table in the file; throws std::runtime_error on a row that does
// not have the seven cells or whose command or script numbers are not numbers.
std::vector<DocumentedScreen> readScreensDoc(const std::filesystem::path& file);

}  // namespace ks::test
