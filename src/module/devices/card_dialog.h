#pragma once
// The host's card dialog for member cards (and the identity card reader): the
// reader object is chosen, opened, given its dialog lines and asked to read. A
// read card comes back as TCardReader, which closes the device (CloseDevice)
// when it goes, also when the operation that uses it fails.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/devices.h"

namespace ksc {

// An open card reader object; CloseDevice is called when the holder goes.
class TCardReader {
public:
    explicit TCardReader(ks::ComPtr<ks::IKSIDCard> reader) : reader_(std::move(reader)) {}
    ~TCardReader() { Close(); }
    TCardReader(TCardReader&& o) noexcept : reader_(std::move(o.reader_)) {}
    TCardReader& operator=(TCardReader&& o) noexcept;
    TCardReader(const TCardReader&) = delete;
    TCardReader& operator=(const TCardReader&) = delete;

    ks::IKSIDCard& Reader() const { return *reader_; }
    ks::IKSIDCard* operator->() const { return reader_.get(); }

    // A value of the card read (GetCardValue: "VBU01", "VCB01", "_身份证号" ...)
    // and the card's texts, without surrounding spaces and line breaks. A failing
    // call fails with the reader's error text.
    std::string Value(std::string_view name) const;
    std::string CardNo() const;
    std::string CardText() const;
    std::string HolderName() const;
    std::string Address() const;
    std::string AgeUnit() const;

    // Closes the device now (CloseDevice once; later calls do nothing).
    void Close() noexcept;

private:
    std::string Text(ks::KsResult (ks::IKSIDCard::*get)(ks::KsStr*), const char* operation) const;

    ks::ComPtr<ks::IKSIDCard> reader_;
};

// What a card dialog asks of the reader.
struct TCardRequest {
    std::string Device = "CustomerCard";
    // Lines set after SelectDevice, before OpenDevice (".AppMode=8").
    std::vector<std::string> BeforeOpen;
    // Lines set after OpenDevice (".Caption=...", ".State=...").
    std::vector<std::string> Lines;
    int ReadMode = 0;
    // A reader that fails (a fault, a device not configured) fails the read with
    // its error text; off: it counts as no card read.
    bool ReportFailure = true;
};

// The host's card reader object; fails "访问<读卡器>失败." when the host has none.
ks::ComPtr<ks::IKSIDCard> CardReaderObject();

// Selects the device, sets the lines around OpenDevice (whose answer is not
// looked at) and reads. None when the dialog answers anything but 1 (a failure
// of the reader fails, see ReportFailure); the device is closed then already.
std::optional<TCardReader> ReadCard(const TCardRequest& request);

// The member card dialog: "CustomerCard", the caption line (".Caption=..."), the
// state line (".State=Send" ...) and any extra lines, read mode 0.
std::optional<TCardReader> AskCard(std::string_view captionLine, std::string_view stateLine,
                                   std::initializer_list<std::string_view> extraLines = {});

}  // namespace ksc
