#include "base/secret_text.h"

namespace ks {

namespace {

// Writes through a volatile pointer so the stores are not dropped as dead.
void zero(void* data, std::size_t bytes) noexcept {
    auto* p = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < bytes; ++i) p[i] = 0;
}

}  // namespace

void wipe(std::string& text) noexcept {
    text.resize(text.capacity());
    zero(text.data(), text.size());
    text.clear();
}

void wipe(std::u16string& text) noexcept {
    text.resize(text.capacity());
    zero(text.data(), text.size() * sizeof(char16_t));
    text.clear();
}

}  // namespace ks
