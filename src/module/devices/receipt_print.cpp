/*
 * Builds a key=value print request for the member-card device and runs it as a card command
 * through the device's consumption interface. Without a device, the application's card reader is
 * used. A kind other than 7 or 8 throws to the caller. Every later failure is logged with the
 * request text and answers false.
 */
#include "module/devices/receipt_print.h"

#include <string>

#include "base/error.h"
#include "base/format.h"
#include "module/frame/host_call.h"
#include "module/frame/ks_application.h"

namespace ksc {

bool PrintReceipt(ks::IKSIDCard* Device, int Kind, int PatientId, std::string_view BillNo, int AppMode,
                  int PrintType, int ConsumeId) {
    std::string text;
    if (Kind == kReceiptItemised) {
        text = ks::format("Print=VAI01\r\nVAI01=%s\r\nVAA01=%d\r\nPrintType=%d\r\nVCA01=%d",
                          {BillNo, PatientId, PrintType, ConsumeId});
    } else if (Kind == kReceiptRecharge) {
        text = ks::format("Print=VBL01\r\nVBL01=%s\r\nVAA01=%d\r\nPrintType=%d", {BillNo, PatientId, PrintType});
    } else {
        // This throw sits outside the try, so a wrong kind reaches the caller as an exception and
        // is not logged.
        throw ks::Error("交易类型不正确，请传递打印交易类型(7=清单, 8=充值)。");
    }
    try {
        ks::ComPtr<ks::IKSIDCard> device(Device);
        if (!device) {
            ks::ComPtr<ks::IKsUnknown> reader = KsApp().GetIDCard();
            device = ks::ComPtr<ks::IKSIDCard>(static_cast<ks::IKSIDCard*>(reader.get()));
            if (!device) throw ks::Error("没有读卡设备.");
            // Only the fallback reader is selected and opened here; a device passed in is used in
            // whatever state the caller left it.
            device->SelectDevice(u"CustomerCard");
            device->OpenDevice();
        }
        device->SetDeviceValue(ToHost(".AppMode=" + std::to_string(AppMode)).c_str());
        ks::ComPtr<ks::IKSCardConsume> consume;
        if (ks::failed(device->QueryInterface(&ks::IKSCardConsume::kIID, consume.putVoid())) || !consume)
            throw ks::Error("请升级会员消费接口.");
        ks::KsString inout(ToHost(text));
        // For example, kind 8 with bill "B1", patient 5 and print type 0 sends
        // "Print=VBL01\r\nVBL01=B1\r\nVAA01=5\r\nPrintType=0". Any answer other than 1 counts as
        // failure, and the text the device leaves in inout is reported.
        if (consume->ExecuteCardCommand(Kind, inout.inout()) == 1) return true;
        ks::KsString why;
        consume->GetLastError(why.put());
        // The message is the device's returned text, followed by its last error on a new line when
        // there is one.
        throw ks::Error(FromHost(inout) + (why.empty() ? "" : "\r\n" + FromHost(why)));
    } catch (const ks::Error& e) {
        // Logging is wrapped on its own so that a failing log still ends in false rather than an
        // exception.
        try {
            KsApp().WriteLog(0, "PrintReceipt", text + "\r\n" + e.what(), "Print");
        } catch (const ks::Error&) {
        }
        return false;
    }
}

}  // namespace ksc
