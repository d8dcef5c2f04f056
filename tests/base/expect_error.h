#pragma once
// Checks that a call throws ks::Error and that its text names what it should.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "base/error.h"

namespace ks::test {

template <class F>
void expectErrorNaming(F&& call, std::initializer_list<std::string> parts, const std::string& label) {
    try {
        call();
        ADD_FAILURE() << label << ": no ks::Error thrown";
    } catch (const ks::Error& e) {
        std::string text = e.what();
        for (const std::string& p : parts)
            EXPECT_NE(text.find(p), std::string::npos) << label << ": error text \"" << text << "\" lacks \"" << p << "\"";
    }
}

}  // namespace ks::test
