// Passwords and sign-in: slow salted hashes, constant-time checks, and users
// who sign in only with their own active password.
#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "base/error.h"
#include "host/host_store.h"
#include "host/password.h"
#include "host_fixture.h"

namespace ks::host::test {
namespace {

TEST(Password, HashesAreSaltedAndVerifyOnlyTheirPassword) {
    const std::string a = hashPassword("correct horse", 1000);
    const std::string b = hashPassword("correct horse", 1000);
    EXPECT_NE(a, b);  // a fresh salt each time
    // rfind(prefix, 0) == 0 checks that the hash begins with the scheme name and the iteration
    // count that was passed in, 1000.
    EXPECT_EQ(a.rfind("pbkdf2-sha256$1000$", 0), 0u) << a;
    EXPECT_TRUE(verifyPassword("correct horse", a));
    EXPECT_TRUE(verifyPassword("correct horse", b));
    for (const char* wrong : {"correct hors", "correct horse ", "Correct horse", ""}) EXPECT_FALSE(verifyPassword(wrong, a)) << wrong;
    // Stored texts that are not hashes of this form match nothing.
    std::string cut = a.substr(0, a.size() - 2);
    std::string otherCount = a;
    // Offset 14 is just past "pbkdf2-sha256$", so this swaps the count 1000 for 1001 and keeps
    // salt and digest; the hash must then fail to verify.
    otherCount.replace(14, 4, "1001");
    // Bad stored texts: empty, the plain password, a truncated hash, the changed count, a zero
    // count, and the same tail behind another scheme label.
    for (const std::string& bad : {std::string(), std::string("correct horse"), cut, otherCount,
                                   std::string("pbkdf2-sha256$0$00$00"), "md5$1$" + a.substr(19)})
        EXPECT_FALSE(verifyPassword("correct horse", bad)) << bad;
    // An empty password is refused outright. The one-argument form uses kPasswordIterations as its
    // count.
    EXPECT_THROW(hashPassword(""), Error);
    EXPECT_EQ(hashPassword("x").rfind("pbkdf2-sha256$" + std::to_string(kPasswordIterations) + "$", 0), 0u);

    const std::string p = randomPassword(), q = randomPassword();
    EXPECT_EQ(p.size(), 16u);
    EXPECT_NE(p, q);
    // The cast to unsigned char keeps isalnum from receiving a negative char, which is undefined
    // behaviour.
    for (char c : p) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << p;
}

class SignInTest : public HostFixture {};

TEST_F(SignInTest, UsersSignInWithTheirActivePasswordAndHoldOnlyRegisteredGrants) {
    // start() runs before the store is used.
    start();
    HostStore& store = host->core().store();
    // Before createInitialUsers nobody has a password, so even an empty one is refused.
    EXPECT_FALSE(store.signIn("admin", ""));  // no password set yet: nobody signs in
    // Returns pairs of user code and generated password, admin first and desk second. A second
    // call creates nothing and returns an empty list.
    const auto made = store.createInitialUsers();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].first, "admin");
    EXPECT_EQ(made[1].first, "desk");
    EXPECT_TRUE(store.createInitialUsers().empty());  // once only
    ASSERT_TRUE(store.signIn("admin", made[0].second));
    // User codes match without regard to case.
    EXPECT_TRUE(store.signIn("ADMIN", made[0].second)->admin);
    const auto desk = store.signIn("desk", made[1].second);
    ASSERT_TRUE(desk);
    EXPECT_FALSE(desk->admin);
    // Each user signs in only with their own password, and unknown users never sign in.
    EXPECT_FALSE(store.signIn("desk", made[0].second));
    EXPECT_FALSE(store.signIn("nobody", made[0].second));

    // The front desk works the member screens, not the rules or stock.
    EXPECT_TRUE(store.holds(*desk, "KS.Customer", "1"));
    // Grants are specific: the desk holds privilege "1" of KS.Customer but not "7".
    EXPECT_FALSE(store.holds(*desk, "KS.Customer", "7"));
    EXPECT_TRUE(store.holdsNamed(*desk, "Act_Recharge"));
    EXPECT_FALSE(store.holdsNamed(*desk, "Act_ExitRec"));
    // A name missing from the registered privilege list is refused for the desk, while the admin
    // holds it.
    EXPECT_FALSE(store.holdsNamed(*desk, "Act_NotRegistered"));  // unknown names: the admin's only
    EXPECT_TRUE(store.holdsNamed(*store.findUser("admin"), "Act_NotRegistered"));

    // The grant shows up through the desk object obtained before it, so holdsNamed reads the
    // current grants rather than a copy taken at sign-in.
    store.grant("desk", "KS.Customer", "Act_ExitRec");
    EXPECT_TRUE(store.holdsNamed(*desk, "Act_ExitRec"));
    store.revoke("desk", "KS.Customer", "Act_ExitRec");
    EXPECT_FALSE(store.holdsNamed(*desk, "Act_ExitRec"));
    // grant refuses unregistered privilege names and unknown users, and addUser refuses a user
    // code that already exists.
    EXPECT_THROW(store.grant("desk", "KS.Customer", "Act_NotRegistered"), Error);
    EXPECT_THROW(store.grant("nobody", "KS.Customer", "1"), Error);
    EXPECT_THROW(store.addUser("desk", "x", false, ""), Error);

    // An inactive user cannot sign in, whatever the password.
    host->core().db().exec("UPDATE KsUser SET Active = 0 WHERE UserCode = 'desk'");
    // The Active flag is changed in the table directly, and signIn honours it even with the right
    // password.
    EXPECT_FALSE(store.signIn("desk", made[1].second));
}

// Every privilege name the module's screens ask for is registered.
TEST_F(SignInTest, TheModulesPrivilegeNamesAreRegistered) {
    start();
    std::set<std::string> names;
    // Keys join module and privilege name with a colon, so the same name under another module does
    // not count.
    for (const auto& n : host->core().store().privilegeNodes()) names.insert(n.module + ":" + n.name);
    for (const char* name :
         {"1", "2", "3", "5", "6", "7", "8", "Act_Add", "Act_AfterPay", "Act_AttachCard", "Act_BackChkPass",
          "Act_BatchVCB1", "Act_Build", "Act_BuildSome", "Act_CancelCard", "Act_CancelCardPop", "Act_ChInfo",
          "Act_ChPassCard", "Act_ChPassCardPop", "Act_ClearBonusPoint", "Act_Create", "Act_Delete",
          "Act_DisableGiftAmount", "Act_DisableIntegralAmount", "Act_Edit", "Act_ExitRec", "Act_ExitRecPop",
          "Act_LossCard", "Act_MemDisGiftAmount", "Act_MemDisIntegerAmount", "Act_ModifyPatient", "Act_NewCard",
          "Act_PrepayChange", "Act_ReChgChkPass", "Act_ReValidMdPad", "Act_ReadCard", "Act_Recharge",
          "Act_RechargeCardPop", "Act_ReplaceCard", "Act_SetInterface", "Act_Setup"})
        EXPECT_TRUE(names.count(std::string("KS.Customer:") + name)) << name;
}

}  // namespace
}  // namespace ks::host::test
