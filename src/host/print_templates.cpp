/*
 * Fills print templates and serves them through the IKSPrint service. GetTemplates lists the
 * templates of one kind from KSPrintTemplate. PrintTemplate loads one template by id, passes its
 * Content through fillTemplate and writes the result to a new file in the work folder's Print
 * folder. Each service object holds the core it was made with and reads the database through it on
 * every call.
 */
#include "host/print_templates.h"

#include <filesystem>
#include <fstream>

#include "base/keyvalue.h"
#include "base/private_files.h"
#include "host/object_service.h"

namespace ks::host {

std::string fillTemplate(const std::string& content, const std::string& values) {
    const KeyValueText kv = KeyValueText::parse(values);
    std::string out;
    std::size_t pos = 0;
    while (pos < content.size()) {
        const std::size_t open = content.find('[', pos);
        // Without a '[' no ']' is searched. Either one missing ends the scan and copies the rest
        // as it is: "Hi [Name] [x" with Name=Bo gives "Hi Bo [x".
        const std::size_t close = open == std::string::npos ? open : content.find(']', open + 1);
        if (close == std::string::npos) {
            out += content.substr(pos);
            break;
        }
        out += content.substr(pos, open - pos);
        const std::string name = content.substr(open + 1, close - open - 1);
        const std::string* value = kv.find(name);
        // An unknown name is copied back with its brackets, so "[Q]" stays "[Q]".
        out += value ? *value : content.substr(open, close - open + 1);
        pos = close + 1;
    }
    return out;
}

namespace {

class PrintService final : public RefCounted<IKSPrint> {
public:
    explicit PrintService(std::shared_ptr<HostCore> core) : core_(std::move(core)) {}

    KsResult QueryInterface(const KsGuid* iid, void** obj) override {
        return queryChain(iid, obj, {IKsUnknown::kIID, IKSInterface::kIID, IKSPrint::kIID});
    }
    KsResult GetVersion(double* v) override {
        KS_CHECK_OUT(v);
        *v = 1.0;
        return kOk;
    }
    KsResult GetName(KsStr* name) override { return guard([&] { return putString(name, u"IKSPrint"); }); }
    KsResult GetLastError(KsStr* text) override { return putLastError(text); }

    KsResult GetTemplates(KsStrIn kind, KsStr* list) override {
        return guard([&] {
            KeyValueText lines;
            // Each template becomes one line with its id as key and its name as value, in id
            // order.
            for (const Row& r : core_->db().rows("SELECT id, Name FROM KSPrintTemplate WHERE Kind = ? ORDER BY id",
                                                 {fromAbi(kind)}))
                lines.add(r[0].asString(), r[1].asString());
            return putUtf8(list, lines.text());
        });
    }
    KsResult PrintTemplate(std::int32_t templateId, KsStrIn values, KsBool* printed) override {
        KS_CHECK_OUT(printed);
        *printed = kFalse;
        return guard([&] {
            const std::vector<Row> rows =
                core_->db().rows("SELECT Content FROM KSPrintTemplate WHERE id = ?", {templateId});
            if (rows.empty()) throw Error("打印模板[" + std::to_string(templateId) + "]不存在.");
            const std::string page = fillTemplate(rows[0][0].asString(), fromAbi(values));
            const std::filesystem::path folder = std::filesystem::u8path(core_->workFolder()) / "Print";
            createPrivateFolders(folder);
            std::filesystem::path file;
            // Takes the first unused number: with 7-1.txt and 7-2.txt present, template 7 is
            // written to 7-3.txt.
            for (int n = 1;; ++n) {
                file = folder / (std::to_string(templateId) + "-" + std::to_string(n) + ".txt");
                if (!std::filesystem::exists(file)) break;
            }
            createPrivateFile(file);
            std::ofstream out(file, std::ios::binary);
            out << page;
            out.close();
            if (!out) throw Error("打印失败: 无法写入 " + file.string());
            *printed = kTrue;
            return kOk;
        });
    }

private:
    std::shared_ptr<HostCore> core_;
};

}  // namespace

void registerPrintService(HostCore& core) {
    registerObjectService(core, "IKSPrint",
                          [](const std::shared_ptr<HostCore>& c) -> IKsUnknown* { return new PrintService(c); });
}

}  // namespace ks::host
