#pragma once
// Form classes: the screens the registry can create, by class name, and the owner
// of the screens it creates (the toolkit application's part: it frees a screen
// that is released or destroyed).
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ks::ui {
class Form;
}

namespace ksc {

using TFormFactory = std::function<std::unique_ptr<ks::ui::Form>()>;

// Makes `className` creatable; a later registration replaces the earlier one.
void RegisterFormClass(std::string className, TFormFactory factory);
void UnregisterFormClass(std::string_view className);
bool FormClassAvailable(std::string_view className);
// A new screen of the class, fully constructed (module screens have run their
// creation step). Throws ks::Error when the class is not part of this build.
std::unique_ptr<ks::ui::Form> CreateFormOfClass(std::string_view className);

// Owner of the screens the registry creates. A screen that is released (closed
// and freed by the toolkit) is destroyed here.
class TScreenOwner {
public:
    ks::ui::Form& Adopt(std::unique_ptr<ks::ui::Form> form);
    // Destroys the form when this owner holds it; answers whether it did.
    bool Destroy(ks::ui::Form& form);
    bool Owns(const ks::ui::Form& form) const;
    // Destroys every screen still held, newest first.
    void DestroyAll();
    ~TScreenOwner();

private:
    std::vector<std::unique_ptr<ks::ui::Form>> forms_;
};

TScreenOwner& ScreenOwner();

}  // namespace ksc
