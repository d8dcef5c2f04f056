/*
 * Builds per-character initial tables from the rime dictionaries and maps text through them. Each
 * table is built once behind its own once_flag, on the first code() call of its kind. If loading
 * throws, for example when a file is missing, the flag stays unset and the table is left empty, so
 * the next call tries again. code() walks the UTF-16 input by code point and replaces each mapped
 * non-ASCII character with a single upper-case letter.
 */
#include "host/spell_code.h"

#include <fstream>
#include <vector>

#include "base/error.h"
#include "base/text_codec.h"

namespace ks::host {

namespace {

// Calls entry(character, columns) for every dictionary line whose text is exactly
// one character; columns are the tab-separated fields after the text.
template <class F>
void readDictionary(const std::string& path, F&& entry) {
    std::ifstream in(path);
    if (!in) throw Error("无法读取输入法词典 " + path + ".");
    std::string line;
    bool body = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!body) {
            // Lines before the YAML document-end line "..." are the dictionary's header and are
            // skipped, together with the "..." line itself.
            body = line == "...";
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0) continue;
        std::u16string text;
        try {
            // A text that is not valid UTF-8 skips just its own line, not the whole file.
            text = utf8ToUtf16(std::string_view(line).substr(0, tab));
        } catch (const Error&) {
            continue;
        }
        char32_t cp = 0;
        // Only texts that are exactly one code point are kept. A surrogate pair is combined, so
        // D840 DC00 gives 0x10000 + (0x40 << 10) + 0 = 0x20000.
        if (text.size() == 1 && (text[0] < 0xD800 || text[0] > 0xDFFF))
            cp = text[0];
        else if (text.size() == 2 && text[0] >= 0xD800 && text[0] <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF)
            cp = 0x10000 + ((static_cast<char32_t>(text[0]) - 0xD800) << 10) + (text[1] - 0xDC00);
        else
            continue;
        std::vector<std::string> columns = splitText(std::string_view(line).substr(tab + 1), "\t");
        // This check guarantees that every entry sees a non-empty first column, which upperInitial
        // relies on when it reads code[0].
        if (columns.empty() || columns[0].empty()) continue;
        entry(cp, columns);
    }
}

// Upper-cases only ASCII a-z and returns any other first byte unchanged.
char16_t upperInitial(const std::string& code) {
    const char c = code[0];
    return static_cast<char16_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

}  // namespace

SpellCoder::SpellCoder(std::string dictionaryDir) : dir_(std::move(dictionaryDir)) {
    if (!dir_.empty() && dir_.back() != '/') dir_ += '/';
}

const SpellCoder::Table& SpellCoder::table(int kind) {
    if (kind == 1) {
        std::call_once(pinyinOnce_, [this] {
            // A character's most frequent reading: lines with a weight ("60.26%")
            // outrank lines without one (those are variant mappings); the first
            // of equal weights wins.
            struct Best {
                double weight;
                bool weighted;
                char16_t initial;
            };
            std::unordered_map<char32_t, Best> best;
            readDictionary(dir_ + "luna_pinyin.dict.yaml", [&](char32_t cp, const std::vector<std::string>& cols) {
                const char c = cols[0][0];
                if (c < 'a' || c > 'z') return;
                bool weighted = cols.size() > 1 && !cols[1].empty();
                double weight = 0;
                if (weighted) {
                    try {
                        // std::stod stops at the first non-number character, so "60.26%" parses as
                        // 60.26. A column with no leading number throws and is treated as having
                        // no weight.
                        weight = std::stod(cols[1]);
                    } catch (const std::exception&) {
                        weighted = false;
                    }
                }
                auto it = best.find(cp);
                if (it == best.end()) {
                    best.emplace(cp, Best{weight, weighted, upperInitial(cols[0])});
                } else if ((weighted && !it->second.weighted) ||
                           (weighted == it->second.weighted && weighted && weight > it->second.weight)) {
                    it->second = Best{weight, weighted, upperInitial(cols[0])};
                }
            });
            // The table is filled only after the whole file has been read, so a throw while
            // reading leaves it empty.
            for (const auto& [cp, b] : best) pinyin_.emplace(cp, b.initial);
        });
        return pinyin_;
    }
    if (kind == 2) {
        std::call_once(wubiOnce_, [this] {
            // The full code is the longest one; one-letter codes are shortcuts of
            // frequent characters and codes beginning with 'z' are lookup aids.
            std::unordered_map<char32_t, std::string> full;
            readDictionary(dir_ + "wubi86.dict.yaml", [&](char32_t cp, const std::vector<std::string>& cols) {
                const std::string& code = cols[0];
                if (code[0] < 'a' || code[0] > 'z') return;
                auto it = full.find(cp);
                if (it == full.end()) {
                    full.emplace(cp, code);
                    return;
                }
                const bool oldZ = it->second[0] == 'z', newZ = code[0] == 'z';
                // A non-z code replaces a z code. Otherwise a longer code replaces a shorter one,
                // and among equal lengths the first one is kept. Example: "g" then "ggll" keeps
                // "ggll", giving G.
                if ((oldZ && !newZ) || (oldZ == newZ && code.size() > it->second.size())) it->second = code;
            });
            for (const auto& [cp, code] : full) wubi_.emplace(cp, upperInitial(code));
        });
        return wubi_;
    }
    throw Error("不支持的简码类型(" + std::to_string(kind) + ").");
}

std::u16string SpellCoder::code(std::u16string_view text, int kind) {
    const Table& t = table(kind);
    std::u16string out;
    // One unit is reserved per input unit because the output is never longer than the input: a
    // mapped surrogate pair shrinks to one unit.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        std::size_t units = 1;
        // A lone or unpaired surrogate is not combined and passes through unchanged as one unit.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            units = 2;
        }
        // ASCII is never looked up, so Latin letters and digits stay exactly as they were.
        if (cp >= 0x80) {
            auto it = t.find(cp);
            if (it != t.end()) {
                out.push_back(it->second);
                i += units - 1;
                continue;
            }
        }
        // An unmapped character is copied as its original one or two UTF-16 units. Adding units -
        // 1 here, plus the loop's ++i, steps past a pair's second unit.
        out.append(text.substr(i, units));
        i += units - 1;
    }
    return out;
}

}  // namespace ks::host
