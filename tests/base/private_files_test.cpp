/*
 * Tests writePrivateFileAtomically. It must replace the whole content, leave the file readable and
 * writable only by its owner, and leave no ".part" file behind. A write into a missing folder must
 * throw naming the path and leave other files untouched.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/private_files.h"
#include "base/expect_error.h"
#include "support/scratch_folder.h"

namespace ks::test {
namespace {

std::string contentOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

unsigned modeOf(const std::filesystem::path& file) {
    struct stat st {};
    // Returns only the permission bits, or 0 when stat fails.
    return ::stat(file.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

TEST(PrivateFiles, AnAtomicWriteReplacesTheWholeFileOwnerOnlyAndLeavesNoPart) {
    ScratchFolder scratch("kestrel-private-files");
    const std::filesystem::path file = scratch.path() / "journal";
    {
        std::ofstream old(file);
        old << "an older and much longer content";
    }
    // The old file is longer and readable by others, so the checks show both truncation and the
    // reset to mode 0600.
    std::filesystem::permissions(file, std::filesystem::perms(0644));
    writePrivateFileAtomically(file, "new");
    EXPECT_EQ(contentOf(file), "new");
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".part"));

    const std::filesystem::path missing = scratch.path() / "no-such-folder" / "journal";
    expectErrorNaming([&] { writePrivateFileAtomically(missing, "x"); }, {missing.string()}, "missing folder");
    EXPECT_EQ(contentOf(file), "new");
}

}  // namespace
}  // namespace ks::test
