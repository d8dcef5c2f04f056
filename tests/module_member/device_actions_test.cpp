// The member screen's actions through the host's simulated devices: the message
// push to the site's HTTP service, the telephone call-back and the receipt
// reprints from the bill tabs and the secondary-card list.
#include <gtest/gtest.h>

#include "demo_members.h"
#include "host/device_sims.h"
#include "host/insurance_sim.h"
#include "host/simulator_settings.h"
#include "module/member/mem_main.h"
#include "ui/bars.h"
#include "ui/pages.h"

namespace member_device_actions_test {
using namespace ks::test;
namespace {

using Screen = ksc::Tfrm_KSMem_Main;

// Adds helpers that open the member screen on one account, click bar items inside a user event,
// and read back what each simulated device wrote to KsLog.
class DeviceActions : public DemoMembersFixture {
protected:
    // Opens command 1 and narrows the list to the given account. EXPECT rather than ASSERT lets
    // the caller go on, so a missing account shows up as a record-count failure and later checks
    // run on whatever row is focused.
    Screen& openOn(long long account) {
        Screen& s = openCommand<Screen>(1, "Tfrm_KSMem_Main");
        // Loading inside userEvent lets the screen's queued reactions, such as the detail loads
        // that follow the focus, finish before the checks.
        userEvent([&] { s.LoadMembers({}, account); });
        EXPECT_EQ(s.Members().recordCount(), 1);
        return s;
    }
    void click(Screen& s, const char* name) {
        userEvent([&] { s.find<ks::ui::BarItem>(name).click(); });
    }
    // What a simulated device logged, oldest first.
    std::vector<std::string> records(const std::string& simulator) {
        std::vector<std::string> out;
        // Each simulator logs its exchanges as KsLog rows under its own Module name. Ordering by
        // LogId gives the order of the calls.
        for (const auto& r : host->core().db().rows("SELECT Text FROM KsLog WHERE Module = ? ORDER BY LogId",
                                                     {ks::Value(simulator)}))
            out.push_back(r[0].asString());
        return out;
    }
    std::string last(const std::string& simulator) {
        const auto all = records(simulator);
        // Returns an empty string when the simulator has logged nothing, so a failed comparison
        // prints an empty text instead of reading past an empty vector.
        return all.empty() ? std::string() : all.back();
    }
    // A substring test, used where the logged text carries more than the request, such as the
    // device's answer line.
    static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
    std::string text(const std::string& sql) { return scalar(sql).asString(); }
};

// Runs one case per account status. Each case expects its own push request, or an empty request
// for status 0, and the call-back text has the same form in every case.
TEST_F(DeviceActions, PushSendsTheCardStateOfTheRowsStatusAndCallBackRingsThePatient) {
    struct Case {
        int status;
        // Each placeholder is replaced with the focused row's field value. A null field becomes an
        // empty text.
        const char* expected;  // with <VAA15>, <VCB04>, <VAA01> filled in
    } cases[] = {
        {1, "aMode=3\r\nVAA15=<VAA15>\r\nACF01=1\r\nVCB04=<VCB04>\r\nVAA01=<VAA01>\r\nCardState=0"},
        {2, "aMode=2\r\nACF01=1\r\nVCB04=<VCB04>\r\nVAA15=<VAA15>\r\nVAA01=<VAA01>\r\nCardState=3"},
        {0, ""},
    };
    for (const Case& c : cases) {
        // Taking the lowest account in the status keeps the pick stable on the same demo data.
        const auto row = rows("SELECT VBU01 FROM VBU1 WHERE VBU21 = " + std::to_string(c.status) + " ORDER BY VBU01");
        // A status with no demo account is reported, but the remaining cases still run.
        if (row.empty()) {
            ADD_FAILURE() << "no demo account in status " << c.status;
            continue;
        }
        Screen& s = openOn(row[0][0].asInt());
        ASSERT_TRUE(s.find<ks::ui::BarItem>("pmPush").visible());
        std::string expected = c.expected;
        // Only the first occurrence of each tag is replaced. Tags absent from the expected text,
        // as in the status 0 case, are skipped.
        for (const char* f : {"VAA15", "VCB04", "VAA01"}) {
            const ks::Value v = s.Members().fieldValue(f);
            const std::string tag = std::string("<") + f + ">";
            if (auto at = expected.find(tag); at != std::string::npos)
                expected.replace(at, tag.size(), v.isNull() ? "" : v.asString());
        }
        // Counting before the click proves that exactly one new request was logged, even though
        // earlier cases logged their own.
        const auto before = records("IKSCommonHttpCmd").size();
        click(s, "pmPush");
        ASSERT_EQ(records("IKSCommonHttpCmd").size(), before + 1) << c.status;
        // The logged text places the request between the command line and the answer line. The
        // answer itself is not checked.
        EXPECT_TRUE(has(last("IKSCommonHttpCmd"), "command=200008\r\nrequest=" + expected + "\r\nanswer="))
            << last("IKSCommonHttpCmd");
        // The screen also logs the bare request text under its own KsLog action, and that text
        // must equal the filled-in expectation.
        EXPECT_EQ(text("SELECT Text FROM KsLog WHERE Action = '西安银行消息推送' ORDER BY LogId DESC LIMIT 1"),
                  expected);

        // The call-back is checked only through its last logged text, which is fixed apart from
        // the patient id.
        click(s, "pmCallBack");
        EXPECT_EQ(last("IKSCTIClient"),
                  "VAA01=" + s.Members().fieldValue("VAA01").asString() + "\r\nValue=0\r\nKind=1\r\nText=\r\nanswer=1");
        // Closing and then running an empty user event lets the close finish before the next case
        // opens a new screen.
        s.close();
        userEvent([] {});
    }
    // No case may show a message box, including the status 0 case with its empty request.
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text);
}

TEST_F(DeviceActions, TheHostsPatientEditorEditsTheRowsPatientAndASavedPatientIsPushed) {
    Screen& s = openOn(scalar("SELECT MIN(VBU01) FROM VBU1 WHERE VBU21 = 1").asInt());
    const std::string patient = s.Members().fieldValue("VAA01").asString();
    // Counts only the requests with this command, because other requests land in the same
    // simulator log.
    const auto pushes = [&] {
        std::size_t n = 0;
        for (const std::string& r : records("IKSCommonHttpCmd")) n += has(r, "command=200009\r\n");
        return n;
    };
    click(s, "pmModifyPatient");
    // The component's request names the row's patient. With the default settings it answers 1, and
    // a push follows.
    EXPECT_EQ(last("KS.Patient"), "command=309\r\nparam=0\r\nrequest=VAA01= " + patient + "\r\n\r\nanswer=1");
    EXPECT_TRUE(has(last("IKSCommonHttpCmd"), "command=200009\r\nrequest=ATYPE=8\r\nVAA01=" + patient + "\r\n"))
        << last("IKSCommonHttpCmd");
    // This KsLog action entry puts the command-id text directly in front of the request.
    EXPECT_EQ(text("SELECT Text FROM KsLog WHERE Action = '西安银行消息推送' ORDER BY LogId DESC LIMIT 1"),
              "命令ID：200009ATYPE=8\r\nVAA01=" + patient);

    // Closed without saving: nothing is pushed.
    ks::host::saveSimulatorSetting(host->core(), ks::host::patient_setting::Result, "0");
    // With the result setting at 0 the component is still called, so its log reaches two entries,
    // but the push count stays at one.
    click(s, "pmModifyPatient");
    EXPECT_EQ(records("KS.Patient").size(), 2u);
    EXPECT_EQ(pushes(), 1u);
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text);

    // Without the component the host's text is shown and nothing else happens.
    ks::host::saveSimulatorSetting(host->core(), ks::host::patient_setting::Enabled, "0");
    // Once the component is disabled, only one box naming KS.Patient appears. Both log counts stay
    // unchanged, so nothing was called.
    click(s, "pmModifyPatient");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(has(boxes[0].text, "KS.Patient")) << boxes[0].text;
    EXPECT_EQ(records("KS.Patient").size(), 2u);
    EXPECT_EQ(pushes(), 1u);
}

TEST_F(DeviceActions, WithoutTheHttpServiceThePushIsHidden) {
    // The HTTP simulator is disabled before the screen opens. The push item must then be hidden
    // even on a status 1 account, where the first test shows it visible.
    ks::host::saveSimulatorSetting(host->core(), ks::host::http_setting::Enabled, "0");
    Screen& s = openOn(scalar("SELECT MIN(VBU01) FROM VBU1 WHERE VBU21 = 1").asInt());
    EXPECT_FALSE(s.find<ks::ui::BarItem>("pmPush").visible());
}

// Each lower tab reprints through the card printer with its own kind and PrintType. The focused
// record on the active tab decides what prints, so the tab is set before each click.
TEST_F(DeviceActions, BillTabsReprintTheirReceiptsAndTheSecondaryListItsLastBill) {
    // A main account with a secondary account that has bills, and consumption of its own.
    const auto pick = rows(
        "SELECT a.VBU01A, a.VBU01 FROM VBU1 a WHERE a.VBU01A > 0 AND EXISTS (SELECT 1 FROM VBL1 b WHERE b.VBU01 = a.VBU01) "
        "AND EXISTS (SELECT 1 FROM VCA1 c WHERE c.VBU01 = a.VBU01A) ORDER BY a.VBU01");
    // Needs a main account whose secondary account has bills and which has consumption of its own.
    // Without such demo data the rest cannot run.
    ASSERT_FALSE(pick.empty());
    // pick[0][0] is the main account, VBU01A, which the list shows alone.
    Screen& s = openOn(pick[0][0].asInt());
    // Moving the secondary list to the chosen secondary account makes its bills the ones shown on
    // tab 2.
    ASSERT_TRUE(s.Attached().locate("VBU01", pick[0][1]));
    const std::string member = s.Members().fieldValue("VAA01").asString();

    s.LowerTabs().setActivePageIndex(0);
    ASSERT_FALSE(s.Bills().isEmpty());
    click(s, "pmBillPreview");
    EXPECT_TRUE(has(last("MemberCardPrint"), "kind=8\r\nrequest=Print=VBL01\r\nVBL01=" +
                                                 s.Bills().fieldValue("VBL01").asString() + "\r\nVAA01=" + member +
                                                 "\r\nPrintType=1\r\nanswer=1"))
        << last("MemberCardPrint");

    s.LowerTabs().setActivePageIndex(1);
    ASSERT_FALSE(s.Consumption().isEmpty());
    click(s, "pmBillDesign");
    // The consumption reprint also carries the record's VCA01, after the patient and PrintType.
    EXPECT_TRUE(has(last("MemberCardPrint"), "kind=7\r\nrequest=Print=VAI01\r\nVAI01=" +
                                                 s.Consumption().fieldValue("VAI01").asString() + "\r\nVAA01=" +
                                                 member + "\r\nPrintType=2\r\nVCA01=" +
                                                 s.Consumption().fieldValue("VCA01").asString() + "\r\nanswer=1"))
        << last("MemberCardPrint");

    // The secondary account's bills print for that bill's own patient.
    s.LowerTabs().setActivePageIndex(2);
    ASSERT_FALSE(s.AttachedBills().isEmpty());
    click(s, "pmBillPrint");
    // The tab 2 print names the bill's own patient, not the main row's patient.
    EXPECT_TRUE(has(last("MemberCardPrint"), "VBL01=" + s.AttachedBills().fieldValue("VBL01").asString() +
                                                 "\r\nVAA01=" + s.AttachedBills().fieldValue("VAA01").asString() +
                                                 "\r\nPrintType=0\r\n"));
    s.LowerTabs().setActivePageIndex(3);
    // Tab 3 has no reprint: ReprintBill(0) throws ks::Error.
    EXPECT_THROW(s.ReprintBill(0), ks::Error);

    // The secondary-card list reprints that account's newest bill.
    const std::string newest = text("SELECT VBL01 FROM VBL1 WHERE VBU01 = " + pick[0][1].asString() +
                                    " ORDER BY LedgerNo DESC LIMIT 1");
    const auto before = records("MemberCardPrint").size();
    click(s, "pmAttachPrint");
    ASSERT_EQ(records("MemberCardPrint").size(), before + 1);
    // This print names the main row's patient, unlike the tab 2 print.
    EXPECT_TRUE(has(last("MemberCardPrint"), "VBL01=" + newest + "\r\nVAA01=" + member + "\r\nPrintType=0\r\n"))
        << last("MemberCardPrint");

    // A printer that fails answers false; the screen says nothing more.
    ks::host::saveSimulatorSetting(host->core(), ks::host::card_print_setting::Result, "0");
    // A printer result of 0 must not lead to any message box.
    click(s, "pmAttachPreview");
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text);
}

}  // namespace
}  // namespace member_device_actions_test
