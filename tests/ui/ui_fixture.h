#pragma once
// A headless backend installed for each test, and a form to build on.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "ui/application.h"
#include "ui/backend.h"
#include "ui/form.h"
#include "ui/headless_backend.h"

namespace ks::ui::test {

// Counts the changes of one property a component reports.
class ChangeCounter : public ChangeListener {
public:
    explicit ChangeCounter(std::string_view property) : property_(property) {}
    void componentChanged(Component&, std::string_view property) override {
        if (property == property_) ++count;
    }
    int count = 0;

private:
    std::string property_;
};

class UiTest : public ::testing::Test {
protected:
    UiTest() : scope_(backend) { application().onException = nullptr; }
    ~UiTest() override { application().onException = nullptr; }

    HeadlessBackend backend;

private:
    ScopedBackend scope_;
};

}  // namespace ks::ui::test
