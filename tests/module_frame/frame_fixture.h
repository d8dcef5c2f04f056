#pragma once
// The frame's test fixture: a headless backend with a pinned clock, the fake host,
// and a fresh application object per test (released, with every screen, at the end).
#include <gtest/gtest.h>

#include <string>

#include "kestrel/interfaces.h"
#include "module/frame/form_classes.h"
#include "module/frame/ks_application.h"
#include "module/module_entry.h"
#include "module_frame/fake_host.h"
#include "ui/headless_backend.h"

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override { ksc::CreateKsApp(); }

    void TearDown() override {
        package_ = nullptr;
        ksc::ReleaseModuleInstance();
        ksc::ScreenOwner().DestroyAll();
        backend.processPendingEvents();
    }

    // Attaches the host and starts the application object without a package.
    ksc::TKsApplication& attach() {
        ksc::KsApp().SetHost(&host);
        ksc::KsApp().Start();
        return ksc::KsApp();
    }

    // Loads the module as the host does: CreateInstance with the fake host.
    ks::IKSExtention& startModule() {
        ks::IKSExtention* raw = nullptr;
        EXPECT_EQ(ksc::CreateModuleInstance(&raw, &host), ks::kOk);
        package_ = ks::ComPtr<ks::IKSExtention>::adopt(raw);
        return *package_;
    }
    void releasePackage() { package_ = nullptr; }

    struct Answer {
        int result;
        std::string text;
    };
    Answer execute(int command, int param = 0, const std::string& text = {}) {
        ks::KsString t(fake::w(text));
        std::int32_t answer = -1;
        EXPECT_EQ(package_->Execute(command, param, t.inout(), &answer), ks::kOk);
        return {answer, fake::u8(t.view())};
    }
    std::string lastError() {
        ks::KsString s;
        package_->GetLastError(s.put());
        return fake::u8(s.view());
    }
    bool active() {
        ks::KsBool a = ks::kFalse;
        package_->GetActive(&a);
        return a == ks::kTrue;
    }

    ks::ui::HeadlessBackend backend{ks::DateTime::fromParts({2024, 3, 5, 14, 7, 9})};
    ks::ui::ScopedBackend scope{backend};
    fake::Host host;
    ks::ComPtr<ks::IKSExtention> package_;
};
