/*
 * Maps class names to factories and owns the screens they make. The map is a function-local static
 * with transparent comparison, so string_view lookups need no temporary string. CreateFormOfClass
 * builds the form and, for a TKsBaseForm, runs AfterConstruction before returning it. The single
 * ScreenOwner then keeps adopted forms as unique_ptrs and frees one when the toolkit's onRelease
 * fires.
 */
#include "module/frame/form_classes.h"

#include <algorithm>
#include <map>

#include "base/error.h"
#include "module/frame/ks_base_form.h"
#include "ui/form.h"

namespace ksc {

namespace {
std::map<std::string, TFormFactory, std::less<>>& factories() {
    static std::map<std::string, TFormFactory, std::less<>> all;
    return all;
}
}  // namespace

void RegisterFormClass(std::string className, TFormFactory factory) {
    factories()[std::move(className)] = std::move(factory);
}

void UnregisterFormClass(std::string_view className) {
    auto it = factories().find(className);
    if (it != factories().end()) factories().erase(it);
}

bool FormClassAvailable(std::string_view className) {
    auto it = factories().find(className);
    // A name registered with an empty factory counts as unavailable, and CreateFormOfClass rejects
    // it with the same error as an unknown name.
    return it != factories().end() && it->second;
}

std::unique_ptr<ks::ui::Form> CreateFormOfClass(std::string_view className) {
    auto it = factories().find(className);
    if (it == factories().end() || !it->second)
        throw ks::Error("窗口[" + std::string(className) + "]在此版本中不可用.");
    std::unique_ptr<ks::ui::Form> form = it->second();
    if (!form) throw ks::Error("窗口[" + std::string(className) + "]创建失败.");
    // Forms that are not TKsBaseForm are returned without the creation step.
    if (auto* base = dynamic_cast<TKsBaseForm*>(form.get())) base->AfterConstruction();
    return form;
}

ks::ui::Form& TScreenOwner::Adopt(std::unique_ptr<ks::ui::Form> form) {
    ks::ui::Form& ref = *form;
    // The release hook captures this owner, so a released form is found and destroyed through
    // Destroy. A form not in the list is left alone.
    ref.onRelease = [this](ks::ui::Form& f) { Destroy(f); };
    forms_.push_back(std::move(form));
    return ref;
}

bool TScreenOwner::Destroy(ks::ui::Form& form) {
    auto it = std::find_if(forms_.begin(), forms_.end(), [&](const auto& p) { return p.get() == &form; });
    if (it == forms_.end()) return false;
    // Taken out of the list before it dies, so that its destruction may reach the
    // owner again without finding itself.
    std::unique_ptr<ks::ui::Form> dying = std::move(*it);
    forms_.erase(it);
    dying.reset();
    return true;
}

bool TScreenOwner::Owns(const ks::ui::Form& form) const {
    return std::any_of(forms_.begin(), forms_.end(), [&](const auto& p) { return p.get() == &form; });
}

void TScreenOwner::DestroyAll() {
    while (!forms_.empty()) Destroy(*forms_.back());
}

TScreenOwner::~TScreenOwner() { DestroyAll(); }

TScreenOwner& ScreenOwner() {
    static TScreenOwner owner;
    return owner;
}

}  // namespace ksc
