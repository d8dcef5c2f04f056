/*
 * Implements three named database procedures: saving a discount card from an XML document, voiding
 * a card, and upserting one user parameter into KsParameter. Each reads its arguments through the
 * ProcedureCall, works on that call's connection, and throws Error with a message meant for the
 * user when input is refused. The card save checks every attribute it needs before its insert or
 * update, so a refused document writes nothing. registerSettingsProcedures adds all three by name
 * to the process-wide registry.
 */
#include "refdb/settings_procedures.h"

#include <charconv>
#include <optional>
#include <pugixml.hpp>
#include <string>

#include "base/datetime.h"
#include "base/error.h"
#include "base/text_codec.h"
#include "db/connection.h"
#include "db/procedure.h"
#include "refdb/row_attributes.h"

namespace ks::refdb {

namespace {

// A date attribute as "YYYY-MM-DD" (row documents write dates with their time).
Value dateAttr(const pugi::xml_node& node, const char* name) {
    // Only the first ten characters are parsed, so a value written as "YYYY-MM-DD hh:mm:ss" keeps
    // just its date part. An empty or absent attribute yields a null Value rather than an error.
    const std::string text = trim(node.attribute(name).value());
    if (text.empty()) return Value();
    DateTime d;
    if (!DateTime::tryParse(text.substr(0, 10), d)) throw Error(std::string("日期格式错误：") + name + "=" + text);
    return Value(d.toDateText());
}

void vdn1Update(ProcedureCall& call) {
    Connection& c = call.connection();
    pugi::xml_document doc;
    call.xmlArg("Xml", doc, "折扣卡数据不是有效的XML文档。");
    const pugi::xml_node root = doc.child("Root");
    const pugi::xml_node row = root.child("VDN1").child("Ie");
    if (!row) throw Error("没有需要保存的折扣卡。");

    // An absent VAA01 (empty optional) and an id with no VAA1 row both get the same refusal.
    const std::optional<long long> patient = intAttr(row, "VAA01");
    if (!patient || c.scalar("SELECT 1 FROM VAA1 WHERE VAA01 = ?", {Value(*patient)}).isNull())
        throw Error("领用人不存在。");
    const Value memberType = textAttr(row, "SAA04");
    if (memberType.isNull()) throw Error("请选择类型。");
    const Value feeClass = textAttr(row, "ABC02");
    if (feeClass.isNull()) throw Error("费别不能为空。");
    const Value salesman = textAttr(row, "VDN05");
    const Value validUntil = dateAttr(row, "VDN06");

    // A missing, zero or negative VDN01 issues a new card; only a positive key updates an existing
    // row.
    const long long key = intAttr(row, "VDN01").value_or(0);
    if (key <= 0) {
        // The operator comes from the OperInfo node beside VDN1; a missing EmpId is stored as null
        // rather than refused.
        const pugi::xml_node oper = root.child("OperInfo");
        const std::optional<long long> emp = intAttr(oper, "EmpId");
        // A new card gets status 1 and the server's current time in VDN09.
        c.exec("INSERT INTO VDN1 (VAA01, SAA04, ABC02, VDN05, VDN06, VDN09, VDN10, BCE01, BCE03)"
               " VALUES (?, ?, ?, ?, ?, getdate(), 1, ?, ?)",
               {Value(*patient), memberType, feeClass, salesman, validUntil, emp ? Value(*emp) : Value(),
                textAttr(oper, "EmpName")});
        return;
    }
    // The status is read first so that a missing row and a voided card (status 2) are refused with
    // different messages. The update leaves status, issue time and operator as they were.
    const Value status = c.scalar("SELECT VDN10 FROM VDN1 WHERE VDN01 = ?", {Value(key)});
    if (status.isNull()) throw Error("折扣卡不存在，可能已被删除。");
    if (status.asInt() == 2) throw Error("折扣卡已作废，不能修改。");
    c.exec("UPDATE VDN1 SET VAA01 = ?, SAA04 = ?, ABC02 = ?, VDN05 = ?, VDN06 = ? WHERE VDN01 = ?",
           {Value(*patient), memberType, feeClass, salesman, validUntil, Value(key)});
}

void vdn1Delete(ProcedureCall& call) {
    // Voiding keeps the row; an affected count of zero is what marks an unknown key. Voiding an
    // already void card matches one row, so it succeeds again.
    const Value key(call.intArg("VDN01"));
    if (call.connection().exec("UPDATE VDN1 SET VDN10 = 2 WHERE VDN01 = ?", {key}) == 0)
        throw Error("折扣卡不存在，可能已被删除。");
}

void savedOneUserParameters(ProcedureCall& call) {
    const long long product = call.intArg("ProductID");
    const long long program = call.intArg("ProgramID");
    const long long paramNo = call.intArg("ParamNo");
    const long long user = call.intArg("UserID");
    // The user id is not range-checked, and parameter number 0 is accepted while product and
    // program must be positive.
    if (product <= 0 || program <= 0 || paramNo < 0)
        throw Error("参数编号无效(" + std::to_string(product) + "." + std::to_string(program) + "." +
                    std::to_string(paramNo) + ").");
    const std::string name = call.textArg("PName");
    if (name.empty()) throw Error("参数名称不能为空。");
    // Upsert on the four key numbers: saving the same key again overwrites name, value,
    // description, privilege, default and modification time instead of failing.
    call.connection().exec(
        "INSERT INTO KsParameter (SystemNo, ProgramNo, ParamNo, UserId, Name, Value, Description, Privilege,"
        " DefaultValue, ModifiedAt) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, getdate())"
        " ON CONFLICT (SystemNo, ProgramNo, ParamNo, UserId) DO UPDATE SET Name = excluded.Name,"
        " Value = excluded.Value, Description = excluded.Description, Privilege = excluded.Privilege,"
        " DefaultValue = excluded.DefaultValue, ModifiedAt = excluded.ModifiedAt",
        {Value(product), Value(program), Value(paramNo), Value(user), Value(name), Value(call.textArg("PValue")),
         Value(call.textArg("PDescrip")), Value(call.intArg("Privilege")), Value(call.textArg("PDefaultValue"))});
}

}  // namespace

void registerSettingsProcedures() {
    ProcedureRegistry& registry = ProcedureRegistry::instance();
    registry.add("Customer_VDN1_Update", vdn1Update);
    registry.add("Customer_VDN1_Delete", vdn1Delete);
    registry.add("SavedOneUserParameters", savedOneUserParameters);
}

}  // namespace ks::refdb
