/*
 * Implements request keys on the KSRequest table. requestKey reads and checks the key. doneBefore
 * claims the key by inserting its row, or returns the results stored by the call that claimed it
 * earlier. remember writes this call's results onto the claimed row.
 */
#include "refdb/request_keys.h"

#include <pugixml.hpp>

#include "base/error.h"
#include "base/text_codec.h"
#include "db/connection.h"
#include "db/row_set.h"

namespace ks::refdb {

std::string requestKey(const pugi::xml_node& root) {
    const std::string key = trim(root.attribute("RequestKey").value());
    if (utf8Length(key) > 64) throw Error("请求标识不能超过64个字。");
    return key;
}

std::optional<RequestOutcome> doneBefore(Connection& c, const std::string& key, const char* procedure) {
    if (key.empty()) return std::nullopt;
    // One inserted row means this call now holds the key; zero means a row with the key already
    // exists.
    if (c.exec("INSERT INTO KSRequest (RequestKey, ProcName, Created) VALUES (?, ?, ?) ON CONFLICT (RequestKey) DO NOTHING",
               {key, procedure, c.serverTime().toDateTimeText()}) == 1)
        return std::nullopt;
    RowSet r = c.select("SELECT ProcName, VBU01, VAA01, VBL01, VBL02 FROM KSRequest WHERE RequestKey = ?", {key});
    if (r.empty() || r.at(0, "ProcName").asString() != procedure) throw Error("请求标识[" + key + "]已用于其他操作。");
    return RequestOutcome{r.at(0, "VBU01"), r.at(0, "VAA01"), r.at(0, "VBL01"), r.at(0, "VBL02")};
}

void remember(Connection& c, const std::string& key, const RequestOutcome& o) {
    if (key.empty()) return;
    c.exec("UPDATE KSRequest SET VBU01 = ?, VAA01 = ?, VBL01 = ?, VBL02 = ? WHERE RequestKey = ?",
           {o.account, o.patient, o.bill, o.billNumber, key});
}

}  // namespace ks::refdb
