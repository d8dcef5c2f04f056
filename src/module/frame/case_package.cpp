/*
 * Implements the extension object the host drives through IKSExtention, and the command registry
 * behind it. Execute converts the host text, passes it to Dispatch, and writes it back only when
 * changed. Dispatch sends positive commands to OpenCommand and zero or negative ones to
 * housekeeping operations. OpenCommand lets HandleCommand answer first; otherwise it reuses an
 * open screen of the command's form class or creates one, records it in openForms_ and shows it
 * modally or maximised. The package is reachable through a global from construction on. The last
 * Release runs Destroy, which finalizes, shuts the application object down and deletes the
 * package.
 */
#include "module/frame/case_package.h"

#include <dlfcn.h>

#include <algorithm>
#include <charconv>

#include "base/error.h"
#include "base/text_codec.h"
#include "module/frame/host_xml.h"
#include "module/frame/core_data_port.h"
#include "module/frame/dialog_screen.h"
#include "module/frame/form_classes.h"
#include "module/frame/host_call.h"
#include "module/frame/host_look.h"
#include "module/frame/ks_application.h"
#include "module/frame/ks_form.h"
#include "module/frame/msg_box.h"
#include "ui/application.h"
#include "ui/form.h"

namespace ksc {

namespace {

// Set by the TCasePackage constructor; the destructor clears it only while it still points at that
// same object.
TCasePackage* g_package = nullptr;
// Used by TCasePackageEx::HandleCommand for commands 10 to 15; while null, those commands answer 3
// with a last error.
TAccountServiceHandler g_accountService = nullptr;

std::string shortDouble(double v) {
    char buf[32];
    // to_chars gives the shortest text that reads back to the same value, so 2.8 becomes "2.8"
    // rather than "2.800000".
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Answers a form list: 0 and no text when there is nothing to list, otherwise 1
// and the text of a host document whose root "FormList" `fill` gives its content.
// Without the host's document service this fails with "创建XML文档管理接口失败.".
template <class Fill>
void answerFormList(bool empty, int& result, std::string& text, Fill fill) {
    // An empty list needs no host document, so this case works even without the document service.
    if (empty) {
        result = 0;
        text.clear();
        return;
    }
    ks::ComPtr<ks::IKSXMLDocument> doc = NewRowDocument("FormList");
    ks::ComPtr<ks::TKSXMLNode> root;
    HostCheck(doc.get(), doc->GetDocumentElement(root.put()), "GetDocumentElement");
    if (!root) throw ks::Error("创建XML文档管理接口失败.");
    fill(*doc, *root);
    // result becomes 1 only after fill and the text succeed, so an exception from fill leaves the
    // caller's result untouched.
    text = RootXml(doc.get());
    result = 1;
}

void setAttributeText(ks::TKSXMLNode& node, const char16_t* name, std::string_view value) {
    const std::u16string text = ToHost(value);
    HostCheck(&node, node.SetAttributeText(name, text.c_str()), "SetAttributeText");
}

// An Item of a form list with its number, form class and caption.
ks::ComPtr<ks::TKSXMLNode> appendFormItem(ks::IKSXMLDocument& doc, ks::TKSXMLNode& root, std::size_t id,
                                          const std::string& formClass, const std::string& caption) {
    ks::ComPtr<ks::TKSXMLNode> item;
    HostCheck(&doc, doc.AddChild(&root, u"Item", item.put()), "AddChild");
    if (!item) throw ks::Error("创建XML文档管理接口失败.");
    setAttributeText(*item, u"ID", std::to_string(id));
    setAttributeText(*item, u"FormClass", formClass);
    setAttributeText(*item, u"Caption", caption);
    return item;
}

// A text handed to the host; only allocating it can fail.
ks::KsResult putHostText(ks::KsStr* out, const std::string& text) noexcept {
    // An exception must not cross the host interface, so any failure of conversion or allocation
    // is reported as kOutOfMemory.
    try {
        return ks::putString(out, ToHost(text));
    } catch (...) {
        return ks::kOutOfMemory;
    }
}

// Errors that escape a user event of a module screen reach the module's box.
void showModuleError(const std::exception& error) {
    // Showing the box can itself fail; that is swallowed so the exception handler never throws.
    try {
        MsgBox(error.what(), "提示", kMbIconError);
    } catch (...) {
    }
}

}  // namespace

TCasePackage* CasePackage() { return g_package; }

void SetAccountServiceHandler(TAccountServiceHandler handler) { g_accountService = handler; }

std::string ModuleFilePath() {
    Dl_info info{};
    // dladdr on this function's own address finds the shared object that contains it; an empty
    // string means the lookup gave no file name.
    if (dladdr(reinterpret_cast<void*>(&ModuleFilePath), &info) == 0 || !info.dli_fname) return {};
    return info.dli_fname;
}

// ===== TKSExtentionAdapter ===================================================

TKSExtentionAdapter::TKSExtentionAdapter(std::string name, int moduleNumber, std::string productName)
    : name_(std::move(name)), moduleNumber_(moduleNumber), productName_(std::move(productName)) {}

TKSExtentionAdapter::~TKSExtentionAdapter() = default;

void TKSExtentionAdapter::StartUp() {
    // Reset first so that a failed start-up leaves GetActive answering false, with the reason in
    // lastError_.
    active_ = false;
    version_ = 1.0;
    try {
        // The application object may be missing, because the load-time creation in the exports
        // swallows its failure.
        if (!KsAppExists() || !KsApp().HostAttached()) throw ks::Error("设置主应用程序接口失败.");
        TKsApplication& app = KsApp();
        // An empty product name skips the host check; names are compared ignoring case.
        if (!productName_.empty() && !ks::equalsIgnoreCase(app.GetHostName(), productName_))
            throw ks::Error("该文件不是当前应用程序的子系统.");
        // A module named "Ks.Library" and packages whose NeedVersionCheck answers false skip the
        // minimum host version of 1.59.
        if (NeedVersionCheck() && !ks::equalsIgnoreCase(name_, "Ks.Library")) {
            if (app.GetHostVersion() < 1.59)
                throw ks::Error("验证 " + app.GetHostName() +
                                " 应用程序版本过低，请升级 Kestrel.exe 到 8.0.1.33 及以上版本。");
        }
        app.Start();
        displayMode_ = app.GetConfigInfo().DisplayMode;
        Initialize();
        // active_ becomes true only after Initialize returns. StartUp keeps any std::exception in
        // lastError_ instead of rethrowing it.
        active_ = true;
    } catch (const std::exception& e) {
        lastError_ = e.what();
    }
}

void TKSExtentionAdapter::Destroy() {
    // The log entry and Finalize run only for a package that started; each step has its own try so
    // one failure does not stop the rest.
    if (active_) {
        try {
            if (KsAppExists()) KsApp().WriteLog(2, "Dll 接口", "准备终止DLL接口", "Terminated");
        } catch (...) {
        }
        try {
            Finalize();
        } catch (...) {
        }
    }
    if (KsAppExists()) {
        try {
            KsApp().SetTerminated(true);
        } catch (...) {
        }
        try {
            KsApp().Shutdown();
        } catch (...) {
        }
    }
    // Nothing may touch the object after this; Release reads its count before calling Destroy for
    // that reason.
    delete this;
}

ks::KsResult TKSExtentionAdapter::QueryInterface(const ks::KsGuid* iid, void** obj) {
    if (!obj) return ks::kPointer;
    *obj = nullptr;
    // *obj is cleared before the iid check, so the caller sees null on every failing path.
    if (!iid) return ks::kPointer;
    // The three interface ids answer the same pointer, and each success adds a reference.
    if (*iid == ks::IKsUnknown::kIID || *iid == ks::IKSInterface::kIID || *iid == ks::IKSExtention::kIID) {
        *obj = static_cast<ks::IKSExtention*>(this);
        AddRef();
        return ks::kOk;
    }
    return ks::kNoInterface;
}

std::uint32_t TKSExtentionAdapter::AddRef() { return ++refs_; }

std::uint32_t TKSExtentionAdapter::Release() {
    const std::uint32_t left = --refs_;
    if (left == 0) Destroy();
    return left;
}

ks::KsResult TKSExtentionAdapter::GetVersion(double* version) {
    if (!version) return ks::kPointer;
    *version = version_;
    return ks::kOk;
}

ks::KsResult TKSExtentionAdapter::GetName(ks::KsStr* name) { return putHostText(name, name_); }

ks::KsResult TKSExtentionAdapter::GetLastError(ks::KsStr* text) { return putHostText(text, lastError_); }

ks::KsResult TKSExtentionAdapter::GetInstance(ks::KsHandle* module) {
    if (!module) return ks::kPointer;
    *module = 0;
    const std::string path = ModuleFilePath();
    // RTLD_NOLOAD only finds a library that is already loaded. An empty path or a failed lookup
    // leaves *module at 0 and still answers kOk.
    if (void* h = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
        *module = reinterpret_cast<ks::KsHandle>(h);
        dlclose(h);  // the module stays loaded: this only drops the reference just taken
    }
    return ks::kOk;
}

ks::KsResult TKSExtentionAdapter::GetActive(ks::KsBool* active) {
    if (!active) return ks::kPointer;
    *active = ks::toKsBool(active_);
    return ks::kOk;
}

ks::KsResult TKSExtentionAdapter::Execute(std::int32_t command, std::int32_t param, ks::KsStr* text,
                                         std::int32_t* answer) {
    try {
        std::string t = text ? FromHost(ks::viewString(*text)) : std::string();
        const std::string before = t;
        // 2 is the answer when Dispatch leaves result unchanged, as commands -9 and -12 do.
        int result = 2;
        Dispatch(result, command, param, t);
        // The host string is replaced only when Dispatch changed the text; for example command -10
        // in module 12 sets "12".
        if (text && t != before) ks::replaceString(text, ToHost(t));
        if (answer) *answer = result;
        return ks::kOk;
    } catch (const std::exception& e) {
        // Only a std::exception leaves a message for GetLastError; any other exception answers
        // kUnexpected without one.
        lastError_ = e.what();
        return ks::kFail;
    } catch (...) {
        return ks::kUnexpected;
    }
}

ks::KsResult TKSExtentionAdapter::CreateObject(ks::IKsUnknown** obj, std::int32_t param, ks::KsStrIn name,
                                              std::int32_t* answer) {
    try {
        // Cleared first so a failure below still leaves the caller with null.
        if (obj) *obj = nullptr;
        int result = 0;
        CreateNamedObject(result, obj, param, FromHost(ks::viewIn(name)));
        if (answer) *answer = result;
        return ks::kOk;
    } catch (const std::exception& e) {
        lastError_ = e.what();
        return ks::kFail;
    } catch (...) {
        return ks::kUnexpected;
    }
}

int TKSExtentionAdapter::SetLastError(int code, std::string text) {
    lastError_ = std::move(text);
    return code;
}

void TKSExtentionAdapter::Initialize() {
    TKsApplication& app = KsApp();
    app.SetModuleName(name_);
    const TSystemInfo system = app.GetSystemInfo();
    ks::ui::application().setTitle(system.Title);
    ToolkitApp().OwnerHandle = system.Application;
    ToolkitApp().Icon = system.Icon;
    // From here on, an error that escapes a user event of a module screen is shown in the module's
    // message box.
    ks::ui::application().onException = showModuleError;
    int result = 0;
    // RefreshSettings is virtual, so in TCasePackage this applies kinds 1 to 3; its result is not
    // used here.
    RefreshSettings(result, 0);
}

void TKSExtentionAdapter::Finalize() {}

void TKSExtentionAdapter::RefreshSettings(int& result, int kind) {
    (void)kind;
    result = KsAppExists() && KsApp().HostAttached() ? 1 : 0;
}

void TKSExtentionAdapter::Dispatch(int& result, int command, int param, std::string& text) {
    result = 2;
    // Every command, housekeeping included, needs an attached host; otherwise the answer is 3 with
    // a last error.
    if (!KsAppExists() || !KsApp().HostAttached()) {
        result = SetLastError(3, "加载核心接口失败。");
        return;
    }
    if (command > 0) {
        OpenCommand(result, command, param, text);
        return;
    }
    switch (command) {
        case 0: ExecuteDefault(result, param, text); break;
        case -1: GetFormList(result, text); break;
        case -2: RefreshSettings(result, param); break;
        case -3: GetOpenForms(result, text); break;
        case -5: QueryState(result); break;
        case -7: QueryCanClose(result); break;
        case -8:
            // The flag is set before BeforeClose runs, so the hook already sees ClosingNotified()
            // as true.
            closingNotified_ = true;
            BeforeClose();
            result = 1;
            break;
        case -9: KsApp().SetHostParam(param); break;
        case -10:
            text = std::to_string(moduleNumber_);
            result = 1;
            break;
        case -11: result = (NeedVersionCheck() ? 1 : 0) & 0x7F; break;
        case -12: hostParam_ = param; break;
        default: break;  // -4, -6 and below -12: nothing
    }
}

void TKSExtentionAdapter::CreateNamedObject(int& result, ks::IKsUnknown** obj, int param, std::string_view name) {
    (void)obj;
    (void)param;
    (void)name;
    result = 0;
}

void TKSExtentionAdapter::ExecuteDefault(int& result, int param, std::string& text) {
    (void)param;
    (void)text;
    result = 0;
}

void TKSExtentionAdapter::QueryCanClose(int& result) {
    // Any open modal screen of the module answers 3 and withholds the grant; only answer 1 records
    // the grant and tells the host.
    result = TKsBaseForm::AnyModal() ? 3 : 1;
    canCloseGranted_ = result == 1;
    if (result == 1) KsApp().NotifyMayClose();
}

// ===== TCasePackage ============================================================

TCasePackage::TCasePackage(std::string name, int moduleNumber, std::string productName)
    : TKSExtentionAdapter(std::move(name), moduleNumber, std::move(productName)) {
    // Setting it here makes CasePackage() valid during StartUp, before the host holds any
    // reference.
    g_package = this;
}

TCasePackage::~TCasePackage() {
    if (g_package == this) g_package = nullptr;
}

void TCasePackage::Initialize() {
    // Set before the base Initialize, so GetVersion reports 2.8 once start-up succeeds.
    version_ = kRegistryVersion;
    commands_.clear();
    openForms_.clear();
    TKsApplication& app = KsApp();
    const bool host = app.HostAttached();
    if (host) {
        if (TCoreDataPort* port = CoreDataPort()) {
            // Mode 1 shares the host's own connection. Any other mode opens one from the
            // connection string with a timeout.
            if (app.GetConnectionMode() == 1) {
                port->UseHostConnection(app.GetConnection());
            } else {
                const std::string connectionString = app.GetConnectionString();
                int timeout = 30;
                std::string answer;
                if (app.QueryValue(".TimeOut", answer) == 1) {
                    const std::string t = ks::trim(answer);
                    int v = 0;
                    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
                    // The host value replaces 30 only when all of its trimmed text is an integer:
                    // " 45 " gives 45, while "45s" or an empty answer keeps 30.
                    if (r.ec == std::errc() && r.ptr == t.data() + t.size() && !t.empty()) timeout = v;
                }
                port->UseConnectionString(connectionString, timeout);
            }
        }
    }
    // Runs after the connection is set, so the settings refresh inside it can style the editors
    // through the port.
    TKSExtentionAdapter::Initialize();
    if (host)
        if (TCoreDataPort* port = CoreDataPort()) port->ApplyDisplayFormats();
}

void TCasePackage::Finalize() {
    commands_.clear();
    // Screens are closed newest first, and each is popped before the host is notified and the
    // screen destroyed, so a throwing step cannot revisit it.
    while (!openForms_.empty()) {
        ks::ui::Form* form = openForms_.back();
        openForms_.pop_back();
        try {
            if (KsAppExists() && KsApp().HostAttached()) KsApp().NotifyForm(2, form->id());
        } catch (...) {
        }
        try {
            ScreenOwner().Destroy(*form);
        } catch (...) {
        }
    }
    // The log lists module screens still alive and host modal windows; it is written at level 0
    // even when no name follows.
    std::string text = "未释放的窗口：";
    for (TKsBaseForm* f : TKsBaseForm::LiveForms()) text += f->className() + "\r\n";
    // A modal window of the host (pick, find, grid settings) still open is left open too.
    for (ks::ui::Form* f : ks::ui::Form::allForms())
        if (f->isModal() && !dynamic_cast<TKsBaseForm*>(f)) text += f->className() + "\r\n";
    try {
        if (KsAppExists()) KsApp().WriteLog(0, "CaseCore核心接口", text, "释放接口");
    } catch (...) {
    }
    if (TCoreDataPort* port = CoreDataPort()) {
        try {
            port->DetachConnection();
        } catch (...) {
        }
    }
    // Cleared again because notifying or destroying screens above may have run code that touched
    // these lists.
    commands_.clear();
    openForms_.clear();
}

void TCasePackage::RefreshSettings(int& result, int kind) {
    if (!KsAppExists() || !KsApp().HostAttached()) {
        result = 0;
        return;
    }
    // Zero or below refreshes fonts, button style and kind 3, which RefreshKind ignores; a
    // positive kind refreshes only itself.
    if (kind <= 0) {
        RefreshKind(1);
        RefreshKind(2);
        RefreshKind(3);
    } else {
        RefreshKind(kind);
    }
    result = 1;
}

void TCasePackage::RefreshKind(int kind) {
    TKsApplication& app = KsApp();
    TCoreDataPort* port = CoreDataPort();
    switch (kind) {
        case 1: {
            const TFontInfo info = app.GetFontInfo();
            const ks::ui::Font hostFont = FontFromHost(info);
            if (port) port->ApplyEditorFont(info.UseHostFont, hostFont, SystemMessageFont());
            // The editor font is always applied through the port, but open screens take the host
            // font only when UseHostFont is set.
            if (info.UseHostFont)
                for (ks::ui::Form* f : openForms_) f->setFont(hostFont);
            break;
        }
        case 2:
            if (port) port->SetButtonStyle(app.GetConfigInfo().LookStyle);
            break;
        case 9: {
            const std::string ime = app.GetConfigInfo().ImeName;
            for (ks::ui::Form* f : openForms_)
                if (auto* base = dynamic_cast<TKsBaseForm*>(f)) base->SetImeName(ime);
            break;
        }
        case 10:
            if (port) {
                try {
                    port->Reconnect();
                } catch (const std::exception&) {
                    // The next statement reports the connection failure.
                }
            }
            break;
        default: break;
    }
}

void TCasePackage::GetFormList(int& result, std::string& text) {
    answerFormList(commands_.empty(), result, text, [this](ks::IKSXMLDocument& doc, ks::TKSXMLNode& root) {
        setAttributeText(root, u"Ver", shortDouble(kRegistryVersion));
        setAttributeText(root, u"Cmd", ModuleFilePath());
        for (const TDllRegFormClass& rec : commands_) {
            // Unlisted commands are left out, but a separator is kept even when unlisted; its
            // empty form class is written as "Separator".
            if (rec.Listed == 0 && rec.Command != kSeparatorCommand) continue;
            // The item ID is the command number.
            ks::ComPtr<ks::TKSXMLNode> item = appendFormItem(
                doc, root, rec.Command, rec.FormClass.empty() ? "Separator" : rec.FormClass, rec.Caption);
            if (!rec.Description.empty()) {
                const std::u16string description = ToHost(rec.Description);
                HostCheck(item.get(), item->SetText(description.c_str()), "SetText");
            }
        }
        // The hook runs last, so anything it adds is part of the text that answerFormList takes.
        FormListBuilt(doc, root);
    });
}

void TCasePackage::FormListBuilt(ks::IKSXMLDocument& document, ks::TKSXMLNode& root) {
    (void)document;
    (void)root;
}

void TCasePackage::GetOpenForms(int& result, std::string& text) {
    answerFormList(openForms_.empty(), result, text, [this](ks::IKSXMLDocument& doc, ks::TKSXMLNode& root) {
        for (std::size_t i = 0; i < openForms_.size(); ++i) {
            const ks::ui::Form* f = openForms_[i];
            if (!f) continue;
            // Here the ID is the screen's position in openForms_, counted from 0, and Handle is
            // the form id.
            ks::ComPtr<ks::TKSXMLNode> item = appendFormItem(doc, root, i, f->className(), f->caption());
            setAttributeText(*item, u"Visible", f->visible() ? "True" : "False");
            setAttributeText(*item, u"Handle", std::to_string(f->id()));
        }
    });
}

int TCasePackage::HandleCommand(int command, int param, std::string& text) {
    (void)command;
    (void)param;
    (void)text;
    // 0 means not handled, which lets OpenCommand fall through to the registry.
    return 0;
}

void TCasePackage::OpenCommand(int& result, int command, int param, std::string& text) {
    result = HandleCommand(command, param, text);
    // Any non-zero answer from the hook is final, and no screen is opened.
    if (result != 0) return;
    const TDllRegFormClass* rec = GetFormClass(command);
    if (!rec) {
        result = SetLastError(3, "命令(" + std::to_string(command) + ")不存在或没有注册窗口");
        return;
    }
    // One screen is kept per form class: a second command sharing the class reuses it and gets the
    // new command number and parameters.
    if (ks::ui::Form* open = FindOpenForm(rec->FormClass)) {
        result = 1;
        if (auto* screen = dynamic_cast<TKsForm*>(open)) {
            screen->HandleSysCommand(kScShowAndFront);
            screen->SetCommand(command);
            screen->ReceiveParams(text);
        } else {
            open->show();
        }
        return;
    }
    ks::ui::Form* screen = nullptr;
    try {
        screen = &ScreenOwner().Adopt(CreateFormOfClass(rec->FormClass));
        if (auto* base = dynamic_cast<TKsForm*>(screen)) {
            // The command and its parameters are given before the screen is recorded and shown, so
            // the screen has them when it first appears.
            base->SetCommand(command);
            base->ReceiveParams(text);
        }
        AddForm(screen);
        result = ShowCommandForm(*screen, param, text);
    } catch (const std::exception& e) {
        SetLastError(3, e.what());
        // Only a screen the owner already adopted is destroyed; a failure while creating leaves
        // nothing to free.
        if (screen) ScreenOwner().Destroy(*screen);
        result = 3;
    }
}

int TCasePackage::ShowCommandForm(ks::ui::Form& screen, int param, std::string& text) {
    auto* base = dynamic_cast<TKsBaseForm*>(&screen);
    // A screen is modal when it is a dialog, when its alpha-blend value is 99, or when the caller
    // passes param 1.
    const bool modal = dynamic_cast<TDForm*>(&screen) || (base && base->AlphaBlendValue() == 99) || param == 1;
    if (modal) {
        int result = 2;
        const int modalResult = screen.showModal();
        // A modal screen answers 1 with its result text only for OK on a TKsForm; any other close
        // answers 2. It is destroyed either way.
        if (modalResult == ks::ui::mrOk)
            if (auto* ks = dynamic_cast<TKsForm*>(&screen)) {
                text = ks->GetResultText();
                result = 1;
            }
        ScreenOwner().Destroy(screen);
        return result;
    }
    // Border mode 1 drops the border only when the host configuration hides borders.
    if (displayMode_ == 1 && !KsApp().GetConfigInfo().ShowBorder) screen.setBorderStyle(ks::ui::BorderStyle::None);
    screen.setWindowState(ks::ui::WindowState::Maximized);
    screen.show();
    return 1;
}

ks::ui::Form* TCasePackage::FindOpenForm(std::string_view className) const {
    // The match is exact and case-sensitive; the first open screen of the class wins.
    for (ks::ui::Form* f : openForms_)
        if (f && f->className() == className) return f;
    return nullptr;
}

const TDllRegFormClass* TCasePackage::GetFormClass(int command) const {
    // The search runs from the newest record, so re-registering a number overrides it: registering
    // 5 as "A" and then as "B" makes 5 open "B". Both records stay in the list.
    for (auto it = commands_.rbegin(); it != commands_.rend(); ++it)
        if (it->Command == command) return &*it;
    return nullptr;
}

void TCasePackage::RegisterCommand(std::uint16_t command, std::string formClass, std::string caption, bool listed,
                                   std::string description) {
    // Calls are ignored until StartUp has finished successfully.
    if (!Active()) return;
    TDllRegFormClass rec;
    rec.Command = command;
    rec.FormClass = std::move(formClass);
    rec.Caption = std::move(caption);
    rec.Listed = listed ? 1 : 0;
    rec.Description = std::move(description);
    commands_.push_back(std::move(rec));
}

TDllRegFormClass* TCasePackage::SetCommandTag(int command, std::int32_t value) {
    // Like GetFormClass, this tags the newest record of the number and answers null when there is
    // none.
    for (auto it = commands_.rbegin(); it != commands_.rend(); ++it)
        if (it->Command == command) {
            it->Tag = value;
            return &*it;
        }
    return nullptr;
}

void TCasePackage::RemoveForm(ks::ui::Form* form) {
    // Every occurrence of the form is removed.
    openForms_.erase(std::remove(openForms_.begin(), openForms_.end(), form), openForms_.end());
}

int TCasePackage::AddForm(ks::ui::Form* form) {
    auto it = std::find(openForms_.begin(), openForms_.end(), form);
    // An existing form answers its position plus 1, while a new one answers its 0-based index:
    // adding A to an empty list answers 0, and adding A again answers 1.
    if (it != openForms_.end()) return static_cast<int>(it - openForms_.begin()) + 1;
    openForms_.push_back(form);
    return static_cast<int>(openForms_.size()) - 1;
}

// ===== TCasePackageEx ==========================================================

TCasePackageEx* TCasePackageEx::Create(std::string name, int moduleNumber, std::string productName) {
    auto* package = new TCasePackageEx(std::move(name), moduleNumber, std::move(productName));
    // StartUp keeps std::exception to itself, so only other exceptions arrive here. The package is
    // deleted directly, since no reference exists yet. A package that returns normally can still
    // be inactive, with its reason in LastError.
    try {
        package->StartUp();
    } catch (...) {
        delete package;
        throw;
    }
    return package;
}

int TCasePackageEx::HandleCommand(int command, int param, std::string& text) {
    (void)param;
    // Commands outside 10 to 15 answer 0, so OpenCommand opens them from the registry.
    if (command < 10 || command > 15) return 0;
    if (!g_accountService) return SetLastError(3, "窗口[Tfrm_KSRate_VBU1_Edit]在此版本中不可用.");
    try {
        // The handler's answer is final, including 2 for a cancelled edit; an exception becomes 3
        // with its message as the last error.
        return g_accountService(command, text);
    } catch (const std::exception& e) {
        return SetLastError(3, e.what());
    }
}

}  // namespace ksc
