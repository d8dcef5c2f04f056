#pragma once
// Command parameters: named, typed values with a direction, as a query collects
// them from the ":Name" tokens of its text.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/value.h"

namespace ks {

enum class ParamDirection { Input, Output, InputOutput, ReturnValue };

class Parameter {
public:
    Parameter() = default;
    explicit Parameter(std::string name, FieldType type = FieldType::Unknown,
                       ParamDirection direction = ParamDirection::Input)
        : name_(std::move(name)), dataType_(type), direction_(direction) {}

    const std::string& name() const { return name_; }
    FieldType dataType() const { return dataType_; }
    void setDataType(FieldType t) { dataType_ = t; }
    ParamDirection direction() const { return direction_; }
    void setDirection(ParamDirection d) { direction_ = d; }
    bool isOutput() const { return direction_ != ParamDirection::Input; }
    int size() const { return size_; }
    void setSize(int size) { size_ = size; }

    const Value& value() const { return value_; }
    bool isNull() const { return value_.isNull(); }
    // Sets the value; an untyped parameter takes the type of the value.
    void setValue(Value v);
    void clear() { value_ = Value(); }

    // Typed setters fix the data type as well as the value.
    void setAsString(std::string v) { set(FieldType::String, Value(std::move(v))); }
    void setAsWideString(std::string v) { set(FieldType::WideString, Value(std::move(v))); }
    void setAsMemo(std::string v) { set(FieldType::Memo, Value(std::move(v))); }
    void setAsInteger(std::int64_t v) { set(FieldType::Integer, Value(static_cast<long long>(v))); }
    void setAsLargeInt(std::int64_t v) { set(FieldType::LargeInt, Value(static_cast<long long>(v))); }
    void setAsFloat(double v) { set(FieldType::Float, Value(v)); }
    void setAsCurrency(Currency v) { set(FieldType::Currency, Value(v)); }
    void setAsDateTime(DateTime v) { set(FieldType::DateTime, Value(v)); }
    void setAsBoolean(bool v) { set(FieldType::Boolean, Value(v)); }
    void setAsBlob(Bytes v) { set(FieldType::Blob, Value(std::move(v))); }

    // Readers convert the value (a null reads as 0, false or empty).
    std::string asString() const { return value_.asString(); }
    std::int64_t asInteger() const { return value_.asInt(); }
    double asFloat() const { return value_.asDouble(); }
    Currency asCurrency() const { return value_.asCurrency(); }
    DateTime asDateTime() const { return value_.asDateTime(); }
    bool asBoolean() const { return value_.asBool(); }

    // Stores a value returned by the server, converted to the parameter's type
    // when it has one and the conversion succeeds.
    void assignReturned(Value v);

private:
    void set(FieldType t, Value v) { dataType_ = t; value_ = std::move(v); }

    std::string name_;
    FieldType dataType_ = FieldType::Unknown;
    ParamDirection direction_ = ParamDirection::Input;
    int size_ = 0;
    Value value_;
};

class Parameters {
public:
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    Parameter& operator[](std::size_t i) { return items_.at(i); }
    const Parameter& operator[](std::size_t i) const { return items_.at(i); }
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    // Names compare without regard to case.
    Parameter* find(std::string_view name);
    const Parameter* find(std::string_view name) const;
    // Throws ks::Error "参数 'Name' 不存在。" naming the missing parameter.
    Parameter& byName(std::string_view name);
    const Parameter& byName(std::string_view name) const;

    // Adds a parameter (or returns the existing one of that name).
    Parameter& add(std::string name, FieldType type = FieldType::Unknown,
                   ParamDirection direction = ParamDirection::Input);
    void clear() { items_.clear(); }

private:
    std::vector<Parameter> items_;
};

}  // namespace ks
