/*
 * Reads a form the way a drive script needs it: it finds components by name or by the caption a
 * person sees, lists the names that exist when a lookup fails, and renders values, grids and whole
 * forms as text. Lookups walk the form's component list, filter it by the kind groups of ofKind,
 * and compare against captionOf, which strips accelerator marks from clickable captions.
 * valueText, cellText and withoutAccelerator also feed showLines, so a value prints the same
 * whether it is read alone or as part of a form listing.
 */
#include "drive/form_reader.h"

#include <algorithm>
#include <set>

#include "base/error.h"
#include "ui/action.h"
#include "ui/bars.h"
#include "ui/controls.h"
#include "ui/data_grid.h"
#include "ui/form.h"
#include "ui/pages.h"
#include "ui/property_grid.h"

namespace ks::drive {

namespace {

template <class T>
const T* as(const ui::Component& c) {
    return dynamic_cast<const T*>(&c);
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

std::vector<ui::Component*> allComponents(const ui::Form& form) { return form.componentsOf<ui::Component>(); }

// The kind groups used by lookups and refusal lists; a check box counts as both click and value.
// Any other kind word matches nothing, so namesOn gives "(none)" for it.
bool ofKind(const ui::Component& c, std::string_view kind) {
    if (kind == "any") return true;
    if (kind == "click")
        return as<ui::Button>(c) || as<ui::BarItem>(c) || as<ui::Action>(c) || as<ui::CheckBox>(c) || as<ui::Page>(c);
    if (kind == "value")
        return as<ui::EditorRow>(c) || as<ui::Edit>(c) || as<ui::ComboBox>(c) || as<ui::CheckBox>(c) ||
               as<ui::Label>(c);
    if (kind == "grid") return as<ui::DataGrid>(c) || as<ui::PropertyGrid>(c);
    return false;
}

}  // namespace

std::string withoutAccelerator(std::string_view caption) {
    std::string out(caption);
    // "是(&Y)": the accelerator in brackets at the end goes with its brackets.
    const std::size_t open = out.rfind("(&");
    if (open != std::string::npos && out.size() >= open + 4 && out.back() == ')') out.erase(open);
    std::string plain;
    // A lone '&' is dropped and the character after it is kept, so "&OK" gives "OK"; "&&" yields
    // one literal '&'; a '&' at the very end stays.
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '&' && i + 1 < out.size() && out[i + 1] != '&') continue;
        if (out[i] == '&' && i + 1 < out.size()) ++i;
        plain += out[i];
    }
    return plain;
}

// Clickable components lose their accelerator marks, while rows, columns, labels and forms are
// given as stored; any other class has no caption and gives "".
std::string captionOf(const ui::Component& c) {
    if (auto* b = as<ui::Button>(c)) return withoutAccelerator(b->caption());
    if (auto* b = as<ui::BarItem>(c)) return withoutAccelerator(b->caption());
    if (auto* a = as<ui::Action>(c)) return withoutAccelerator(a->caption());
    if (auto* k = as<ui::CheckBox>(c)) return withoutAccelerator(k->caption());
    if (auto* p = as<ui::Page>(c)) return withoutAccelerator(p->caption());
    if (auto* r = as<ui::GridRow>(c)) return r->caption();
    if (auto* col = as<ui::GridColumn>(c)) return col->caption();
    if (auto* l = as<ui::Label>(c)) return l->caption();
    if (auto* f = as<ui::Form>(c)) return f->caption();
    return {};
}

ui::Component* findByNameOrCaption(const ui::Form& form, std::string_view name) {
    // A name match beats any caption match, and an empty name never matches a caption, so unnamed
    // components with empty captions are not found.
    if (ui::Component* c = form.findComponent(name)) return c;
    if (name.empty()) return nullptr;
    // What a person clicks comes before what only shows a caption.
    const auto components = allComponents(form);
    // Three passes over the same list: a clickable component with the caption beats a value
    // control, which beats any other component such as a grid row, column or form; within a pass,
    // the form's component order decides.
    for (std::string_view kind : {"click", "value", "any"})
        for (ui::Component* c : components)
            if (ofKind(*c, kind) && captionOf(*c) == name) return c;
    return nullptr;
}

std::string namesOn(const ui::Form& form, std::string_view kind) {
    // A set sorts the names and drops duplicates, and unnamed components are left out; "(none)"
    // keeps a refusal message from ending blank.
    std::set<std::string> names;
    for (ui::Component* c : allComponents(form))
        if (!c->name().empty() && ofKind(*c, kind)) names.insert(c->name());
    if (names.empty()) return "(none)";
    return join(std::vector<std::string>(names.begin(), names.end()), ", ");
}

ui::GridColumn* findColumn(const ui::DataGrid& grid, std::string_view name) {
    auto lowerEq = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
               });
    };
    // Each pass scans every column before the next pass starts, so one column's name beats another
    // column's field name, which beats a caption. Names and field names are compared byte by byte
    // with std::tolower; captions must match exactly.
    for (ui::GridColumn* c : grid.columns())
        if (lowerEq(c->name(), name)) return c;
    for (ui::GridColumn* c : grid.columns())
        if (lowerEq(c->fieldName(), name)) return c;
    for (ui::GridColumn* c : grid.columns())
        if (c->caption() == name) return c;
    return nullptr;
}

std::string columnNames(const ui::DataGrid& grid) {
    std::vector<std::string> names;
    // Given in column order, unsorted and with hidden columns included; a column without a name is
    // listed by its field name.
    for (ui::GridColumn* c : grid.columns()) names.push_back(c->name().empty() ? c->fieldName() : c->name());
    return names.empty() ? "(none)" : join(names, ", ");
}

namespace {
// A cell as a person reads it: check boxes as "on" or "off".
std::string cellText(const ui::DataGrid& grid, int record, const ui::GridColumn& column) {
    if (column.editor().kind == ui::EditorKind::CheckBox) return grid.isChecked(record, column) ? "on" : "off";
    return grid.displayText(record, column);
}
}  // namespace

std::string recordText(const ui::DataGrid& grid, int record) {
    std::vector<std::string> cells;
    // Only visible columns, in visible order, so the line lines up with the header from showLines.
    for (ui::GridColumn* c : grid.visibleColumns()) cells.push_back(cellText(grid, record, *c));
    return join(cells, "\t");
}

std::string valueText(const ui::Component& c) {
    if (auto* r = as<ui::EditorRow>(c)) {
        if (r->kind() == ui::EditorKind::CheckBox) return r->isChecked() ? "on" : "off";
        return r->displayText();
    }
    if (auto* col = as<ui::GridColumn>(c)) {
        const ui::DataGrid* grid = col->grid();
        // A column's value is its cell in the grid's focused record; a column with no grid, or a
        // grid whose focused record is -1, throws.
        const int record = grid ? grid->focusedRecord() : -1;
        if (record < 0) throw Error("the grid " + (grid ? grid->name() : std::string()) + " has no focused row");
        return cellText(*grid, record, *col);
    }
    if (auto* e = as<ui::Edit>(c)) return e->displayText();
    if (auto* k = as<ui::CheckBox>(c)) return k->checked() ? "on" : "off";
    if (auto* b = as<ui::ComboBox>(c)) return b->text();
    if (auto* l = as<ui::Label>(c)) return l->caption();
    if (auto* b = as<ui::Button>(c)) return withoutAccelerator(b->caption());
    if (auto* f = as<ui::Form>(c)) return f->caption();
    throw Error(c.name() + " (" + c.className() + ") shows no value");
}

bool isShown(const ui::Component& c) {
    if (auto* r = as<ui::GridRow>(c)) return r->shown();
    if (auto* col = as<ui::GridColumn>(c)) {
        const ui::DataGrid* grid = col->grid();
        if (!grid) return false;
        const auto shown = grid->visibleColumns();
        return std::find(shown.begin(), shown.end(), col) != shown.end();
    }
    // Buttons are matched ahead of the plain control test, so a button also needs
    // effectiveVisible.
    if (auto* b = as<ui::Button>(c)) return b->effectiveVisible() && b->showing();
    if (auto* ctl = as<ui::Control>(c)) return ctl->showing();
    if (auto* a = as<ui::Action>(c)) return a->visible();
    if (auto* i = as<ui::BarItem>(c)) return i->visible();
    throw Error(c.name() + " (" + c.className() + ") never shows");
}

std::vector<std::string> showLines(const ui::Component& c) {
    std::vector<std::string> out;
    if (auto* grid = as<ui::DataGrid>(c)) {
        std::vector<std::string> header;
        for (ui::GridColumn* col : grid->visibleColumns()) header.push_back(col->caption());
        out.push_back(join(header, "\t"));
        // Grouped grids show their group lines as a person sees them.
        for (const ui::ViewRow& row : grid->viewRows()) {
            if (row.kind == ui::ViewRow::Kind::Record)
                out.push_back(recordText(*grid, row.record));
            else if (row.kind == ui::ViewRow::Kind::Group && row.group)
                out.push_back("[" + grid->groupLineText(*row.group) + "]");
        }
        return out;
    }
    if (auto* grid = as<ui::PropertyGrid>(c)) {
        for (ui::EditorRow* row : grid->shownEditorRows()) out.push_back(row->caption() + "\t" + valueText(*row));
        return out;
    }
    auto* form = as<ui::Form>(c);
    // Any other non-form component gives one line "class<TAB>name<TAB>value"; valueText throws for
    // a component without a value.
    if (!form) return {c.className() + "\t" + c.name() + "\t" + valueText(c)};
    // Only showing controls get a line, each starting with a kind word and the name, e.g.
    // "button<TAB>btnOk<TAB>OK<TAB>disabled". Hidden buttons, labels with empty captions and
    // unlisted classes are skipped, and a property grid adds one "row" line per shown editor row.
    for (ui::Component* x : form->componentsOf<ui::Component>()) {
        auto* ctl = dynamic_cast<ui::Control*>(x);
        if (!ctl || !ctl->showing()) continue;
        const std::string& name = x->name();
        if (auto* b = as<ui::Button>(*x)) {
            if (!b->effectiveVisible()) continue;
            out.push_back("button\t" + name + "\t" + captionOf(*b) + (b->effectiveEnabled() ? "" : "\tdisabled"));
        } else if (auto* k = as<ui::CheckBox>(*x)) {
            out.push_back("check\t" + name + "\t" + captionOf(*k) + "\t" + (k->checked() ? "on" : "off"));
        } else if (auto* e = as<ui::Edit>(*x)) {
            out.push_back("edit\t" + name + "\t" + e->displayText());
        } else if (auto* b = as<ui::ComboBox>(*x)) {
            out.push_back("combo\t" + name + "\t" + b->text());
        } else if (auto* l = as<ui::Label>(*x)) {
            if (!l->caption().empty()) out.push_back("label\t" + name + "\t" + l->caption());
        } else if (auto* g = as<ui::DataGrid>(*x)) {
            out.push_back("grid\t" + name + "\t" + std::to_string(g->recordCount()) + " rows");
        } else if (auto* g = as<ui::PropertyGrid>(*x)) {
            for (ui::EditorRow* row : g->shownEditorRows())
                out.push_back("row\t" + row->name() + "\t" + row->caption() + "\t" + valueText(*row));
        } else if (auto* t = as<ui::ToolBar>(*x)) {
            std::vector<std::string> captions;
            for (const std::string& s : t->visibleCaptions()) captions.push_back(withoutAccelerator(s));
            out.push_back("bar\t" + name + "\t" + join(captions, " "));
        } else if (auto* p = as<ui::Page>(*x)) {
            out.push_back("page\t" + name + "\t" + captionOf(*p) + (p->isActive() ? "\tactive" : ""));
        }
    }
    return out;
}

}  // namespace ks::drive
