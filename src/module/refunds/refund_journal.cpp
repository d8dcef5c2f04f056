/*
 * Keeps refunds the service has paid, but that could not yet be recorded, in an XML file in the
 * work folder, one Refund element per entry. Every change reads the whole file, changes the list
 * and writes it back whole; an empty list removes the file. RecordJournaledRefunds tries to record
 * each entry with SaveNetPayRecord, keeps the ones that fail, and reports problems only to the
 * log. JournaledRefundsByBill groups the entries by the bill named in each stored reply.
 */
#include "module/refunds/refund_journal.h"

#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "base/error.h"
#include "base/keyvalue.h"
#include "base/private_files.h"
#include "module/devices/net_pay_record.h"
#include "module/frame/ks_application.h"

namespace ksc {

namespace {

constexpr const char* kLogSource = "会员退费";
constexpr int kRecordKindRefund = 2;
constexpr int kRecordFlag = 1;

// An empty list removes the file; with an error_code, std::filesystem::remove does not treat a
// missing file as an error, so only a real failure throws.
void Write(const std::vector<TJournaledRefund>& entries) {
    const std::string path = RefundJournalPath();
    if (entries.empty()) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        if (ec) throw ks::Error("无法删除文件 " + path + ".");
        return;
    }
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("RefundJournal");
    for (const TJournaledRefund& e : entries) {
        pugi::xml_node n = root.append_child("Refund");
        n.append_attribute("Channel") = e.Channel;
        n.append_attribute("Description") = e.Description.c_str();
        n.append_attribute("OrderNo") = e.OrderNo.c_str();
        n.append_attribute("Remark") = e.Remark.c_str();
        n.append_attribute("Reply") = e.ReplyText.c_str();
    }
    std::ostringstream out;
    // Saved as UTF-8 with two-space indents, then handed as one string to
    // writePrivateFileAtomically.
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    ks::writePrivateFileAtomically(path, out.str());
}

}  // namespace

std::string RefundJournalPath() {
    std::string path = KsApp().GetPathInfo().WorkFolder;
    // A separator is added unless the folder already ends in '/' or '\'; an empty folder gives the
    // bare file name.
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
    return path + kRefundJournalName;
}

std::vector<TJournaledRefund> ReadRefundJournal() {
    const std::string path = RefundJournalPath();
    std::vector<TJournaledRefund> out;
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, ec);
    // A missing file is read as an empty journal rather than an error.
    if (status.type() == std::filesystem::file_type::not_found) return out;
    const ks::Error unreadable("退费暂存文件 " + path + " 无法读取。");
    // Only a plain file is read (not a folder or a link put in its place).
    if (ec || status.type() != std::filesystem::file_type::regular) throw unreadable;
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    pugi::xml_document doc;
    // A stream failure other than reaching the end, malformed XML, or a missing RefundJournal root
    // all throw the same error.
    if (!in.good() && !in.eof()) throw unreadable;
    if (!doc.load_buffer(text.data(), text.size()) || !doc.child("RefundJournal")) throw unreadable;
    for (const pugi::xml_node n : doc.child("RefundJournal").children("Refund")) {
        // A missing attribute reads as empty text, or as 0 for Channel.
        out.push_back({n.attribute("Reply").value(), n.attribute("Channel").as_int(), n.attribute("Description").value(),
                       n.attribute("OrderNo").value(), n.attribute("Remark").value()});
    }
    return out;
}

void AddToRefundJournal(const TJournaledRefund& Entry) {
    // If the read throws, nothing is written, so an unreadable journal is never overwritten by the
    // new entry alone.
    std::vector<TJournaledRefund> entries = ReadRefundJournal();
    entries.push_back(Entry);
    Write(entries);
    KsApp().WriteLog(0, kLogSource, "退费记录暂存：" + Entry.OrderNo + " " + Entry.ReplyText, "退费暂存");
}

int RecordJournaledRefunds() {
    try {
        // Without an application instance it records nothing and answers 0.
        if (!KsAppExists()) return 0;
        std::vector<TJournaledRefund> entries = ReadRefundJournal();
        if (entries.empty()) return 0;
        std::vector<TJournaledRefund> left;
        int recorded = 0;
        for (const TJournaledRefund& e : entries) {
            // Each entry has its own try, so one failure does not stop the entries after it.
            try {
                int recordId = 0;
                SaveNetPayRecord(recordId, e.ReplyText, e.Channel, e.Description, kRecordKindRefund, e.OrderNo,
                                 e.Remark, kRecordFlag);
                ++recorded;
                KsApp().WriteLog(0, kLogSource, "退费记录补记：" + e.OrderNo, "退费补记");
            } catch (const std::exception& ex) {
                left.push_back(e);
                KsApp().WriteLog(0, kLogSource, "退费记录补记失败：" + e.OrderNo + " " + ex.what(), "退费补记");
            }
        }
        // The file is rewritten only when something was recorded. With three entries and one
        // recorded, the file keeps the two failures; when all fail, it is left as it was.
        if (recorded > 0) Write(left);
        return recorded;
    } catch (const std::exception& e) {
        try {
            KsApp().WriteLog(0, kLogSource, std::string("退费暂存文件处理失败：") + e.what(), "退费补记");
        } catch (...) {
        }
        return 0;
    }
}

std::map<long long, ks::Currency> JournaledRefundsByBill() {
    std::map<long long, ks::Currency> out;
    for (const TJournaledRefund& e : ReadRefundJournal()) {
        const ks::KeyValueText reply = ks::KeyValueText::parse(e.ReplyText);
        // Keyed by the reply's VBL01, so several entries for the same bill accumulate in one
        // value.
        out[reply.intValue("VBL01")] -= reply.currencyValue("Amount");
    }
    return out;
}

}  // namespace ksc
