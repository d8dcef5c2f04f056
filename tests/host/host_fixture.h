#pragma once
// A host on a fresh database file in a temporary folder, a pinned clock, the
// headless UI, and helpers to call the ABI the way a module does.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/datetime.h"
#include "base/text_codec.h"
#include "host/host.h"

namespace ks::host::test {

class HostFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    HostOptions defaultOptions() const;
    void start(const HostOptions& options);
    void start() { start(defaultOptions()); }
    void writeScript(int no, const std::string& text) const;

    // Text of an out-string method; fails the test when the call fails.
    static std::string text(const std::function<KsResult(KsStr*)>& call);
    template <class I>
    static std::string lastError(I* obj) {
        KsString t;
        obj->GetLastError(t.put());
        return utf16ToUtf8(t.view());
    }
    static KsString wide(const std::string& utf8) { return KsString(utf8ToUtf16(utf8)); }

    std::filesystem::path dir;
    FixedClock clock{DateTime::fromParts({2024, 5, 6, 7, 8, 9, 0})};
    std::shared_ptr<HeadlessUi> ui;
    std::unique_ptr<Host> host;
    ComPtr<IKsApplication> app;
    ComPtr<IKSLibrary3> lib;
};

}  // namespace ks::host::test
