/*
 * Parameter holds a named value with a data type, a direction and a size, and Parameters keeps
 * them in insertion order and finds them by name without regard to case. An untyped parameter
 * takes its type from the first non-null value it is given. A value returned by the server is
 * converted back to the parameter's type where the conversion succeeds.
 */
#include "db/parameters.h"

#include "base/error.h"
#include "db/sql_text.h"

namespace ks {

void Parameter::setValue(Value v) {
    // Only an untyped parameter is typed here, so a typed one keeps its type even when the value's
    // kind differs. A null leaves the type Unknown, and a later non-null value still sets it.
    if (dataType_ == FieldType::Unknown) {
        switch (v.kind()) {
            case Value::Kind::Null: break;
            case Value::Kind::Bool: dataType_ = FieldType::Boolean; break;
            case Value::Kind::Int: dataType_ = FieldType::Integer; break;
            case Value::Kind::Double: dataType_ = FieldType::Float; break;
            case Value::Kind::Currency: dataType_ = FieldType::Currency; break;
            case Value::Kind::DateTime: dataType_ = FieldType::DateTime; break;
            case Value::Kind::Text: dataType_ = FieldType::String; break;
            case Value::Kind::Bytes: dataType_ = FieldType::Blob; break;
        }
    }
    value_ = std::move(v);
}

void Parameter::assignReturned(Value v) {
    // A null is stored as null without conversion. If the conversion throws ks::Error, the raw
    // value is kept and the call does not fail.
    if (dataType_ != FieldType::Unknown && !v.isNull()) {
        try {
            value_ = v.convertTo(dataType_);
            return;
        } catch (const Error&) {
            // keep the server's value as it came
        }
    }
    value_ = std::move(v);
}

// Scans in insertion order and returns the first parameter whose name matches.
Parameter* Parameters::find(std::string_view name) {
    for (auto& p : items_)
        if (sql::sameName(p.name(), name)) return &p;
    return nullptr;
}

const Parameter* Parameters::find(std::string_view name) const {
    for (const auto& p : items_)
        if (sql::sameName(p.name(), name)) return &p;
    return nullptr;
}

Parameter& Parameters::byName(std::string_view name) {
    if (Parameter* p = find(name)) return *p;
    throw Error("参数 '" + std::string(name) + "' 不存在。");
}

const Parameter& Parameters::byName(std::string_view name) const {
    if (const Parameter* p = find(name)) return *p;
    throw Error("参数 '" + std::string(name) + "' 不存在。");
}

Parameter& Parameters::add(std::string name, FieldType type, ParamDirection direction) {
    // A name already present, in any case, returns the existing parameter unchanged and ignores
    // the given type and direction. A reference returned here stays valid only until a later add
    // grows the vector.
    if (Parameter* p = find(name)) return *p;
    items_.emplace_back(std::move(name), type, direction);
    return items_.back();
}

}  // namespace ks
