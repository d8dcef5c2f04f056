/*
 * Builds one booking's document and parameters, runs the script Customer_VBU1_Charge on the given
 * connection, and returns the bill id that the script writes into its VBL01 output parameter.
 * money formats signed cents as decimal text. document puts the request key into two places in a
 * fixed XML template, and the basic and gift amounts into two more.
 */
#include "crash/charge_call.h"

#include <cstdio>

#include "db/connection.h"
#include "db/parameters.h"

namespace ks::testing {

namespace {

std::string money(long long cents) {
    const long long a = cents < 0 ? -cents : cents;
    char buf[48];
    // The sign is printed apart from the magnitude, so -1234 cents gives a = 1234 and the text
    // "-12.34", and 5 cents gives "0.05".
    std::snprintf(buf, sizeof buf, "%s%lld.%02lld", cents < 0 ? "-" : "", a / 100, a % 100);
    return buf;
}

std::string document(const Booking& b) {
    return "<Root RequestKey=\"" + b.key + "\"><VBL><Ie RecordID=\"1\" NO=\"\" VBL15=\"01\" VBL14=\"现金\" BCE01=\"5\" "
           "BCE02=\"1004\" BCE03=\"刘洋\" FAF01=\"0\" VBL12=\"" + b.key + "\" VBL13=\"" + money(b.basic) +
           "\" VBL13A=\"" + money(b.gift) + "\" VBL13B=\"0\"/></VBL>"
           "<OperInfo UserId=\"1\" EmpId=\"5\" EmpNo=\"1004\" EmpName=\"刘洋\" FileVer=\"0002.0008.0000.0001\"/></Root>";
}

}  // namespace

long long bookCharge(Connection& c, const Booking& b) {
    Parameters params;
    params.add("Xml").setValue(document(b));
    params.add("VBU01").setValue(b.account);
    params.add("VAA01").setValue(0LL);
    params.add("VBU07").setValue(1LL);
    // State is 0 only for a positive basic amount. A refund with a negative basic amount, or a
    // zero one, sends 2.
    params.add("State").setValue(b.basic > 0 ? 0LL : 2LL);
    params.add("VBL01").setValue(0LL);
    params.add("VBL02").setValue(std::string());
    params.add("PayBills").setValue(std::string());
    c.execute("Exec Customer_VBU1_Charge :Xml , :VBU01 , :VAA01 , :VBU07 ,:State , :VBL01 out , :VBL02 out , :PayBills",
              &params, false);
    // VBL01 is marked out in the command text, so the bill id is read back from the same
    // Parameters object after execute.
    return params.find("VBL01")->value().asInt();
}

}  // namespace ks::testing
