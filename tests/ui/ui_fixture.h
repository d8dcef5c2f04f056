#pragma once
// A headless backend installed for each test, and a form to build on.
#include <gtest/gtest.h>

#include "ui/application.h"
#include "ui/backend.h"
#include "ui/form.h"
#include "ui/headless_backend.h"

namespace ks::ui::test {

class UiTest : public ::testing::Test {
protected:
    UiTest() : scope_(backend) { application().onException = nullptr; }
    ~UiTest() override { application().onException = nullptr; }

    HeadlessBackend backend;

private:
    ScopedBackend scope_;
};

}  // namespace ks::ui::test
