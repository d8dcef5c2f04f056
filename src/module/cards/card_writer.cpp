/*
 * Wraps the host's ID card reader object, which the constructor fetches and sets to the "VBU_Card"
 * profile in build state; every later call goes through that one object. Each read sends the build
 * state again first, and each write clears earlier values first. The host is also asked for MD5
 * digests of texts.
 */
#include "module/cards/card_writer.h"

#include <algorithm>

#include "base/error.h"
#include "base/text_codec.h"
#include "module/frame/host_call.h"
#include "module/frame/ks_application.h"

namespace ksc {

TCardWriter::TCardWriter() {
    reader_ = KsApp().GetHostObjectAs<ks::IKSIDCard>("IKSIDCard");
    if (!reader_) throw ks::Error("访问<读卡器>失败.");
    reader_->SelectDevice(ToHost("VBU_Card").c_str());
    reader_->SetDeviceValue(ToHost(".State=Build").c_str());
}

bool TCardWriter::Ready() { return ks::fromKsBool(reader_->IsEnabled()); }

std::string TCardWriter::LastError() {
    ks::KsString text;
    reader_->GetLastError(text.put());
    return FromHost(text);
}

void TCardWriter::RequireReady() {
    if (!Ready()) throw ks::Error("访问人机设备（读卡器）失败，请联系管理员确认。\r\n消息:" + LastError());
}

std::string TCardWriter::ReadCardId(bool appMode) {
    reader_->SetDeviceValue(ToHost(".State=Build").c_str());
    if (appMode) reader_->SetDeviceValue(ToHost(".AppMode=8").c_str());
    // Any ReadCard result other than 1 counts as no card read and yields an empty ID.
    if (reader_->ReadCard(0) != 1) return {};
    ks::KsString id;
    HostCheck(reader_.get(), reader_->GetCardId(id.put()), "GetCardId");
    const std::string text = ks::trim(FromHost(id));
    // The check looks at bytes after trimming. Bytes of non-ASCII UTF-8 characters are 0x80 or
    // above, so they pass.
    if (std::any_of(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x20; }))
        throw ks::Error("读到的卡ID含有控制字符，请重新刷卡。");
    return text;
}

bool TCardWriter::Write(const std::string& cardId) {
    reader_->ClearValues();
    reader_->SetWriteValue(ToHost("CardId").c_str(), ToHost(ks::trim(cardId)).c_str());
    return reader_->WriteCard() == 1;
}

std::string HostDigest(const std::string& text) {
    std::string digest;
    KsApp().QueryValue(".MD5 " + text, digest);
    return digest;
}

}  // namespace ksc
