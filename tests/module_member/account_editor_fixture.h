#pragma once
// The account editor's confirmation tests: an editor of a mode prepared on a demo
// account and shown, and a confirmation that answers what the operator saw.
#include <exception>
#include <memory>
#include <string>

#include "demo_members.h"
#include "module/member/vbu1_edit.h"

namespace ks::test {

class AccountEditorFixture : public DemoMembersFixture {
protected:
    using Editor = ksc::Tfrm_KSRate_VBU1_Edit;

    // An editor of the mode on the account (0: none), shown so that the settings
    // read at first show are in place.
    std::unique_ptr<Editor> prepared(ksc::EditorMode mode, int account) {
        auto e = ksc::NewForm<Editor>(mode);
        ksc::TAccountEditorArgs args;
        args.AccountId = account;
        e->Prepare(args);
        e->show();
        return e;
    }
    // Confirms; "" when stored, else the text the operator saw ("refused" when
    // the confirmation stopped without a message).
    std::string confirm(Editor& e) {
        try {
            const std::size_t shown = boxes.size();
            if (e.ConfirmOperation()) return {};
            return boxes.size() > shown ? boxes.back().text : std::string("refused");
        } catch (const std::exception& x) {
            return x.what();
        }
    }
};

}  // namespace ks::test
