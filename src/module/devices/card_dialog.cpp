/*
 * Drives the host's ID-card reader object. ReadCard selects the device, sends the before-open
 * lines, opens the device, sends the dialog lines and reads. It answers a TCardReader holding the
 * opened object, or nothing when the read does not answer 1. TCardReader closes its device when it
 * is reassigned or closed. Every getter goes through DeviceText, which throws on a failing result
 * and trims what the device returns.
 */
#include "module/devices/card_dialog.h"

#include "base/error.h"
#include "base/text_codec.h"
#include "module/frame/host_call.h"
#include "module/frame/ks_application.h"

namespace ksc {

namespace {

// Card texts come from a device: trailing spaces and a CR LF are the reader's, not the card's.
std::string DeviceText(ks::IKSIDCard* reader, ks::KsResult result, const ks::KsString& text, const char* operation) {
    // The result is checked before the text is read, so a failed call throws instead of answering
    // a partial text.
    HostCheck(reader, result, operation);
    return ks::trim(FromHost(text));
}

void SetLine(ks::IKSIDCard& reader, std::string_view line) {
    // Empty lines are never sent, so an empty caption or state line simply stays unset.
    if (!line.empty()) reader.SetDeviceValue(ToHost(line).c_str());
}

}  // namespace

TCardReader& TCardReader::operator=(TCardReader&& o) noexcept {
    if (this != &o) {
        // The current device is closed before this reader takes over the other one.
        Close();
        reader_ = std::move(o.reader_);
    }
    return *this;
}

void TCardReader::Close() noexcept {
    if (!reader_) return;
    // Close is noexcept, so a throw from closing is swallowed; reader_ is reset either way.
    try {
        reader_->CloseDevice();
    } catch (...) {
        // A device that fails to close has nothing more to say to the operation.
    }
    reader_.reset();
}

std::string TCardReader::Value(std::string_view name) const {
    ks::KsString text;
    // Dereferences reader_ unchecked, so it needs a reader that still holds an object (not closed
    // or moved from).
    return DeviceText(reader_.get(), reader_->GetCardValue(ToHost(name).c_str(), text.put()), text, "GetCardValue");
}

std::string TCardReader::CardNo() const { return Text(&ks::IKSIDCard::GetCardNo, "GetCardNo"); }
std::string TCardReader::CardText() const { return Text(&ks::IKSIDCard::GetCardText, "GetCardText"); }
std::string TCardReader::HolderName() const { return Text(&ks::IKSIDCard::GetHolderName, "GetHolderName"); }
std::string TCardReader::Address() const { return Text(&ks::IKSIDCard::GetAddress, "GetAddress"); }
std::string TCardReader::AgeUnit() const { return Text(&ks::IKSIDCard::GetAgeUnit, "GetAgeUnit"); }

std::string TCardReader::Text(ks::KsResult (ks::IKSIDCard::*get)(ks::KsStr*), const char* operation) const {
    ks::KsString text;
    return DeviceText(reader_.get(), (reader_.get()->*get)(text.put()), text, operation);
}

ks::ComPtr<ks::IKSIDCard> CardReaderObject() {
    ks::ComPtr<ks::IKSIDCard> reader = KsApp().GetHostObjectAs<ks::IKSIDCard>("IKSIDCard");
    if (!reader) throw ks::Error("访问<读卡器>失败.");
    return reader;
}

std::optional<TCardReader> ReadCard(const TCardRequest& request) {
    ks::ComPtr<ks::IKSIDCard> object = CardReaderObject();
    object->SelectDevice(ToHost(request.Device).c_str());
    for (const std::string& line : request.BeforeOpen) SetLine(*object, line);
    // From here on, the opened object belongs to reader.
    TCardReader reader(std::move(object));
    reader->OpenDevice();
    for (const std::string& line : request.Lines) SetLine(reader.Reader(), line);
    const std::int32_t answer = reader->ReadCard(request.ReadMode);
    // A reader that fails (a fault, a device not configured) says why; any other
    // answer but 1 is the operator leaving the dialog.
    if (answer < 0 && request.ReportFailure) HostCheck(&reader.Reader(), ks::kFail, "ReadCard");
    if (answer != 1) return std::nullopt;
    return reader;
}

std::optional<TCardReader> AskCard(std::string_view captionLine, std::string_view stateLine,
                                   std::initializer_list<std::string_view> extraLines) {
    TCardRequest request;
    // The caption goes first, then the state line, then any extra lines in order.
    request.Lines = {std::string(captionLine), std::string(stateLine)};
    for (std::string_view line : extraLines) request.Lines.emplace_back(line);
    return ReadCard(request);
}

}  // namespace ksc
