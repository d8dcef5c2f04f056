// Resources: icons from the host's resource library by number, blank images that
// keep list positions, and the busy cursor.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>

#include "module/frame/ks_res.h"
#include "module_frame/frame_fixture.h"
#include "ui/form.h"

namespace {

// Before each test the fixture loads the test resource library with dlopen and gives the host its
// own temporary work folder. After each test it removes the folder and closes the library.
class ResTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        handle = dlopen(KS_TEST_RESOURCES, RTLD_NOW | RTLD_LOCAL);
        // If the library cannot be loaded, SetUp stops here and reports dlerror's text, so no test
        // runs without a resource module to hand to the host.
        ASSERT_NE(handle, nullptr) << dlerror();
        // The folder name carries the process id, so test processes that run at the same time each
        // get their own folder.
        folder = std::filesystem::temp_directory_path() / ("ksres-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        host.workFolder = folder.string() + "/";
    }
    void TearDown() override {
        // The frame's teardown runs first, so the library is still open while the frame shuts
        // down. Only after that are the folder removed and the handle closed.
        FrameTest::TearDown();
        std::filesystem::remove_all(folder);
        if (handle) dlclose(handle);
    }
    void* handle = nullptr;
    std::filesystem::path folder;
};

TEST_F(ResTest, ImageListsKeepPositionsWithBlankImages) {
    // The dlopen handle is set as the resource module before attach, so the resources started by
    // attach can find icons and the cursor in it.
    host.library.resourceModule = reinterpret_cast<ks::KsHandle>(handle);
    attach();
    ksc::TKsRes* res = ksc::KsRes();
    ASSERT_NE(res, nullptr);

    ks::ui::Form owner("owner");
    auto* list = owner.create<ksc::TKsImageList>("ImgList_16", 16);
    res->FillImageList(*list, ksc::kCoreImageNumbers, 0);
    // Each core number keeps its own slot, so the list has one image per number (31). Numbers the
    // library does not hold get a blank image instead of being dropped, which keeps the indexes in
    // line with kCoreImageNumbers.
    ASSERT_EQ(list->Count(), 31u);
    for (std::size_t i = 0; i < list->Count(); ++i) {
        const int number = ksc::kCoreImageNumbers[i];
        const bool held = number == 1116 || number == 1101 || number == 1140;
        // With fallback 0, only 1116, 1101 and 1140 are found in the test library. Every other
        // slot must be blank but still sized 16.
        EXPECT_EQ(list->Image(i).Empty(), !held) << number;
        if (held) {
            EXPECT_EQ(list->Image(i).Name, "I" + std::to_string(number));
        }
        EXPECT_EQ(list->Image(i).Size, 16);
    }
    EXPECT_EQ(list->Image(0).Name, "I1116");  // first of the core numbers
    EXPECT_EQ(list->Image(30).Name, "I1140");  // last of them

    auto* withFallback = owner.create<ksc::TKsImageList>("ImgList_24", 24);
    const int numbers[] = {1101, 5000};
    // 1101 is found. 5000 is not, so its slot takes the fallback 9999, which the library does
    // hold.
    res->FillImageList(*withFallback, numbers, 9999);
    EXPECT_EQ(withFallback->Image(1).Name, "I9999");
    const auto& data = withFallback->Image(1).Data;
    // The library answers an icon as its name, "@" and the size it was asked for. So "I9999@24"
    // shows that the list's own size of 24 was passed through.
    EXPECT_EQ(std::string(data.begin(), data.end()), "I9999@24");

    // The busy cursor came through the working folder, which is left clean.
    EXPECT_EQ(std::string(ksc::HourglassCursor().Data.begin(), ksc::HourglassCursor().Data.end()),
              "RIFF-busy-cursor");
    // The cursor bytes are the library's ANICURSOR "busy" data, and no Busy.ani file is left
    // behind in the work folder.
    EXPECT_FALSE(std::filesystem::exists(folder / "Busy.ani"));
}

// No resource module is set here, so ResourceModule() is 0 and LoadIcon fails. FillImageList still
// makes one blank image per number, even for the fallback 1116.
TEST_F(ResTest, WithoutResourceLibraryEveryImageIsBlank) {
    attach();
    ksc::TKsRes* res = ksc::KsRes();
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res->ResourceModule(), 0);
    ksc::TIcon icon;
    EXPECT_FALSE(res->LoadIcon(icon, 1116, 16));
    ks::ui::Form owner("owner");
    auto* list = owner.create<ksc::TKsImageList>("ImgList_16", 16);
    const int numbers[] = {1116, 1100};
    res->FillImageList(*list, numbers, 1116);
    ASSERT_EQ(list->Count(), 2u);
    EXPECT_TRUE(list->Image(0).Empty());
    EXPECT_TRUE(list->Image(1).Empty());
}

// KsRes() is null before attach, set after it, and null again after the application's Shutdown.
TEST_F(ResTest, ResourcesLiveBetweenStartAndRelease) {
    EXPECT_EQ(ksc::KsRes(), nullptr);
    attach();
    EXPECT_NE(ksc::KsRes(), nullptr);
    ksc::KsApp().Shutdown();
    EXPECT_EQ(ksc::KsRes(), nullptr);
}

}  // namespace
