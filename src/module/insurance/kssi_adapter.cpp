/*
 * Wraps the host's insurance component behind one adapter, held in a function-local static that
 * KSSIAdapterCallback creates on start and frees on release. Every Execute looks the component up
 * again through GetComponent and sends the request text as UTF-16. It then maps the component's
 * answer and its GetLastError text into a result code and lastError_. ExchangeRecords builds on
 * Execute: it writes TKSSIDataSet records into a row document and reads the reply back into them.
 * InsuranceCount sends the count command and parses the reply's ROOT/COUNT node.
 */
#include "module/insurance/kssi_adapter.h"

#include <charconv>
#include <filesystem>
#include <memory>
#include <system_error>

#include "base/error.h"
#include "base/text_codec.h"
#include "module/frame/host_call.h"
#include "module/frame/host_xml.h"
#include "module/frame/ks_application.h"
#include "module/insurance/kssi_dataset.h"

namespace ksc {

namespace {

constexpr std::string_view kComponentName = "Ks.Insurance";
constexpr std::string_view kComponentMissing = "启动组件Ks.Insurance失败！";
constexpr std::string_view kLibraryFile = "KsInsurance.Dll";
constexpr std::string_view kLogFolder = "SIlog";

std::unique_ptr<TKSSIAdapter>& Instance() {
    static std::unique_ptr<TKSSIAdapter> adapter;
    return adapter;
}

// The text of an element as an integer; 0 when it is not one.
int ReadInt(const std::string& text) {
    int value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && (*begin == ' ' || *begin == '\t' || *begin == '\r' || *begin == '\n')) ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n')) --end;
    // Whitespace is trimmed first, and the value counts only when from_chars consumed the whole
    // rest: " 12 " gives 12, while "12a" or "" gives 0.
    const auto [at, ec] = std::from_chars(begin, end, value);
    return ec == std::errc() && at == end ? value : 0;
}

void LoadReply(ks::IKSXMLDocument& document, const std::string& reply) {
    const ks::KsString text(ks::utf8ToUtf16(reply));
    ks::KsBool loaded = ks::kFalse;
    const ks::KsResult r = document.LoadXML(text.in(), &loaded);
    // A call that succeeds but reports loaded as false is also treated as invalid XML; the
    // document's own error text is appended to the message.
    if (ks::failed(r) || loaded != ks::kTrue) {
        ks::KsString why;
        document.GetLastError(why.put());
        throw ks::Error("医保组件返回的数据不是有效的XML文档: " + FromHost(why));
    }
}

}  // namespace

ks::ComPtr<ks::IKSExtention> TKSSIAdapter::GetComponent() {
    lastError_.clear();
    // A ks::Error from the lookup and a null component both end in the same missing-component
    // error.
    try {
        ks::ComPtr<ks::IKSExtention> component = KsApp().LoadComponent(kComponentName);
        if (component) return component;
    } catch (const ks::Error&) {
        // the host has no such component: the text below says so
    }
    throw ks::Error(std::string(kComponentMissing));
}

int TKSSIAdapter::Execute(int Command, int Param, std::string& Text) {
    ks::ComPtr<ks::IKSExtention> component = GetComponent();
    ks::KsString text(ks::utf8ToUtf16(Text));
    std::int32_t answer = 0;
    const ks::KsResult r = component->Execute(Command, Param, text.inout(), &answer);
    ks::KsString error;
    // The error text is fetched before r is examined so that both the failed-call path and the
    // result-3 path can use it; hasError is false when GetLastError itself failed.
    const bool hasError = ks::succeeded(component->GetLastError(error.put()));
    if (ks::failed(r)) {
        lastError_ = FailureText(r, "Ks.Insurance " + std::to_string(Command), hasError ? FromHost(error) : "");
        return kSIResultFailed;
    }
    // Text is replaced only after a successful call; on a failed call the caller keeps its request
    // text.
    Text = FromHost(text);
    if (answer == kSIResultOk) {
        lastError_.clear();
    } else if (answer == kSIResultFailed) {
        lastError_ = hasError ? FromHost(error) : std::string();
        if (lastError_.empty()) lastError_ = "医保组件执行命令 " + std::to_string(Command) + " 失败.";
    } else if (answer != kSIResultCancelled) {
        lastError_ = "医保组件执行命令 " + std::to_string(Command) + " 返回了无效的结果 " + std::to_string(answer) + ".";
        return kSIResultFailed;
    }
    return answer;
}

int TKSSIAdapter::InsuranceCount() {
    try {
        const std::filesystem::path library = std::filesystem::path(KsApp().GetPathInfo().WorkFolder) / kLibraryFile;
        std::error_code ec;
        // The error_code overload does not throw, so a path that cannot be checked counts as no
        // library.
        if (!std::filesystem::exists(library, ec)) return 0;
        std::string reply;
        if (Execute(kSICommandCount, 0, reply) != kSIResultOk) return 0;
        ks::ComPtr<ks::IKSXMLDocument> document = KsApp().CreateXMLDocument();
        LoadReply(*document, reply);
        ks::ComPtr<ks::TKSXMLNode> node;
        if (ks::failed(document->SelectNode(u"ROOT/COUNT", node.put())) || !node) return 0;
        ks::KsString count;
        if (ks::failed(node->GetText(count.put()))) return 0;
        const int n = ReadInt(FromHost(count));
        // A negative count is reported as 0.
        return n > 0 ? n : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

int TKSSIAdapter::DefaultInstitution(ks::MemTable* Table) {
    if (!Table || !Table->active() || Table->isEmpty()) return 0;
    // Sorting and then calling first() puts the lowest ROWNR on the current row; with rows of
    // ROWNR 3 and 1, the IAA01 of the ROWNR 1 row is returned.
    Table->sortOn("ROWNR");
    Table->first();
    const ks::Value rowNr = Table->fieldValue("ROWNR");
    if (rowNr.isNull() || rowNr.asDouble() <= 0) return 0;
    const ks::Value id = Table->fieldValue("IAA01");
    return id.isNull() ? 0 : static_cast<int>(id.asInt());
}

int TKSSIAdapter::ExchangeRecords(int Command, int Param, std::initializer_list<TKSSIDataSet*> Records) {
    ks::ComPtr<ks::IKSXMLDocument> document = NewRowDocument();
    // The reply is later loaded into this same document object before the records read it back.
    for (TKSSIDataSet* record : Records) record->WriteToXML(document.get());
    std::string text = RootXml(document.get());
    const int result = Execute(Command, Param, text);
    if (result != kSIResultOk) return result;
    // Errors from loading or reading back the reply become result 3, with the error text in
    // lastError_, rather than being thrown.
    try {
        LoadReply(*document, text);
        for (TKSSIDataSet* record : Records) record->ReadFromXML(document.get());
    } catch (const ks::Error& e) {
        lastError_ = e.what();
        return kSIResultFailed;
    }
    return result;
}

TKSSIAdapter& KSSIAdapter() {
    if (!Instance()) throw ks::Error("医保接口未创建.");
    return *Instance();
}

bool KSSIAdapterExists() { return static_cast<bool>(Instance()); }

void KSSIAdapterCallback(int event) {
    if (event == evStart) {
        // The start event replaces any adapter that is already present.
        Instance() = std::make_unique<TKSSIAdapter>();
        const std::string program = KsApp().GetPathInfo().ProgramFolder;
        if (!program.empty()) {
            std::error_code ec;
            std::filesystem::create_directories(std::filesystem::path(program) / kLogFolder, ec);
            // A log folder that cannot be made is only logged at level 2; the adapter stays
            // created.
            if (ec)
                KsApp().WriteLog(2, "KSSIAdapter", "不能创建医保日志目录: " + ec.message(), "Start");
        }
    } else if (event == evRelease) {
        Instance().reset();
    }
}

}  // namespace ksc
