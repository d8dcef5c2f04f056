/*
 * Answers command 23 by loading a stored query by ID, merging the caller's name=value lines with
 * the query's conditions, and optionally prompting for each condition through the host UI. Execute
 * checks the command, runs queryDialog and maps its result or any exception to the answer code.
 * readLines and lookup parse and search both the request text and the Conditions column. The
 * database and UI come from the HostCore that the component keeps for its whole lifetime.
 */
#include "host/system_component.h"

#include <string>
#include <utility>
#include <vector>

#include "base/hex.h"
#include "host/com_support.h"

namespace ks::host {

namespace {

// The only command Execute accepts; any other number throws, so the answer is 3.
constexpr std::int32_t kQueryDialog = 23;

// Lines "name=value"; lines without '=' are ignored.
std::vector<std::pair<std::string, std::string>> readLines(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> lines;
    std::size_t pos = 0;
    // Looping while pos <= size still reads a last line that has no line break. A "\r\n" pair
    // yields an empty line between, which has no '=' and is dropped. Example: "a=1\r\nb" gives
    // only ("a","1").
    while (pos <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        std::size_t eq = line.find('=');
        // eq > 0 drops lines that start with '='. The value is everything after the first '=', so
        // "x=a=b" gives ("x","a=b").
        if (eq != std::string_view::npos && eq > 0)
            lines.emplace_back(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
        if (end == std::string_view::npos) break;
        pos = end + 1;
    }
    return lines;
}

// Case-insensitive, and the first match wins. The pointer goes into `lines` and is valid only
// while that vector lives.
const std::string* lookup(const std::vector<std::pair<std::string, std::string>>& lines, std::string_view name) {
    for (const auto& [k, v] : lines)
        if (equalsIgnoreCase(k, name)) return &v;
    return nullptr;
}

class SystemComponent final : public HostExtension<> {
public:
    explicit SystemComponent(std::shared_ptr<HostCore> core) : core_(std::move(core)) {}

    KsResult GetVersion(double* version) override { return putOut(version, 1.0); }
    KsResult GetName(KsStr* name) override { return guard([&] { return putUtf8(name, "KS.System"); }); }
    KsResult Execute(std::int32_t command, std::int32_t param, KsStr* text, std::int32_t* answer) override {
        // A null answer pointer is rejected before anything runs.
        KS_CHECK_OUT(answer);
        return guard([&] {
            try {
                if (command != kQueryDialog) throw Error("KS.System 不支持命令 " + std::to_string(command) + ".");
                std::string reply;
                *answer = queryDialog(param, text ? utf16ToUtf8(viewString(*text)) : std::string(), reply);
                // The last error is cleared and Text replaced only on success; after a cancel (2)
                // the caller's text stays as given.
                if (*answer == 1) {
                    setError({});
                    if (text) replaceString(text, utf8ToUtf16(reply));
                }
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception& e) {
                setError(e.what());
                *answer = 3;
            }
            return kOk;
        });
    }

private:
    int queryDialog(int id, const std::string& request, std::string& reply) {
        // Only the first row is used.
        auto rows = core_->db().rows("SELECT Name, SQLText, Conditions FROM KSQuery WHERE ID = ?", {Value(id)});
        if (rows.empty()) throw Error("查询 " + std::to_string(id) + " 不存在.");
        const std::string name = rows[0][0].asString();
        const std::string sql = rows[0][1].asString();
        const auto given = readLines(request);
        const std::string* noDialog = lookup(given, "##NoDialog");
        // Only the exact value "1" skips the dialog; the key itself matches in any case.
        const bool dialog = !(noDialog && *noDialog == "1");

        reply = "$SQL=" + toHex(sql);
        // Each condition takes the caller's value, found case-insensitively, or empty when absent.
        for (const auto& [cond, caption] : readLines(rows[0][2].asString())) {
            const std::string* v = lookup(given, cond);
            std::string value = v ? *v : std::string();
            if (dialog) {
                InputRequest ask;
                ask.caption = name;
                ask.prompt = caption.empty() ? cond : caption;
                ask.value = value;
                // A cancel stops at the first condition; the partly built reply is never copied
                // out, because the answer is not 1.
                if (!core_->ui().inputText(ask, value)) return 2;
            }
            // Line breaks are removed so a value cannot split the reply's one-line-per-condition
            // format.
            std::erase_if(value, [](char c) { return c == '\r' || c == '\n'; });
            reply += "\r\n" + cond + "=" + value;
        }
        return 1;
    }

    std::shared_ptr<HostCore> core_;
};

}  // namespace

ComPtr<IKSExtention> createSystemComponent(const std::shared_ptr<HostCore>& core) {
    return makeCom<SystemComponent>(core);
}

}  // namespace ks::host
