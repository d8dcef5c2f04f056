#pragma once
// Print templates: the template list of a combo box (FillPrintTemplates) and
// TPrintPackage, which collects the values of one print and hands them with a
// template to the host's printing.
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/picker.h"

namespace ks::ui {
class Component;
}

namespace ksc {

// Clears the combo's items and lists the print templates of Kind (script 1485,
// the kind quoted as an SQL literal): description = column Name, value = column
// id. Answers through defaultId the id of the last template whose xDefault is 1,
// else 0. A combo that is not a drop-down list row gets no items and defaultId 0.
void FillPrintTemplates(ks::ui::Component& combo, std::string_view kind, int& defaultId);

class TPrintPackage {
public:
    // The values of the next print, by name.
    std::vector<std::string>& Names() { return names_; }
    std::vector<std::string>& Values() { return values_; }
    void SetValue(std::string_view name, std::string_view value);
    void Clear();

    // Prints template templateId with the collected values through the host's
    // printing ("IKSPrint", had on first use). Answers whether it printed.
    bool Print(int templateId);

    ks::IKSPrint* HostPrint() const { return print_.get(); }

private:
    std::vector<std::string> names_;
    std::vector<std::string> values_;
    ks::ComPtr<ks::IKSPrint> print_;
};

// The module's single print package (created with the data picker).
TPrintPackage& PrintPackage();
bool PrintPackageExists();

}  // namespace ksc
