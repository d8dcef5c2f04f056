#pragma once
// Texts that hold a secret (a clear password): their bytes are overwritten
// when the text is no longer needed, so that the secret does not linger in
// freed memory.
#include <string>
#include <string_view>

namespace ks {

// Overwrites the whole buffer (its capacity) with zeros and empties the text.
void wipe(std::string& text) noexcept;
void wipe(std::u16string& text) noexcept;

// A text wiped when it goes.
class SecretText {
public:
    SecretText() = default;
    explicit SecretText(std::string text) : text_(std::move(text)) {}
    ~SecretText() { wipe(text_); }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;

    std::string& str() noexcept { return text_; }
    const std::string& str() const noexcept { return text_; }
    std::string_view view() const noexcept { return text_; }
    bool empty() const noexcept { return text_.empty(); }

private:
    std::string text_;
};

}  // namespace ks
