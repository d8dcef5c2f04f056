/*
 * Wraps the host's pick-list object. Acquire fetches the object from the application once and
 * caches it. PickEx clears the picker's values and parameter lists, fills them from the caller,
 * finds the owning window and runs the pick. The picked row is then read back from the host's
 * result set by field name. One picker and one print package live in module globals: the start
 * event creates them and the release event frees them, and the accessors throw when they are
 * absent.
 */
#include "module/data/data_picker.h"

#include <memory>

#include "base/error.h"
#include "base/format.h"
#include "base/text_codec.h"
#include "module/data/dataset_adapter.h"
#include "module/data/print_package.h"
#include "module/frame/host_call.h"
#include "module/frame/ks_application.h"
#include "module/frame/msg_box.h"
#include "ui/form.h"

namespace ksc {

namespace {


std::unique_ptr<TKSDataPicker> gPicker;
std::unique_ptr<TPrintPackage> gPrintPackage;

// A parameter as the picker takes it: integer, float or text.
ks::KsVariant ParamVariant(const ks::Value& v) {
    ks::KsVariant out{};
    switch (v.kind()) {
        case ks::Value::Kind::Null: out.Type = ks::kVtNull; break;
        case ks::Value::Kind::Bool:
        case ks::Value::Kind::Int:
            out.Type = ks::kVtInt;
            out.Int = v.asInt();
            break;
        case ks::Value::Kind::Double:
        case ks::Value::Kind::Currency:
            out.Type = ks::kVtFloat;
            out.Float = v.asDouble();
            break;
        default:
            out.Str = ks::allocString(ks::utf8ToUtf16(v.asString()));
            out.Type = ks::kVtString;
            break;
    }
    return out;
}

// The count is set first, then each parameter goes by position from 0. Each variant is cleared
// before its result is checked, so the string is released even when the host refuses it; HostCheck
// then throws.
void SetParams(ks::IKSParams& params, const std::vector<ks::Value>& values) {
    HostCheck(&params, params.SetCount(static_cast<std::int32_t>(values.size())), "SetCount");
    for (std::size_t i = 0; i < values.size(); ++i) {
        ks::KsVariant v = ParamVariant(values[i]);
        const ks::KsResult r = params.SetParam(static_cast<std::int32_t>(i), &v);
        ks::variantClear(v);
        HostCheck(&params, r, "SetParam");
    }
}

// The UTF-16 copy lives until the call returns, so the pointer passed to the host stays valid for
// the whole call.
void SetValue(ks::IKSDataPicker& picker, int index, std::string_view text) {
    const std::u16string t = ks::utf8ToUtf16(text);
    HostCheck(&picker, picker.SetPickerValue(index, t.c_str()), "SetPickerValue");
}

// A call that reports success but yields no list is still turned into a ks::Error.
ks::ComPtr<ks::IKSParams> ParamList(ks::IKSDataPicker& picker, bool input) {
    ks::ComPtr<ks::IKSParams> params;
    HostCheck(&picker, input ? picker.GetInputParams(params.put()) : picker.GetOutputParams(params.put()),
              input ? "GetInputParams" : "GetOutputParams");
    if (!params) throw ks::Error("公共检索窗口启动失败.");
    return params;
}

}  // namespace

// The object is cached after the first success. A failed or throwing lookup leaves picker_ null
// and is retried on the next call; any exception becomes false.
bool TKSDataPicker::Acquire() {
    if (picker_) return true;
    try {
        picker_ = KsApp().GetHostObjectAs<ks::IKSDataPicker>("IKSDataPicker", 1);
    } catch (const std::exception&) {
        picker_ = nullptr;
    }
    return static_cast<bool>(picker_);
}

bool TKSDataPicker::Pick(ks::ui::Control* control, int scriptNo, int mode, std::string_view text) {
    return PickEx(control, scriptNo, {}, ks::Value(), {}, {}, {}, mode, text);
}

bool TKSDataPicker::PickEx(ks::ui::Control* control, int scriptNo, std::string_view title, const ks::Value& keyValue,
                           const std::vector<ks::Value>& outParams, const std::vector<ks::Value>& inParams,
                           std::string_view definition, int mode, std::string_view text) {
    if (!Acquire()) {
        MsgBox("公共检索窗口启动失败.", "提示", kMbIconError);
        return false;
    }
    ks::IKSDataPicker& picker = *picker_;
    // Reset what the previous pick left.
    SetValue(picker, 8, "");
    SetValue(picker, 4, "");
    SetValue(picker, 7, "1");
    SetValue(picker, 2, "");
    ks::ComPtr<ks::IKSParams> in = ParamList(picker, true);
    ks::ComPtr<ks::IKSParams> out = ParamList(picker, false);
    HostCheck(in.get(), in->SetCount(0), "SetCount");
    HostCheck(out.get(), out->SetCount(0), "SetCount");

    // The output list is filled before the input list. An empty vector leaves that list at count
    // 0.
    SetParams(*out, outParams);
    SetParams(*in, inParams);
    // Only mode 2 writes value 6, with a null key sent as empty text. The reset above does not
    // touch value 6.
    if (mode == 2) SetValue(picker, 6, keyValue.isNull() ? std::string() : keyValue.asString());
    SetValue(picker, 8, definition);
    SetValue(picker, 4, title);

    // The window is the control itself when it is a form, else its form. It stays 0 when there is
    // no control or the control has no form.
    ks::KsHandle window = 0;
    if (control) {
        if (auto* form = dynamic_cast<ks::ui::Form*>(control))
            window = form->id();
        else if (control->form())
            window = control->form()->id();
    }
    const std::u16string t = ks::utf8ToUtf16(text);
    ks::KsBool ok = ks::kFalse;
    // A failing Execute throws through HostCheck, so false comes only from the host's ok flag.
    HostCheck(&picker, picker.Execute(window, scriptNo, mode, t.c_str(), &ok), "Execute");
    return ks::fromKsBool(ok);
}

// With no picker yet, no result set, or a failed FindField, field stays null and the same name
// error is thrown.
ks::ComPtr<ks::IKSField> TKSDataPicker::GetPickedField(std::string_view name) {
    ks::ComPtr<ks::IKSField> field;
    if (picker_) {
        ks::ComPtr<ks::IKSDataSet> rows;
        HostCheck(picker_.get(), picker_->GetResultSet(rows.put()), "GetResultSet");
        if (rows) {
            const std::u16string n = ks::utf8ToUtf16(name);
            if (ks::failed(rows->FindField(n.c_str(), field.put()))) field = nullptr;
        }
    }
    if (!field) throw ks::Error(ks::format("字段名[%s]不存在.", {ks::Value(name)}));
    return field;
}

ks::Value TKSDataPicker::PickedValue(std::string_view name) {
    ks::ComPtr<ks::IKSField> field = GetPickedField(name);
    ks::KsVariant v{};
    // A failing GetValue is reported as the same missing-field error.
    if (ks::failed(field->GetValue(&v))) throw ks::Error(ks::format("字段名[%s]不存在.", {ks::Value(name)}));
    ks::Value value = FromVariant(v);
    ks::variantClear(v);
    return value;
}

// Fields the host returns as null are skipped, so the list can be shorter than count.
std::vector<std::string> TKSDataPicker::PickedFieldNames() {
    std::vector<std::string> names;
    if (!picker_) return names;
    ks::ComPtr<ks::IKSDataSet> rows;
    HostCheck(picker_.get(), picker_->GetResultSet(rows.put()), "GetResultSet");
    if (!rows) return names;
    std::int32_t count = 0;
    HostCheck(rows.get(), rows->GetFieldCount(&count), "GetFieldCount");
    for (std::int32_t i = 0; i < count; ++i) {
        ks::ComPtr<ks::IKSField> field;
        HostCheck(rows.get(), rows->FieldByNumber(i, field.put()), "FieldByNumber");
        if (!field) continue;
        ks::KsString name;
        HostCheck(field.get(), field->GetFieldName(name.put()), "GetFieldName");
        names.push_back(FromHost(name));
    }
    return names;
}

TKSDataPicker& DataPicker() {
    if (!gPicker) throw ks::Error("公共检索窗口启动失败.");
    return *gPicker;
}
bool DataPickerExists() { return static_cast<bool>(gPicker); }

TPrintPackage& PrintPackage() {
    if (!gPrintPackage) throw ks::Error("打印组件未创建.");
    return *gPrintPackage;
}
bool PrintPackageExists() { return static_cast<bool>(gPrintPackage); }

// Start creates only the objects that are missing, so a repeated start keeps the cached host
// picker. Release frees both objects, and other events are ignored.
void DataPickerCallback(int event) {
    if (event == evStart) {
        if (!gPicker) gPicker = std::make_unique<TKSDataPicker>();
        if (!gPrintPackage) gPrintPackage = std::make_unique<TPrintPackage>();
    } else if (event == evRelease) {
        gPicker.reset();
        gPrintPackage.reset();
    }
}

}  // namespace ksc
