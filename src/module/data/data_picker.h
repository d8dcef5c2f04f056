#pragma once
// TKSDataPicker: the module's wrapper of the host's common pick list. Screens
// call Pick with the pick list's number and the text typed in their control, then
// read the chosen row with GetPickedField.
#include <string>
#include <string_view>
#include <vector>

#include "base/value.h"
#include "kestrel/picker.h"

namespace ks::ui {
class Control;
}

namespace ksc {

class TKSDataPicker {
public:
    TKSDataPicker() = default;
    TKSDataPicker(const TKSDataPicker&) = delete;
    TKSDataPicker& operator=(const TKSDataPicker&) = delete;

    // PickEx with no title, a null key value, no parameters and no definition.
    bool Pick(ks::ui::Control* control, int scriptNo, int mode, std::string_view text);
    // Shows pick list scriptNo. Parameters go by position; in mode 2 the key value
    // selects the row. Answers whether a row was picked. When the host has no
    // picker, "公共检索窗口启动失败." is shown and the answer is false.
    bool PickEx(ks::ui::Control* control, int scriptNo, std::string_view title, const ks::Value& keyValue,
                const std::vector<ks::Value>& outParams, const std::vector<ks::Value>& inParams,
                std::string_view definition, int mode, std::string_view text);

    // A column of the picked row; throws ks::Error "字段名[%s]不存在." when the row
    // has no such column.
    ks::ComPtr<ks::IKSField> GetPickedField(std::string_view name);
    // The value of a column of the picked row (same failure).
    ks::Value PickedValue(std::string_view name);
    // The columns of the picked row, in order (none before a pick).
    std::vector<std::string> PickedFieldNames();

    // The host object once it was had (null before the first use).
    ks::IKSDataPicker* HostPicker() const { return picker_.get(); }

private:
    bool Acquire();

    ks::ComPtr<ks::IKSDataPicker> picker_;
};

// The module's single data picker; throws ks::Error when the module has not
// started (the start event creates it, the release event frees it).
TKSDataPicker& DataPicker();
bool DataPickerExists();

// The application-object callback of the data picker and the print package.
void DataPickerCallback(int event);

}  // namespace ksc
