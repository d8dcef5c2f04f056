/*
 * Implements the IKsApplication object handed to a module by answering each call from a shared
 * HostCore: options, user, login time, folders, option values and the component, service and
 * library registries. Dialog requests (messages, waits, text input, form notices) are converted
 * from UTF-16 to UTF-8 and passed to the core's UI, whose answers are written back into the
 * caller's out parameters. createApplication wraps a new object in a ComPtr.
 */
#include "host/application.h"

#include <cstdlib>

#include "base/error.h"
#include "host/library.h"

namespace ks::host {

namespace {

// The option number read by InputText; a nonzero value asks the UI for masked input.
constexpr int kOptionMaskedInput = 16;

class Application final : public RefCounted<IKsApplication> {
public:
    explicit Application(std::shared_ptr<HostCore> core) : core_(std::move(core)) {}

    // Only the three interface ids listed here are offered through queryChain.
    KsResult QueryInterface(const KsGuid* iid, void** obj) override {
        return queryChain(iid, obj, {IKsUnknown::kIID, IKSInterface::kIID, IKsApplication::kIID});
    }

    KsResult GetVersion(double* v) override {
        KS_CHECK_OUT(v);
        *v = core_->options().hostVersion;
        return kOk;
    }
    KsResult GetName(KsStr* name) override {
        return guard([&] { return putUtf8(name, core_->options().productName); });
    }
    KsResult GetLastError(KsStr* text) override { return putLastError(text); }

    KsResult GetSystemInfo(IKsSystemInfo* info) override {
        KS_CHECK_OUT(info);
        return guard([&] {
            IKsSystemInfo r{};
            r.Title = allocString(utf8ToUtf16(core_->options().title));
            r.Application = core_->options().mainWindowHandle;  // 0 headless: no windows
            r.MainWindow = core_->options().mainWindowHandle;
            r.Container = core_->options().containerHandle;
            *info = r;
            return kOk;
        });
    }
    KsResult GetConfigInfo(IKsConfigInfo* info) override {
        KS_CHECK_OUT(info);
        *info = IKsConfigInfo{};
        info->DisplayMode = core_->options().displayMode;
        return kOk;
    }
    KsResult GetUserInfo(IKsUserInfo* info) override {
        KS_CHECK_OUT(info);
        return guard([&] {
            const UserRecord& u = core_->user();
            KsString code(utf8ToUtf16(u.code)), name(utf8ToUtf16(u.name));
            IKsUserInfo r{};
            r.UserId = u.id;
            // LoginDate is the core's login time as a day count from toDays.
            r.LoginDate = core_->loginTime().toDays();
            r.UserCode = code.release();
            r.UserName = name.release();
            *info = r;
            return kOk;
        });
    }
    KsResult GetPathInfo(IKsPathInfo* info) override {
        KS_CHECK_OUT(info);
        return guard([&] {
            // The temporary folder is TMPDIR when set and not empty, else /tmp, and always ends in
            // '/'; the config folder is the work folder again.
            const char* tmp = std::getenv("TMPDIR");
            std::string temp = tmp && *tmp ? tmp : "/tmp";
            if (temp.back() != '/') temp += '/';
            // The strings are held in KsString until all are built and only then released into the
            // struct, so the caller's info is written once, complete.
            KsString program(utf8ToUtf16(core_->programFolder())), work(utf8ToUtf16(core_->workFolder())),
                temporary(utf8ToUtf16(temp)), config(utf8ToUtf16(core_->workFolder()));
            IKsPathInfo r{};
            r.ProgramFolder = program.release();
            r.WorkFolder = work.release();
            r.TempFolder = temporary.release();
            r.ConfigFolder = config.release();
            *info = r;
            return kOk;
        });
    }
    KsResult GetFontInfo(IKSFontInfo* info) override {
        KS_CHECK_OUT(info);
        return guard([&] {
            IKSFontInfo r{};
            // The font answer is fixed and not read from the options.
            r.FontName = allocString(u"WenQuanYi Zen Hei");
            r.UseHostFont = kFalse;
            r.Size = 9;
            r.StyleCode = 0;
            *info = r;
            return kOk;
        });
    }
    KsResult GetOption(std::int32_t no, std::int32_t* value) override {
        KS_CHECK_OUT(value);
        *value = core_->option(no);
        return kOk;
    }
    KsResult SetOption(std::int32_t no, std::int32_t value) override {
        return guard([&] {
            core_->setOption(no, value);
            return kOk;
        });
    }
    KsResult LoadComponent(KsStrIn name, IKSExtention** component) override {
        return create(core_->components(), "组件", name, component);
    }
    KsResult GetService(KsStrIn name, IKSExtention** service) override {
        return create(core_->services(), "服务", name, service);
    }
    KsResult GetLibrary(std::int32_t, IKsUnknown** library) override {
        KS_CHECK_OUT(library);
        return guard([&] {
            // The library is made on the first request and kept; every later call hands out the
            // same object again through copyTo.
            if (!library_) library_ = createLibrary(core_);
            return ComPtr<IKsUnknown>(library_).copyTo(library);
        });
    }
    KsResult NotifyForm(const IKSFormInfo* info) override {
        KS_CHECK_OUT(info);
        return guard([&] {
            core_->ui().formNotified({info->Kind, info->Handle, info->Value, utf16ToUtf8(viewIn(info->Caption))});
            return kOk;
        });
    }
    KsResult WaitMessage(std::int32_t action, KsStrIn text) override {
        return guard([&] {
            core_->ui().waitMessage(action, fromAbi(text));
            return kOk;
        });
    }
    KsResult ShowMessage(const IKSMsgInfo* info, std::int32_t* answer) override {
        KS_CHECK_OUT(info);
        KS_CHECK_OUT(answer);
        return guard([&] {
            MessageRequest m;
            m.owner = info->Owner;
            m.flags = info->Flags;
            m.caption = utf16ToUtf8(viewIn(info->Caption));
            // An empty caption falls back to the title from the options.
            if (m.caption.empty()) m.caption = core_->options().title;
            m.text = utf16ToUtf8(viewIn(info->Text));
            *answer = core_->ui().showMessage(m);
            return kOk;
        });
    }
    KsResult InputText(KsStrIn caption, KsStrIn prompt, KsStr* value, KsBool* confirmed) override {
        KS_CHECK_OUT(value);
        KS_CHECK_OUT(confirmed);
        return guard([&] {
            InputRequest r;
            r.caption = fromAbi(caption);
            r.prompt = fromAbi(prompt);
            // value is both in and out: its current text is offered as the starting value, and it
            // is replaced only when the user confirms; on cancel it keeps its text.
            r.masked = core_->option(kOptionMaskedInput) != 0;
            r.value = utf16ToUtf8(viewString(*value));
            std::string entered = r.value;
            const bool ok = core_->ui().inputText(r, entered);
            if (ok) replaceString(value, utf8ToUtf16(entered));
            *confirmed = toKsBool(ok);
            return kOk;
        });
    }

private:
    // Sets the out pointer to null first, then looks the name up in the given registry; an unknown
    // name or a factory that makes nothing throws an Error naming the kind and the name.
    // LoadComponent and GetService share it and differ only in registry and kind word.
    KsResult create(ExtensionRegistry& registry, const char* kind, KsStrIn name, IKSExtention** out) {
        KS_CHECK_OUT(out);
        *out = nullptr;
        return guard([&] {
            const std::string n = fromAbi(name);
            const ExtensionFactory* factory = registry.find(n);
            ComPtr<IKSExtention> made = factory ? (*factory)(core_) : ComPtr<IKSExtention>();
            if (!made) throw Error(std::string(kind) + " " + n + " 在此版本中不可用.");
            return made.copyTo(out);
        });
    }

    std::shared_ptr<HostCore> core_;
    // Filled on the first GetLibrary call and kept for the object's lifetime.
    ComPtr<IKSLibrary3> library_;
};

}  // namespace

ComPtr<IKsApplication> createApplication(std::shared_ptr<HostCore> core) {
    // adopt takes the new object's starting reference instead of adding one.
    return ComPtr<IKsApplication>::adopt(new Application(std::move(core)));
}

}  // namespace ks::host
