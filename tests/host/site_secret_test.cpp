// The site secret's file: where it is kept, how it is created and which files
// are refused.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/error.h"
#include "host/crypto.h"

namespace ks::host {
namespace {

namespace fs = std::filesystem;

// Each test gets an empty folder named after the test under the test temp directory. TearDown puts
// KESTREL_KEY_DIR back to the value captured when the fixture was built.
class SiteSecret : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) /
              (std::string("ks_secret_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        ::setenv("KESTREL_KEY_DIR", keyDir.c_str(), 1);
        fs::remove_all(dir);
    }
    // Read at construction, before any test changes the variable; when it is unset this holds the
    // empty string.
    const std::string keyDir = std::getenv("KESTREL_KEY_DIR") ? std::getenv("KESTREL_KEY_DIR") : "";
    // The default mode is owner read-write only. chmod runs after the write, so the mode does not
    // depend on the umask.
    static void write(const fs::path& p, const std::string& text, mode_t mode = 0600) {
        std::ofstream(p, std::ios::binary) << text;
        ::chmod(p.c_str(), mode);
    }
    static mode_t modeOf(const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
        // The mask keeps the permission bits and drops the file type bits.
        return st.st_mode & 0777;
    }
    fs::path dir;
};

TEST_F(SiteSecret, FilesThatAreNotTheUsersPrivateSixtyFourHexDigitsAreRefused) {
    const std::string good(64, 'a');
    write(dir / "real.key", good + "\n");
    // The link points at an acceptable key, so being a symlink is the only reason it can be
    // refused.
    fs::create_symlink(dir / "real.key", dir / "link.key");
    fs::create_directory(dir / "folder.key");
    write(dir / "short.key", std::string(63, 'a'));
    write(dir / "long.key", std::string(65, 'a'));
    std::string notHex(64, 'a');
    // The right length, but the last character is not a hex digit.
    notHex.back() = 'g';
    write(dir / "nothex.key", notHex);
    // A leading space makes 65 characters and is refused for its format. The trailing newline in
    // real.key, by contrast, is accepted.
    write(dir / "spaced.key", " " + good);
    // 0640 lets the group read the file, which must be refused even though the contents are good.
    write(dir / "shared.key", good, 0640);
    struct Case {
        const char* file;
        const char* reason;
    };
    const Case cases[] = {
        {"link.key", "符号链接"},    {"folder.key", "不是普通文件"}, {"short.key", "64 个十六进制字符"},
        {"long.key", "64 个十六进制字符"}, {"nothex.key", "64 个十六进制字符"}, {"spaced.key", "64 个十六进制字符"},
        {"shared.key", "权限过宽"},
    };
    for (const Case& c : cases) {
        try {
            loadOrCreateSecretFile((dir / c.file).string());
            ADD_FAILURE() << "accepted " << c.file;
        } catch (const Error& e) {
            // Each refusal must name its own reason within the error text, not merely throw.
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.file << ": " << e.what();
        }
    }
    // The stored text with its newline still loads as the 64 characters alone.
    EXPECT_EQ(loadOrCreateSecretFile((dir / "real.key").string()), good);
    EXPECT_EQ(fs::read_symlink(dir / "link.key"), dir / "real.key");  // left as it was
}

TEST_F(SiteSecret, ANewSecretIsWrittenWholeIntoPrivateFoldersOutsideTheDatabaseFolder) {
    ::setenv("KESTREL_KEY_DIR", (dir / "home" / "keys").c_str(), 1);
    const fs::path db = dir / "data" / "demo.db";
    fs::create_directories(db.parent_path());
    const std::string keyFile = defaultSecretFile(db.string());
    // The default key file is the database's file name plus ".key", placed in KESTREL_KEY_DIR and
    // not beside the database.
    EXPECT_EQ(fs::path(keyFile), dir / "home" / "keys" / "demo.db.key");

    // With no key file present, the secret is created. Its file and both new folders are made
    // owner-only (0600 and 0700).
    const std::string secret = loadDatabaseSecret(db.string(), "");
    EXPECT_EQ(secret.size(), 64u);
    EXPECT_EQ(modeOf(keyFile), 0600u);
    EXPECT_EQ(modeOf(dir / "home"), 0700u);
    EXPECT_EQ(modeOf(dir / "home" / "keys"), 0700u);
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir / "home" / "keys")) files += e.is_regular_file();
    // A single regular file in the keys folder shows the secret was not left behind in a second
    // file.
    EXPECT_EQ(files, 1u);  // no temporary file left behind
    EXPECT_TRUE(fs::is_empty(db.parent_path()));
    // A second call reads the same secret back instead of making a new one.
    EXPECT_EQ(loadDatabaseSecret(db.string(), ""), secret);

    // A key an older version kept beside its database moves out of that folder.
    const fs::path old = dir / "data" / "old.db";
    const std::string oldSecret(64, 'B');
    write(old.string() + ".key", oldSecret + "\n");
    // A key file found beside the database is read and returned, then removed from the data
    // folder. Afterwards it is found at the default location.
    EXPECT_EQ(loadDatabaseSecret(old.string(), ""), oldSecret);
    EXPECT_FALSE(fs::exists(old.string() + ".key"));
    EXPECT_EQ(loadOrCreateSecretFile(defaultSecretFile(old.string())), oldSecret);
}

}  // namespace
}  // namespace ks::host
