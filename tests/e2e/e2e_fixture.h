#pragma once
// The reference host on a fresh database in a temporary folder with the headless
// toolkit backend installed, loading the real module from ${KS_BINARY_DIR}/lib.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/text_codec.h"
#include "host/host.h"
#include "host/toolkit_ui.h"
#include "ui/headless_backend.h"

namespace ks::e2e {

std::string binaryDir();
std::string modulePath();

class E2eFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    host::HostOptions defaultOptions() const;
    // Starts a host with options and loads the module into it.
    void start(const host::HostOptions& options);
    void start() { start(defaultOptions()); }
    host::ExecuteResult exec(int command, int param = 0, const std::string& text = {});

    std::filesystem::path dir;
    ui::HeadlessBackend backend;
    std::unique_ptr<ui::ScopedBackend> installed;
    std::shared_ptr<host::ToolkitUi> toolkit;  // the running host's messages and screen notices
    std::unique_ptr<host::Host> host;
};

}  // namespace ks::e2e
