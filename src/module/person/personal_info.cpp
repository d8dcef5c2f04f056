/*
 * Builds the personal information dataset at /Root/PersonInfo. The constructor runs Define, which
 * goes through DefineFields, then appends and posts one empty row, so the setters and getters have
 * a current row. Age, Sex and BirthDay read that row through CurrentField. They answer 0 or a zero
 * date when CurrentField gives no field.
 */
#include "module/person/personal_info.h"

namespace ksc {

TPersonalInfo::TPersonalInfo() : TKSSIDataSet("/Root/PersonInfo") {
    Define();
    Table().append();
    Table().post();
}

void TPersonalInfo::DefineFields() {
    ks::MemTable& t = Table();
    t.addField("Location", ks::FieldType::Integer);
    t.addField("PtName", ks::FieldType::WideString, 64);
    t.addField("Sex", ks::FieldType::Integer);
    t.addField("BirthDay", ks::FieldType::DateTime);
    t.addField("Age", ks::FieldType::Integer);
    t.addField("IDNumber", ks::FieldType::WideString, 20);
    t.addField("Folk", ks::FieldType::WideString, 34);
    t.addField("Address", ks::FieldType::WideString, 128);
    t.addField("PtType", ks::FieldType::WideString, 50);
    t.addField("ownPay", ks::FieldType::Integer);
}

int TPersonalInfo::Age() const {
    const ks::Field* f = CurrentField("Age");
    return f ? static_cast<int>(f->asInt()) : 0;
}

int TPersonalInfo::Sex() const {
    const ks::Field* f = CurrentField("Sex");
    return f ? static_cast<int>(f->asInt()) : 0;
}

// True exactly when CurrentField answers a field, which is the same test BirthDay uses before
// choosing the zero date.
bool TPersonalInfo::HasBirthDay() const { return CurrentField("BirthDay") != nullptr; }

ks::DateTime TPersonalInfo::BirthDay() const {
    const ks::Field* f = CurrentField("BirthDay");
    return f ? f->asDateTime() : ks::DateTime();
}

}  // namespace ksc
