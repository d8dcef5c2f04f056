/*
 * Provides the IKSFindDialog service: FindDialog shows a modal TKsFindForm and runs one search on
 * each click of the find button. When a find event was set, every search is passed to the module
 * through it. Otherwise, if a dataset was given, searchDataSet walks that dataset itself and
 * reports a miss in a message box. ShowFind answers 1 when the last search before the form closed
 * found something, else 0. fieldText reads one field as UTF-8 and gives an empty string on any
 * failure.
 */
#include "host/find_dialog.h"

#include "host/object_service.h"

namespace ks::host {

namespace {

std::string fieldText(IKSDataSet& data, std::int32_t index) {
    ComPtr<IKSField> field;
    // FieldByNumber must answer exactly kOk and a non-null field, otherwise the field counts as
    // empty text.
    if (data.FieldByNumber(index, field.put()) != kOk || !field) return {};
    KsString text;
    if (failed(field->GetAsText(text.put()))) return {};
    return utf16ToUtf8(text.view());
}

// Moves the dataset to the next record (after or before the current one) that
// holds the text in any field; answers whether it found one.
bool searchDataSet(IKSDataSet& data, std::string text, bool forward, bool matchCase) {
    std::int32_t current = 0, count = 0, fields = 0;
    // If any of the three counts cannot be read, nothing is searched and an Error is thrown.
    if (failed(data.GetRecNo(&current)) || failed(data.GetRecordCount(&count)) || failed(data.GetFieldCount(&fields)))
        throw Error("数据集不可用.");
    // Without match case, only ASCII letters are folded, both in the search text and in each field
    // text.
    if (!matchCase) text = toUpperAscii(text);
    // Record numbers are 1-based and the walk stops at either end without wrapping, e.g. current 3
    // of 5 tries 4 and 5 going forward, or 2 and 1 going backward.
    for (std::int32_t rec = forward ? current + 1 : current - 1; rec >= 1 && rec <= count; rec += forward ? 1 : -1) {
        if (failed(data.SetRecNo(rec))) throw Error("数据集不可用.");
        for (std::int32_t i = 0; i < fields; ++i) {
            std::string shown = fieldText(data, i);
            if (!matchCase) shown = toUpperAscii(shown);
            // On a hit the dataset is left on the matching record.
            if (shown.find(text) != std::string::npos) return true;
        }
    }
    // When nothing matched, the dataset goes back to the record it was on.
    data.SetRecNo(current);
    return false;
}

class FindDialog final : public RefCounted<IKSFindDialog> {
public:
    explicit FindDialog(std::shared_ptr<HostCore> core) : core_(std::move(core)) {}

    KsResult QueryInterface(const KsGuid* iid, void** obj) override {
        return queryChain(iid, obj, {IKsUnknown::kIID, IKSFindDialog::kIID});
    }
    KsResult GetFindEvent(IKSFindEvent** event) override { return event_.copyTo(event); }
    KsResult SetFindEvent(IKSFindEvent* event) override {
        event_ = ComPtr<IKSFindEvent>(event);
        return kOk;
    }
    KsResult ShowFind(IKSDataSet* dataSet, KsStrIn caption, std::int32_t* result) override {
        // result is 0 before the guarded work, so it holds a defined value even when that work
        // fails.
        KS_CHECK_OUT(result);
        *result = 0;
        return guard([&] {
            ComPtr<IKSDataSet> data(dataSet);
            TKsFindForm form;
            const std::string title = fromAbi(caption);
            form.setCaption(title.empty() ? "查找" : title);
            bool found = false;
            form.find->onClick = [&](ui::Button&) {
                // An empty search text makes the click do nothing, so found keeps its earlier
                // value.
                if (form.text->text().empty()) return;
                const bool forward = !form.backward->checked();
                if (event_) {
                    const KsString text(utf8ToUtf16(form.text->text()));
                    const KsResult r = event_->Find(text.in(), toKsBool(form.focusedColumn->checked()),
                                                    toKsBool(forward), toKsBool(form.matchCase->checked()));
                    // Failure codes abort the click with an Error. Any success code other than
                    // kOk, such as kFalseResult, counts as not found.
                    if (failed(r)) throw Error("查找失败.");
                    found = r == kOk;
                } else if (data) {
                    found = searchDataSet(*data, form.text->text(), forward, form.matchCase->checked());
                    // Only the dataset path reports a miss; with a find event, reporting is left
                    // to the module.
                    if (!found) {
                        MessageRequest m;
                        m.owner = form.id();
                        m.flags = kMbIconInformation;
                        m.caption = form.caption();
                        m.text = "没有找到内容 \"" + form.text->text() + "\"";
                        core_->ui().showMessage(m);
                    }
                }
            };
            // showModal blocks until the form closes, so found reflects the last search made
            // before that.
            form.showModal();
            *result = found ? 1 : 0;
            return kOk;
        });
    }
    KsResult GetLastError(KsStr* text) override { return putLastError(text); }

private:
    std::shared_ptr<HostCore> core_;
    ComPtr<IKSFindEvent> event_;
};

}  // namespace

TKsFindForm::TKsFindForm() : Form("TKsFindForm") {
    setCaption("查找");
    setPosition(ui::FormPosition::OwnerFormCenter);
    setClientSize(360, 120);
    text = create<ui::Edit>("edtText");
    focusedColumn = create<ui::CheckBox>("chkFocusedColumn");
    focusedColumn->setCaption("只查找当前列");
    matchCase = create<ui::CheckBox>("chkMatchCase");
    matchCase->setCaption("区分大小写");
    backward = create<ui::CheckBox>("chkBackward");
    backward->setCaption("向上查找");
    find = create<ui::Button>("btnFind");
    find->setCaption("查找下一个");
    find->setDefault(true);
    close = create<ui::Button>("btnClose");
    close->setCaption("关闭");
    close->setModalResult(ui::mrCancel);
    close->setCancel(true);
}

void registerFindDialogService(HostCore& core) {
    registerObjectService(core, "IKSFindDialog",
                          [](const std::shared_ptr<HostCore>& c) -> IKsUnknown* { return new FindDialog(c); });
}

}  // namespace ks::host
