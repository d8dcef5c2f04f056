// The simulated member-card printer "MemberCardPrint" (device_sims.h).
#include <fstream>
#include <string>
#include <system_error>

#include "base/currency.h"
#include "base/keyvalue.h"
#include "base/text_codec.h"
#include "host/device_sims.h"

namespace ks::host {

namespace {

constexpr const char* kSimulator = "MemberCardPrint";

bool isWholeNumber(const std::string& text) {
    if (text.empty() || text.size() > 18) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

std::string text(const Value& v) { return v.isNull() ? std::string() : v.asString(); }

}  // namespace

std::filesystem::path memberCardReceiptFolder(HostCore& core) {
    const std::string folder = trim(readSimulatorSetting(core, card_print_setting::Folder));
    return folder.empty() ? std::filesystem::path(core.workFolder()) / "receipts" : std::filesystem::path(folder);
}

std::string safeFileNamePart(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (out.size() >= 64) break;
        const bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_';
        out += keep ? c : '_';
    }
    return out.empty() ? std::string("_") : out;
}

std::filesystem::path printMemberCardReceipt(HostCore& core, int kind, const std::string& request) {
    if (!simulatorFlag(core, card_print_setting::Enabled)) throw Error("会员卡打印设备已关闭.");
    const std::string fault = trim(readSimulatorSetting(core, card_print_setting::Fault));
    if (!fault.empty()) throw Error(fault);
    if (trim(readSimulatorSetting(core, card_print_setting::Result)) != "1") throw Error("会员卡打印设备打印失败.");
    if (kind != 7 && kind != 8) throw Error("打印类型[" + std::to_string(kind) + "]不正确.");
    const KeyValueText req = KeyValueText::parse(request);
    const std::string key = kind == 8 ? "VBL01" : "VAI01";
    const std::string bill = trim(req.value(key));
    if (bill.empty()) throw Error("没有要打印的单据(" + key + ").");

    HostDb& db = core.db();
    std::string lines = kind == 8 ? "会员充值凭证\r\n" : "会员消费清单\r\n";
    lines += "单据: " + key + "=" + bill + "\r\n";
    const std::string patient = trim(req.value("VAA01"));
    std::string name;
    if (isWholeNumber(patient) && db.tableExists("VAA1"))
        name = text(db.scalar("SELECT VAA05 FROM VAA1 WHERE VAA01 = ?", {Value(std::stoll(patient))}));
    lines += "病人: " + name + " (" + patient + ")\r\n";
    if (kind == 8 && isWholeNumber(bill) && db.tableExists("VBL1")) {
        const auto rows = db.rows("SELECT VBL02, VBL13, VBL13A, VBL13C, VBL14, VBL19 FROM VBL1 WHERE VBL01 = ?",
                                  {Value(std::stoll(bill))});
        if (rows.empty()) throw Error("充值单据[" + bill + "]不存在.");
        const auto& r = rows[0];
        lines += "单据号: " + text(r[0]) + "\r\n";
        lines += "充值金额: " + r[1].asCurrency().format(2) + "\r\n";
        lines += "赠送金额: " + r[2].asCurrency().format(2) + "\r\n";
        lines += "押金: " + r[3].asCurrency().format(2) + "\r\n";
        lines += "支付方式: " + text(r[4]) + "\r\n";
        lines += "交易时间: " + text(r[5]) + "\r\n";
    }
    if (kind == 7) lines += "消费记录: VCA01=" + req.value("VCA01") + "\r\n";
    lines += "打印类型: " + req.value("PrintType") + "\r\n";
    lines += "打印时间: " + core.clock().now().toDateTimeText() + "\r\n";

    const std::filesystem::path folder = memberCardReceiptFolder(core);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) throw Error("不能创建凭证目录[" + folder.string() + "]: " + ec.message());
    const std::string stem = std::string(kind == 8 ? "充值-" : "清单-") + safeFileNamePart(bill);
    std::filesystem::path file = folder / (stem + ".txt");
    for (int n = 2; std::filesystem::exists(file); ++n) file = folder / (stem + "-" + std::to_string(n) + ".txt");
    // Written whole or not at all: a half-written receipt never carries the name.
    const std::filesystem::path part = file.string() + ".part";
    {
        std::ofstream out(part, std::ios::binary);
        out << lines;
        out.close();
        if (!out) {
            std::filesystem::remove(part, ec);
            throw Error("不能写入凭证文件[" + file.string() + "].");
        }
    }
    std::filesystem::rename(part, file, ec);
    if (ec) {
        std::filesystem::remove(part, ec);
        throw Error("不能写入凭证文件[" + file.string() + "].");
    }
    return file;
}

void registerCardPrintSimulator(HostCore& core) {
    (void)core;
    namespace cp = card_print_setting;
    registerSimulator(kSimulator, {cp::Enabled, cp::Result, cp::Fault, cp::Folder});
}

}  // namespace ks::host
