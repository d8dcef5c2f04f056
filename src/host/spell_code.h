#pragma once
// Spell codes of Chinese text: pinyin initials and wubi (five-stroke) initials,
// computed from the input-method dictionaries of the rime-data packages read at
// run time (luna_pinyin.dict.yaml: readings with frequencies; wubi86.dict.yaml:
// codes). Each dictionary is read once, on first use.
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ks::host {

class SpellCoder {
public:
    // dictionaryDir: the folder holding the .dict.yaml files (/usr/share/rime-data).
    explicit SpellCoder(std::string dictionaryDir);

    // Kind 1: per character the initial of its most frequent pinyin reading; kind 2:
    // the initial of its full wubi86 code. Initials are upper case; a character
    // without an entry keeps itself. Throws ks::Error for another kind or when the
    // dictionary cannot be read.
    std::u16string code(std::u16string_view text, int kind);

private:
    using Table = std::unordered_map<char32_t, char16_t>;
    const Table& table(int kind);

    std::string dir_;
    std::once_flag pinyinOnce_, wubiOnce_;
    Table pinyin_, wubi_;
};

}  // namespace ks::host
