/*
 * Implements the window base: each form stamps its creation time, joins a process-wide list of
 * live forms until destroyed, and takes the host form font. AfterConstruction runs Created once
 * after the derived constructors; framework first-show, first-activate and font notifications are
 * forwarded to the form's hooks.
 */
#include "module/frame/ks_base_form.h"

#include <algorithm>

#include "module/frame/host_look.h"
#include "ui/backend.h"
#include "ui/data_grid.h"
#include "ui/property_grid.h"

namespace ksc {

namespace {
// A function-local static, so the list exists before the first form; it holds plain pointers, so
// each destructor must remove its form.
std::vector<TKsBaseForm*>& liveForms() {
    static std::vector<TKsBaseForm*> all;
    return all;
}
}  // namespace

ks::DateTime WorkstationNow() {
    if (ks::ui::Backend* b = ks::ui::Backend::currentOrNull()) return b->timers().clock().now();
    return ks::systemClock().now();
}

TKsBaseForm::TKsBaseForm(std::string name) : ks::ui::Form(std::move(name)), createdAt_(WorkstationNow()) {
    liveForms().push_back(this);
    setFont(HostFormFont());
}

TKsBaseForm::~TKsBaseForm() {
    auto& all = liveForms();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void TKsBaseForm::AfterConstruction() {
    if (constructed_) return;
    constructed_ = true;
    Created();
}

TKsBaseForm::TRect TKsBaseForm::GripRect() const {
    // With a 300 by 200 client area the grip is Left 283, Top 183, Width and Height 17.
    return TRect{clientWidth() - kScrollBarSize, clientHeight() - kScrollBarSize, kScrollBarSize, kScrollBarSize};
}

bool TKsBaseForm::SizeGripShown() const {
    return showSizeGrip_ && borderStyle() == ks::ui::BorderStyle::Sizeable &&
           windowState() != ks::ui::WindowState::Maximized;
}

int TKsBaseForm::HitTest(int x, int y) const {
    // Only the border style and grip area are checked, so the corner is reported even when
    // SizeGripShown is false.
    if (borderStyle() == ks::ui::BorderStyle::Sizeable && GripRect().Contains(x, y)) return kHitBottomRight;
    return kHitClient;
}

namespace {
template <class Editor>
void giveImeName(Editor& target, const std::string& name) {
    // Skips editors whose kind takes no input method and editors already holding the name.
    if (!ks::ui::takesInputMethod(target.editor().kind) || target.editor().imeName == name) return;
    ks::ui::EditorProperties editor = target.editor();
    editor.imeName = name;
    target.setEditor(editor);
}
}  // namespace

void TKsBaseForm::SetImeName(std::string name) {
    assign(imeName_, name, "imeName");
    for (ks::ui::EditorRow* row : componentsOf<ks::ui::EditorRow>()) giveImeName(*row, imeName_);
    for (ks::ui::GridColumn* column : componentsOf<ks::ui::GridColumn>()) giveImeName(*column, imeName_);
}

void TKsBaseForm::LookChanged() {
    changed("look");
    RefreshLook();
}

std::vector<TKsBaseForm*> TKsBaseForm::LiveForms() { return liveForms(); }

bool TKsBaseForm::AnyModal() { return ks::ui::Form::anyModal(); }

void TKsBaseForm::doFirstShow() {
    ks::ui::Form::doFirstShow();
    FirstShow();
}

void TKsBaseForm::doFirstActivate() { FirstActivate(); }

void TKsBaseForm::fontChanged() { FontChanged(); }

}  // namespace ksc
