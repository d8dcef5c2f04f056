/*
 * Keeps the module's settings in one function-local cache that MemberSettings fills on first use
 * by parsing the user's parameters of system 1, program 116001, given as key=value lines.
 * MemberSettingsCallback empties it on the start and release events, so the next read loads again.
 */
#include "module/rules/member_settings.h"

#include <charconv>
#include <optional>

#include "base/text_codec.h"
#include "module/data/core_dm.h"
#include "module/frame/ks_application.h"

namespace ksc {

namespace {

std::optional<TMemberSettings>& cache() {
    static std::optional<TMemberSettings> settings;
    return settings;
}

}  // namespace

std::optional<std::int64_t> ParamInt(std::string_view text) {
    const std::string t = ks::trim(text);
    std::int64_t v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    // " 12 " gives 12; "12a", "" and blanks-only text give none.
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
    return v;
}

std::string MemberParamKey(int item) {
    return std::to_string(kMemberParamSystem) + "." + std::to_string(kMemberParamProgram) + "." +
           std::to_string(item) + ".0";
}

TMemberSettings ParseMemberSettings(const std::vector<std::string>& lines) {
    auto text = [&](int item) -> std::optional<std::string> {
        // The key ends in ".0=", so item 1 cannot match item 12's line; the first matching line
        // wins.
        const std::string key = MemberParamKey(item) + "=";
        for (const std::string& line : lines)
            if (line.compare(0, key.size(), key) == 0) return line.substr(key.size());
        return std::nullopt;
    };
    auto number = [&](int item) { return ParamInt(text(item).value_or("")).value_or(0); };
    auto small = [&](int item) { return static_cast<int>(number(item)); };

    TMemberSettings s;
    s.RechargePrint = number(2);
    s.Param6 = number(6);
    // A stored 2 or more reads as 0.
    s.AllowBuildCard = number(1) > 1 ? 0 : small(1);
    s.ReturnDeposit = small(4);
    s.UnlinkOnReturn = text(15).value_or("") == "1";
    // Item 16 missing or unreadable leaves 12; "8" gives 8.
    if (const auto length = ParamInt(text(16).value_or(""))) s.PasswordLength = static_cast<int>(*length);
    s.PasswordRequired = text(17).value_or("") == "1";
    ks::Currency fee;
    // An unparsable fee keeps the default currency value.
    if (ks::Currency::tryParse(ks::trim(text(12).value_or("")), fee)) s.ReplaceFee = fee;
    s.ReplaceFeeAgain = small(13);
    s.ShowPending = small(19);
    s.NoModify = small(21);
    s.NoBasicAccount = small(22);
    return s;
}

TMemberSettings& MemberSettings() {
    if (!cache()) {
        std::vector<std::string> lines;
        // Without the data module no lines load and every setting keeps its default.
        if (CoreDM) CoreDM->LoadUserParameters(kMemberParamSystem, kMemberParamProgram, lines, 0);
        cache() = ParseMemberSettings(lines);
    }
    return *cache();
}

bool MemberSettingsLoaded() { return cache().has_value(); }

void MemberSettingsCallback(int event) {
    if (event == evStart || event == evRelease) cache().reset();
}

}  // namespace ksc
