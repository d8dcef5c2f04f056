/*
 * Registers four card procedures that read an XML document and write the card table VCB1 over the
 * call's connection. A stock-in either numbers a range or takes a listed set of cards, and may
 * open and pre-charge one account per card. Customer_VCB1_Build records whether one card was
 * written, batch creation adds listed cards outside any stock-in, and deletion removes cards that
 * were never issued. Shared helpers check every attribute text, refuse IDs or numbers that repeat
 * or already exist, and insert cards in batches. Each refusal throws an Error whose text the
 * operator reads.
 */
#include "refdb/card_procedures.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/currency.h"
#include "base/datetime.h"
#include "base/error.h"
#include "base/text_codec.h"
#include "db/bulk_insert.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/procedure.h"
#include "refdb/card_digest.h"
#include "refdb/ledger.h"
#include "refdb/row_attributes.h"

namespace ks::refdb {

namespace {

constexpr std::size_t kCardIdMax = 160;     // VCB02
constexpr std::size_t kCardNumberMax = 20;  // VCB04
// Applies to the count of a numbered range and to the row count of a listed stock-in alike.
constexpr long long kStockInMax = 100000;   // cards in one stock-in
// Stored in VCB22 when Customer_VCB1_Build is told a card's write failed.
constexpr const char* kWriteFailed = "制卡失败";

// ---- texts of the document ----------------------------------------------

std::size_t charCount(const std::string& s) {
    // Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): a three-byte character
    // plus "A" is 4 bytes but 2 characters, so the widths below are in characters, not bytes.
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; }));
}

// Only C0 controls and DEL; every byte of a multi-byte UTF-8 character is 0x80 or above, so
// non-ASCII text passes.
bool hasControl(const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](char ch) {
        const auto u = static_cast<unsigned char>(ch);
        return u < 0x20 || u == 0x7F;
    });
}

// Every attribute is trimmed, so surrounding blanks never count toward widths or emptiness;
// pugixml reads a missing attribute as empty.
std::string attr(const pugi::xml_node& row, const char* name) { return trim(row.attribute(name).value()); }

// A card ID or number as stored: no control characters, within its width.
std::string cardText(const std::string& text, const char* caption, std::size_t max) {
    // An empty text passes here; callers that need a value check emptiness themselves.
    if (hasControl(text)) throw Error(std::string(caption) + "[" + text + "]含有控制字符。");
    if (charCount(text) > max)
        throw Error(std::string(caption) + "[" + text + "]不能超过" + std::to_string(max) + "位。");
    return text;
}

// A prefix printed or stored in front of a number.
std::string prefixText(const std::string& text, const char* caption) {
    // Stricter than hasControl: the space and both quote marks are refused as well; an empty
    // prefix passes.
    const bool bad = std::any_of(text.begin(), text.end(), [](char ch) {
        const auto u = static_cast<unsigned char>(ch);
        return u <= 0x20 || u == 0x7F || ch == '\'' || ch == '"';
    });
    if (bad) throw Error(std::string(caption) + "[" + text + "]不能含有空格、引号或控制字符。");
    return text;
}

// A whole number of at most 18 digits, nothing else.
std::optional<long long> digitsOnly(const std::string& text) {
    // Eighteen digits always fit a long long, so std::stoll cannot throw here; leading zeros are
    // allowed ("007" gives 7), while a sign, a blank inside or any other character gives no value.
    if (text.empty() || text.size() > 18) return std::nullopt;
    if (!std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) return std::nullopt;
    return std::stoll(text);
}

long long numberAttr(const pugi::xml_node& row, const char* name, const char* caption) {
    const std::string text = attr(row, name);
    // Blank and non-digit texts are refused with separate messages.
    if (text.empty()) throw Error(std::string(caption) + "不能为空。");
    const auto v = digitsOnly(text);
    if (!v) throw Error(std::string(caption) + "[" + text + "]必须是不带符号的整数。");
    return *v;
}

// An optional length; 0 when blank.
int lengthAttr(const pugi::xml_node& row, const char* name, const char* caption) {
    const std::string text = attr(row, name);
    if (text.empty()) return 0;
    const auto v = digitsOnly(text);
    // Values above 160 are refused; 0 is accepted and means the same as blank.
    if (!v || *v > 160) throw Error(std::string(caption) + "[" + text + "]无效。");
    return static_cast<int>(*v);
}

// A money text: digits with at most four decimals, not negative; blank is 0.
Currency moneyAttr(const pugi::xml_node& row, const char* name, const char* caption) {
    const std::string text = attr(row, name);
    if (text.empty()) return Currency();
    // The shape is scanned by hand before Currency::tryParse: one or more digits, then optionally
    // a dot with one to four digits, and nothing after. "12.5" and "0.0001" pass; ".5", "12.",
    // "-1", "1e3" and "1.23456" throw.
    std::size_t i = 0, whole = 0, decimals = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++whole;
    bool ok = whole > 0;
    if (ok && i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++decimals;
        ok = decimals > 0 && decimals <= 4;
    }
    Currency value;
    if (!ok || i != text.size() || !Currency::tryParse(text, value) || !value.storable())
        throw Error(std::string(caption) + "[" + text + "]不是有效的金额（不能为负数，最多四位小数）。");
    return value;
}

// Only the first ten characters are parsed, so a time part after the date is ignored; the value
// stored is the date text of the parsed DateTime.
Value dateAttr(const pugi::xml_node& row, const char* name, const char* missing) {
    const std::string text = attr(row, name);
    DateTime d;
    if (text.empty()) throw Error(missing);
    if (!DateTime::tryParse(text.substr(0, 10), d)) throw Error(std::string("日期格式错误：") + name + "=" + text);
    return Value(d.toDateText());
}

Value optInt(const pugi::xml_node& row, const char* name) {
    // A missing integer becomes SQL NULL rather than 0.
    const auto v = intAttr(row, name);
    return v ? Value(*v) : Value();
}

// Blank texts are stored as NULL, not as empty strings.
Value optText(const std::string& s) { return s.empty() ? Value() : Value(s); }

// The number zero-padded to `width` digits; no padding for width 0. Refuses a
// number wider than the width.
std::string padded(long long n, int width, const char* what) {
    // padded(42, 5) gives "00042", padded(42, 0) gives "42", and padded(123456, 5) throws.
    std::string digits = std::to_string(n);
    if (width <= 0) return digits;
    if (static_cast<int>(digits.size()) > width)
        throw Error(std::string(what) + "长度不足以容纳号码" + digits + "。");
    return std::string(static_cast<std::size_t>(width) - digits.size(), '0') + digits;
}

struct Operator {
    Value id, name;
};

// The id and the name fall back separately: a value on the row wins, else EmpId or EmpName of
// OperInfo is used.
Operator operatorOf(const pugi::xml_node& root, const pugi::xml_node& row, const char* idName, const char* nameName) {
    const pugi::xml_node oper = root.child("OperInfo");
    Operator o{optInt(row, idName), textAttr(row, nameName)};
    if (o.id.isNull()) o.id = optInt(oper, "EmpId");
    if (o.name.isNull()) o.name = textAttr(oper, "EmpName");
    return o;
}

// One card waiting to be inserted; id and number have already passed their checks, and every Value
// left NULL is written as NULL, except a NULL digest, which insertCards replaces with the MD5 of
// id.
struct NewCard {
    std::string id;      // VCB02
    std::string number;  // VCB04
    Value seq;           // CardSeq
    Value digest;        // VCB03 as sent (else computed)
    Value password;      // VCB05
    Value validUntil;    // VCB17
    Value issuerId, issuerName;  // BCE01, BCE03
};

// Whether the database orders texts byte by byte, as std::string does (a
// server whose database sorts by a language's rules does not).
bool textOrderIsBytewise(Connection& c) {
    // Only PostgreSQL is queried; any other engine is taken as ordering bytewise. On PostgreSQL
    // only the C or POSIX collation counts, because the min/max range read below compares with
    // std::string's order.
    if (c.engine() != Engine::PostgreSQL) return true;
    const Value order = c.scalar("SELECT datcollate FROM pg_database WHERE datname = current_database()");
    return !order.isNull() && (order.asString() == "C" || order.asString() == "POSIX");
}

// Refuses the first card whose ID or number is repeated in the list or is
// already held by a card of the database. Looks the cards up in chunks.
void refuseClashes(Connection& c, const std::vector<NewCard>& cards) {
    // The first pass checks for repeats inside the list, before any query, and throws at the first
    // repeat in list order.
    std::unordered_map<std::string, std::size_t> ids, numbers;
    ids.reserve(cards.size());
    numbers.reserve(cards.size());
    for (std::size_t i = 0; i < cards.size(); ++i) {
        if (!ids.emplace(cards[i].id, i).second) throw Error("卡ID[" + cards[i].id + "]重复。");
        if (!numbers.emplace(cards[i].number, i).second) throw Error("卡号[" + cards[i].number + "]重复。");
    }
    std::optional<std::size_t> first;
    std::string message;
    // Only the clash with the lowest list position is kept, so whichever query finds it first, the
    // message names the earliest card in the document's order.
    const auto note = [&](std::size_t at, std::string text) {
        if (!first || at < *first) first = at, message = std::move(text);
    };
    // byId picks the column compared: rows read by VCB02 are matched only against the list's IDs,
    // and rows read by VCB04 only against its numbers.
    const auto noteFound = [&](const RowSet& found, bool byId) {
        for (std::size_t r = 0; r < found.size(); ++r) {
            const std::string id = found.at(r, "VCB02").asString();
            const std::string number = found.at(r, "VCB04").isNull() ? "" : found.at(r, "VCB04").asString();
            const std::string where = "（入库单" + found.at(r, "FAH01").asString() + "）";
            if (auto it = ids.find(id); byId && it != ids.end())
                note(it->second, "卡ID[" + id + "]已经存在" + where + "。");
            if (auto it = numbers.find(number); !byId && it != numbers.end())
                note(it->second, "卡号[" + number + "]已经存在" + where + "。");
        }
    };
    // A numbered range lies between its lowest and highest text: one index
    // range read per column finds every card of the stock there. Only when
    // the stock holds many other cards between them are the cards looked up
    // one by one.
    const std::size_t rangeLimit = 2 * cards.size() + 16;
    const bool bytewise = textOrderIsBytewise(c);
    const auto inRange = [&](bool byId) {
        if (!bytewise) return false;
        // Cards "A0001" to "A1000" bound the range by std::string's <, which matches the database
        // only when the order is bytewise, hence the early false.
        const auto [lo, hi] = std::minmax_element(cards.begin(), cards.end(), [&](const NewCard& a, const NewCard& b) {
            return byId ? a.id < b.id : a.number < b.number;
        });
        const char* column = byId ? "VCB02" : "VCB04";
        const RowSet found = c.select(std::string("SELECT VCB02, VCB04, FAH01 FROM VCB1 WHERE ") + column +
                                          " >= ? AND " + column + " <= ? LIMIT ?",
                                      {Value(byId ? lo->id : lo->number), Value(byId ? hi->id : hi->number),
                                       Value(static_cast<long long>(rangeLimit))});
        if (found.size() >= rangeLimit) return false;
        noteFound(found, byId);
        return true;
    };
    // One indexed look-up per column and chunk (an OR of the two would not
    // use both indexes as well).
    constexpr std::size_t kChunk = 900;
    // IDs are checked first, then numbers; each column either passes the single range read or
    // falls back to the chunked IN look-ups.
    for (const bool byId : {true, false}) {
        if (inRange(byId)) continue;
        // 100000 cards take 112 chunks of at most 900 per column.
        for (std::size_t from = 0; from < cards.size(); from += kChunk) {
            const std::size_t to = std::min(cards.size(), from + kChunk);
            std::string marks;
            std::vector<Value> args;
            args.reserve(to - from);
            for (std::size_t i = from; i < to; ++i) {
                marks += i == from ? "?" : ", ?";
                args.emplace_back(byId ? cards[i].id : cards[i].number);
            }
            const RowSet found = c.select(std::string("SELECT VCB02, VCB04, FAH01 FROM VCB1 WHERE ") +
                                              (byId ? "VCB02" : "VCB04") + " IN (" + marks + ")",
                                          args);
            noteFound(found, byId);
        }
    }
    // The refusal waits until both columns and every chunk have been read, so the earliest clash
    // wins.
    if (first) throw Error("与已有的卡重叠，没有入库：" + message);
}

// The cards, all created at `now`, written in batches (a few round trips to a
// server for any count of cards).
void insertCards(Connection& c, std::int64_t stockIn, int status, const std::vector<NewCard>& cards,
                 const std::vector<std::int64_t>& accounts, const Operator& creator, const Value& now) {
    // The value order in add below must follow this column list.
    BulkInsert insert(c, "VCB1",
                      {"VBU01", "FAH01", "VCB02", "VCB03", "VCB04", "VCB05", "VCB12", "VCB15", "VCB17", "BCE01",
                       "BCE03", "BCE01A", "BCE03A", "CardSeq"});
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const NewCard& k = cards[i];
        // accounts is either empty, leaving VBU01 NULL, or parallel to cards, with accounts[i]
        // belonging to cards[i].
        insert.add({accounts.empty() ? Value() : Value(accounts[i]), Value(stockIn), Value(k.id),
                    k.digest.isNull() ? Value(md5Hex(k.id)) : k.digest, Value(k.number), k.password, Value(status),
                    now, k.validUntil, k.issuerId, k.issuerName, creator.id, creator.name, k.seq});
    }
    insert.flush();
}

// ---- 6452: stock-in --------------------------------------------------------

struct PackageItem {
    long long item = 0, quantity = 0;
    Currency price;
};

// Stock-in: State 0 numbers a range FAH08..FAH09, while 1 and 2 take the listed VCB1 rows, and
// State 2 gives its cards status 1 instead of 0. Attributes, package items and clashes are all
// checked before the first insert. The procedure then writes the FAH1 record, one account per card
// for types 2 and 3, the cards, the pre-charge bills through postBills, and the package items.
void fah1Create(ProcedureCall& call) {
    Connection& c = call.connection();
    pugi::xml_document doc;
    call.xmlArg("XML", doc, "入库数据不是有效的XML文档。");
    const long long state = call.intArg("State");
    if (state < 0 || state > 2) throw Error("入库方式[" + std::to_string(state) + "]无效。");
    const pugi::xml_node root = doc.child("Root");
    const pugi::xml_node row = root.child("FAH1").child("Ie");
    if (!row) throw Error("没有需要入库的数据。");

    const std::string typeText = attr(row, "VBU07");
    const auto type = digitsOnly(typeText);
    if (!type || *type < 1 || *type > 4) throw Error("请选择建卡类型.");
    const Value validUntil = dateAttr(row, "VCB17", "请选择有效期.");
    const std::string prefix = prefixText(attr(row, "FAH07"), "卡号前缀");
    const int numberLength = lengthAttr(row, "FAH22", "卡号长度");
    const std::string idPrefix = prefixText(attr(row, "ID_CHAR"), "卡ID前缀");
    const int idLength = lengthAttr(row, "ID_LEN", "卡ID长度");
    // With ID_Format "1" each card's ID is the same text as its number.
    const bool idIsNumber = attr(row, "ID_Format") == "1";
    const Currency basic = moneyAttr(row, "FAH13", "充值金额");
    const Currency gift = moneyAttr(row, "VBU15", "赠送金额");
    const std::string password = attr(row, "VCB05");
    if (password.size() > 128) throw Error("默认密码太长。");
    const Operator creator = operatorOf(root, row, "BCE01A", "BCE03A");
    const bool withAccount = *type == 2 || *type == 3;
    // Only types 2 and 3 get accounts, so only they may carry a basic or gift pre-charge.
    if (!withAccount && (!basic.isZero() || !gift.isZero())) throw Error("只有储值卡和消费卡可以预充值。");

    // The cards.
    std::vector<NewCard> cards;
    std::string first, last;
    // Fills the fields every card shares: the default password (NULL when blank) and the expiry.
    const auto base = [&](NewCard k) {
        k.password = optText(password);
        k.validUntil = validUntil;
        return k;
    };
    if (state == 0) {
        const long long from = numberAttr(row, "FAH08", "起始段");
        const long long to = numberAttr(row, "FAH09", "终止段");
        if (from > to) throw Error("起始号码不能大于终止号码。");
        const long long count = to - from + 1;
        if (count > kStockInMax) throw Error("每次入库不能超过" + std::to_string(kStockInMax) + "张卡。");
        if (const std::string q = attr(row, "FAH12"); !q.empty() && digitsOnly(q) != count)
            throw Error("数量[" + q + "]与起始段、终止段不符。");
        // The digit width is the total length minus the prefix's characters: FAH22 8 with prefix
        // "VIP" leaves 5 digits, so 42 becomes "VIP00042". A length of 0 leaves numbers unpadded.
        const int width = numberLength > 0 ? numberLength - static_cast<int>(charCount(prefix)) : 0;
        const int idWidth = idLength > 0 ? idLength - static_cast<int>(charCount(idPrefix)) : 0;
        if (numberLength > 0 && width <= 0) throw Error("卡号长度必须大于前缀长度。");
        if (idLength > 0 && idWidth <= 0) throw Error("卡ID长度必须大于前缀长度。");
        // The widest number decides for all: refused before anything is built.
        (void)padded(to, width, "卡号");
        if (charCount(prefix + padded(to, width, "卡号")) > kCardNumberMax)
            throw Error("卡号不能超过" + std::to_string(kCardNumberMax) + "位。");
        // An ID is the number when ID_Format is 1; otherwise it is prefixed and padded when an ID
        // prefix or length is set, and otherwise it is the plain sequence number ("7" for card 7).
        const bool idRule = !idIsNumber && (!idPrefix.empty() || idLength > 0);
        if (idRule) (void)padded(to, idWidth, "卡ID");
        cards.reserve(static_cast<std::size_t>(count));
        for (long long n = from; n <= to; ++n) {
            NewCard k = base({});
            k.number = prefix + padded(n, width, "卡号");
            k.id = idIsNumber ? k.number : idRule ? idPrefix + padded(n, idWidth, "卡ID") : std::to_string(n);
            k.seq = Value(n);
            cards.push_back(std::move(k));
        }
        // The range's own texts (trimmed, "0001" stays "0001") are recorded, not the parsed
        // numbers.
        first = attr(row, "FAH08");
        last = attr(row, "FAH09");
    } else {
        for (pugi::xml_node r = root.child("VCB1").child("Ie"); r; r = r.next_sibling("Ie")) {
            NewCard k = base({});
            k.id = cardText(attr(r, "VCB02"), "卡ID", kCardIdMax);
            if (k.id.empty()) throw Error("卡ID不能为空。");
            // A blank number falls back to the ID, which must then also fit the 20-character
            // number width.
            k.number = cardText(attr(r, "VCB04").empty() ? k.id : attr(r, "VCB04"), "卡号", kCardNumberMax);
            cards.push_back(std::move(k));
        }
        if (cards.empty()) throw Error("会员卡明细不能为空.");
        if (static_cast<long long>(cards.size()) > kStockInMax)
            throw Error("每次入库不能超过" + std::to_string(kStockInMax) + "张卡。");
        // For a list, first and last are the numbers of the first and last rows in document order,
        // not the lowest and highest.
        first = cards.front().number;
        last = cards.back().number;
    }

    // The package items of consumption cards.
    std::vector<PackageItem> items;
    for (pugi::xml_node r = root.child("BBY1").child("Ie"); r; r = r.next_sibling("Ie")) {
        if (attr(r, "BBY01").empty()) continue;  // the empty row the grid appends
        PackageItem p;
        p.item = intAttr(r, "BBY01").value_or(0);
        const std::string q = attr(r, "Quantity");
        // A blank quantity means 1; a given quantity must lie between 1 and 100000.
        const auto quantity = digitsOnly(q.empty() ? "1" : q);
        if (!quantity || *quantity < 1 || *quantity > 100000) throw Error("套餐数量[" + q + "]无效。");
        p.quantity = *quantity;
        // The price is the item's current BBY25, read row by row; a deleted item refuses the whole
        // stock-in.
        const Value price = c.scalar("SELECT BBY25 FROM BBY1 WHERE BBY01 = ?", {Value(p.item)});
        if (price.isNull()) throw Error("收费项目[" + attr(r, "BBY01") + "]已被删除。");
        p.price = price.asCurrency();
        items.push_back(p);
    }
    // This runs after the items are read, so a deleted item is reported before the type rule.
    if (!items.empty() && *type != 3) throw Error("只有消费卡可以设置套餐。");

    // Clashes are refused before the stock-in writes anything.
    refuseClashes(c, cards);

    // The record, the accounts, the cards, the pre-charges.
    const std::int64_t stockIn = db::nextKey(c, "FAH1", "FAH01");
    std::string number = std::to_string(stockIn);
    // The record number is "RK" plus the key padded to ten digits (key 123 gives RK0000000123);
    // keys of ten or more digits are used unpadded.
    number = "RK" + std::string(number.size() < 10 ? 10 - number.size() : 0, '0') + number;
    // FAH12 and FAH14 both start at the card count; cardsDelete later recounts FAH14 as the
    // record's cards below status 2.
    c.exec("INSERT INTO FAH1 (FAH01, FAH02, FAH05, FAH06, AAK01, FAH07, FAH08, FAH09, FAH12, FAH13, FAH13A, FAH14,"
           " FAH15, FAH21, FAH22, FAH23, FAH24, BCE01A, BCE03A)"
           " VALUES (?, ?, ?, ?, 5, ?, ?, ?, ?, ?, ?, ?, getdate(), ?, ?, ?, ?, ?, ?)",
           {Value(stockIn), Value(number), Value(*type), optText(attr(row, "FAH06")), optText(prefix), optText(first),
            optText(last), Value(static_cast<long long>(cards.size())), Value(basic), Value(gift),
            Value(static_cast<long long>(cards.size())), optText(attr(row, "FAH21")),
            numberLength > 0 ? Value(numberLength) : Value(), optText(idPrefix),
            idLength > 0 ? Value(idLength) : Value(), creator.id, creator.name});

    // One server time is shared by every account and card of the stock-in.
    const Value now(c.serverTime());  // of the accounts and the cards
    std::vector<std::int64_t> accounts;
    if (withAccount) {
        // The accounts take the default member type (else the first one).
        const Value memberType = c.scalar("SELECT SAA01 FROM SAA1 WHERE SAA01 <> 0 ORDER BY ISDEF DESC, SAA01 LIMIT 1");
        if (memberType.isNull()) throw Error("没有会员类型，不能建立储值卡和消费卡的帐户。");
        // Their keys in one go, the rows in batches.
        accounts = db::nextKeys(c, "VBU1", "VBU01", cards.size());
        BulkInsert account(c, "VBU1",
                           {"VBU01", "VAA01", "VBU03", "VBU07", "VBU08", "VBU21", "VBU22", "VBU23", "BCE01A", "BCE03A"});
        for (const std::int64_t id : accounts) {
            std::string no = std::to_string(id);
            // Account numbers follow the record's pattern with the prefix CZ, e.g. CZ0000000456.
            no = "CZ" + std::string(no.size() < 10 ? 10 - no.size() : 0, '0') + no;
            // Each account starts with no patient (VAA01 NULL), VBU21 0, the cards' expiry in
            // VBU22 and the creation time in VBU23.
            account.add({Value(id), Value(), Value(no), Value(*type), memberType, Value(0), validUntil, now,
                         creator.id, creator.name});
        }
        account.flush();
    }
    // Range and state-1 cards enter with status 0 and state-2 cards with status 1; vcb1Build and
    // cardsDelete treat status 2 or above as issued.
    insertCards(c, stockIn, state == 2 ? 1 : 0, cards, accounts, creator, now);

    // accounts cannot be empty here, because a pre-charge is refused for types without accounts;
    // each account gets one bill for the same basic and gift amounts.
    if (!basic.isZero() || !gift.isZero()) {
        std::vector<BillEntry> bills;
        bills.reserve(accounts.size());
        for (std::int64_t account : accounts) {
            BillEntry b;
            b.account = account;
            b.basic = basic;
            b.gift = gift;
            b.memo = "入库预充值(" + number + ")";
            b.payMethod = "预充值";
            // A missing operator is booked as employee 0 with an empty name.
            b.employeeId = creator.id.isNull() ? 0 : creator.id.asInt();
            b.employeeName = creator.name.isNull() ? "" : creator.name.asString();
            bills.push_back(std::move(b));
        }
        postBills(c, bills);
    }
    // Item rows are written once for the stock-in, not once per card; FAI06 is price times
    // quantity, e.g. 25.50 × 4 = 102.00.
    for (const PackageItem& p : items)
        c.exec("INSERT INTO FAI1 (FAH01, BBY01, FAI04, FAI05, FAI06) VALUES (?, ?, ?, ?, ?)",
               {Value(stockIn), Value(p.item), Value(p.quantity), Value(p.price), Value(p.price * p.quantity)});
}

// ---- 6451: one card written, or its write failed ---------------------------

void vcb1Build(ProcedureCall& call) {
    // Records the outcome of writing one card: argument 1 equal to 1 updates or inserts the card
    // with status 1, while 0 resets an existing card to status 0 with the failure text. Arguments
    // are read by position, not by name.
    Connection& c = call.connection();
    if (call.argCount() < 2) throw Error("制卡需要卡数据和状态两个参数。");
    const std::string xml = call.argAt(0).isNull() ? "" : call.argAt(0).asString();
    pugi::xml_document doc;
    if (trim(xml).empty() || !doc.load_string(xml.c_str())) throw Error("制卡数据不是有效的XML文档。");
    // NULL becomes -1 and is refused along with every value except 0 and 1.
    const long long written = call.argAt(1).isNull() ? -1 : call.argAt(1).asInt();
    if (written != 0 && written != 1) throw Error("制卡状态[" + call.argAt(1).asString() + "]无效。");
    const pugi::xml_node root = doc.child("Root");
    const pugi::xml_node row = root.child("VCB").child("Ie");
    if (!row) throw Error("没有需要制卡的数据。");

    const std::string id = cardText(attr(row, "VCB02"), "卡ID", kCardIdMax);
    if (id.empty()) throw Error("请刷卡。");
    const std::string number = cardText(attr(row, "VCB04"), "卡号", kCardNumberMax);
    if (written == 1 && number.empty()) throw Error("卡号不能为空。");
    const Operator issuer = operatorOf(root, row, "BCE01", "BCE03");

    const std::optional<long long> key = intAttr(row, "VCB01");
    // A positive VCB01 finds the card by key; otherwise the swiped ID finds it, and no row means a
    // new card.
    const RowSet found = key && *key > 0
                             ? c.select(std::string("SELECT VCB01, VCB02, VCB04, VCB12 FROM VCB1 WHERE VCB01 = ?") +
                                            db::forUpdate(c),
                                        {Value(*key)})
                             : c.select(std::string("SELECT VCB01, VCB02, VCB04, VCB12 FROM VCB1 WHERE VCB02 = ?") +
                                            db::forUpdate(c),
                                        {Value(id)});
    // Only a key that finds nothing is refused; an ID that finds nothing leads to an insert below.
    if (key && *key > 0 && found.empty()) throw Error("卡[" + number + "]已被删除，不能制卡。");
    std::optional<std::int64_t> card;
    if (!found.empty()) {
        card = found.at(0, "VCB01").asInt();
        // Status 2 or above counts as issued and cannot be written again.
        if (found.at(0, "VCB12").asInt() >= 2) {
            const Value shown = found.at(0, "VCB04");
            throw Error("卡[" + (shown.isNull() ? id : shown.asString()) + "]已经发卡，不能重新制卡。");
        }
        // A card found by key may carry a different ID; since the update replaces VCB02, the new
        // ID must not belong to another card.
        if (found.at(0, "VCB02").asString() != id &&
            !c.scalar("SELECT VCB01 FROM VCB1 WHERE VCB02 = ?", {Value(id)}).isNull())
            throw Error("卡ID[" + id + "]已经存在。");
    }
    if (written == 0) {
        if (!card) throw Error("卡ID[" + id + "]没有制卡记录。");
        // A failed write leaves the card's ID and number alone; only the status and VCB22 change.
        c.exec("UPDATE VCB1 SET VCB12 = 0, VCB22 = ? WHERE VCB01 = ?", {Value(kWriteFailed), Value(*card)});
        return;
    }
    // The number must not be held by any other card; the card's own row is excluded when it is
    // updated.
    const Value other = card ? c.scalar("SELECT VCB02 FROM VCB1 WHERE VCB04 = ? AND VCB01 <> ?",
                                        {Value(number), Value(*card)})
                             : c.scalar("SELECT VCB02 FROM VCB1 WHERE VCB04 = ?", {Value(number)});
    if (!other.isNull()) throw Error("卡号[" + number + "]已被卡ID[" + other.asString() + "]使用。");
    // A blank expiry becomes 9999-12-31; a given one is always non-blank here, so the empty
    // missing text is never thrown.
    const Value validUntil = attr(row, "VCB17").empty() ? Value("9999-12-31") : dateAttr(row, "VCB17", "");
    if (card) {
        // The digest is always recomputed from the ID, and VCB22 is cleared of any earlier failure
        // text.
        c.exec("UPDATE VCB1 SET VCB02 = ?, VCB03 = ?, VCB04 = ?, VCB12 = 1, VCB17 = ?, BCE01 = ?, BCE03 = ?,"
               " VCB22 = NULL WHERE VCB01 = ?",
               {Value(id), Value(md5Hex(id)), Value(number), validUntil, issuer.id, issuer.name, Value(*card)});
    } else {
        // A card not yet known is created outside any stock-in (FAH01 0), and its issuer is also
        // recorded as its creator.
        c.exec("INSERT INTO VCB1 (FAH01, VCB02, VCB03, VCB04, VCB12, VCB15, VCB17, BCE01, BCE03, BCE01A, BCE03A)"
               " VALUES (0, ?, ?, ?, 1, getdate(), ?, ?, ?, ?, ?)",
               {Value(id), Value(md5Hex(id)), Value(number), validUntil, issuer.id, issuer.name, issuer.id,
                issuer.name});
    }
}

// ---- batch creation ------------------------------------------------------

void batchCreateCards(ProcedureCall& call) {
    // Creates listed cards outside any stock-in (FAH01 0, status 0, no account). Every row needs
    // both an ID and a number; a VCB03 sent with the row is kept, and otherwise insertCards
    // computes it.
    Connection& c = call.connection();
    pugi::xml_document doc;
    call.xmlArg("Xml", doc, "没有需要保存的数据。");
    const pugi::xml_node root = doc.child("Root");
    std::vector<NewCard> cards;
    for (pugi::xml_node r = root.child("VCB1").child("Ie"); r; r = r.next_sibling("Ie")) {
        NewCard k;
        k.id = cardText(attr(r, "VCB02"), "卡ID", kCardIdMax);
        if (k.id.empty()) throw Error("卡ID不能为空。");
        k.number = cardText(attr(r, "VCB04"), "卡号", kCardNumberMax);
        if (k.number.empty()) throw Error("卡ID[" + k.id + "]的卡号不能为空。");
        const std::string digest = attr(r, "VCB03");
        k.digest = digest.empty() ? Value() : Value(digest);
        k.password = textAttr(r, "VCB05");
        k.validUntil = attr(r, "VCB17").empty() ? Value("9999-12-31") : dateAttr(r, "VCB17", "");
        k.seq = optInt(r, "CardSeq");
        const Operator o = operatorOf(root, r, "BCE01", "BCE03");
        k.issuerId = o.id;
        k.issuerName = o.name;
        cards.push_back(std::move(k));
    }
    if (cards.empty()) throw Error("没有需要保存的数据。");
    // A clash within the list or with an existing card refuses every row.
    refuseClashes(c, cards);
    // An empty node stands for the row, so the creator comes from OperInfo's EmpId and EmpName.
    const Operator creator = operatorOf(root, pugi::xml_node(), "BCE01A", "BCE03A");
    // Cards created here were never taken into stock: no issuer until issued.
    for (NewCard& k : cards) k.issuerId = Value(), k.issuerName = Value();
    insertCards(c, 0, 0, cards, {}, creator, Value(c.serverTime()));
}

// ---- deleting unissued cards -----------------------------------------------

void cardsDelete(ProcedureCall& call) {
    // Deletes unissued cards by VCB01. Cards below status 2 without an account go in batches; the
    // rest are examined one by one. An issued card, or a card whose account has a VBL1 or VCA1
    // row, makes the call throw after the batches have run. Otherwise accounts left without cards
    // are deleted and the touched stock-in records are recounted.
    Connection& c = call.connection();
    // A blank argument does nothing rather than failing.
    if (call.blankArg("Xml")) return;
    pugi::xml_document doc;
    call.xmlArg("Xml", doc, "删除的卡数据不是有效的XML文档。");
    std::vector<std::int64_t> keys;
    std::unordered_set<std::int64_t> seen;
    for (pugi::xml_node r = doc.child("Root").child("VCB1").child("Ie"); r; r = r.next_sibling("Ie")) {
        const auto key = intAttr(r, "VCB01");
        if (!key) throw Error("删除的卡缺少序号ID。");
        // Duplicate keys are dropped, and the order of first appearance is kept.
        if (seen.insert(*key).second) keys.push_back(*key);
    }
    // The usual cards, never issued and without an account, go 500 at a
    // time, every batch one statement text (prepared once; the last batch
    // filled up with its last key). On a server a batch answers with one row
    // per stock-in record and its count of deleted cards, not a row per card.
    // The cards left of a batch that did not all go are read in one go
    // afterwards and looked at one by one, in the document's order.
    constexpr std::size_t chunk = 500;
    std::string keyList = "IN (?";
    for (std::size_t i = 1; i < chunk; ++i) keyList += ", ?";
    keyList += ")";
    // The keys pick the rows: "VBU01 + 0" and "VCB12 + 0" keep the planner
    // off the index of VBU01, which holds every card in stock under NULL, and
    // off the index of (FAH01, VCB12), where every card in stock is below 2:
    // with statistics of a moment ago it would read them all for each batch.
    const std::string batch = "FROM VCB1 WHERE VCB01 " + keyList + " AND (VCB12 + 0) < 2 AND (VBU01 + 0) IS NULL";
    const std::string deleteBatch =
        c.engine() == Engine::PostgreSQL
            ? "WITH gone AS (DELETE " + batch + " RETURNING FAH01) SELECT FAH01, COUNT(*) FROM gone GROUP BY FAH01"
            : "DELETE " + batch + " RETURNING FAH01, 1";
    const std::string readLeft = "SELECT VCB01, VCB04, VCB02, VCB12, VBU01, FAH01 FROM VCB1 WHERE VCB01 " + keyList;
    const auto argsOf = [&](std::size_t from, std::size_t to) {
        std::vector<Value> args;
        args.reserve(chunk);
        // A short batch repeats its last key: the keys a, b, c fill the 500 markers as a, b, c, c,
        // …, c, which matches no extra row.
        for (std::size_t i = 0; i < chunk; ++i) args.emplace_back(keys[std::min(from + i, to - 1)]);
        return args;
    };
    std::set<std::int64_t> stockIns;  // whose stock count changes
    std::vector<std::pair<std::size_t, std::size_t>> left;  // batches that did not all go
    for (std::size_t from = 0; from < keys.size(); from += chunk) {
        const std::size_t to = std::min(keys.size(), from + chunk);
        // gone sums the counts of the rows returned (per stock-in record, or 1 per card), giving
        // the number of cards this batch deleted.
        const RowSet deleted = c.select(deleteBatch, argsOf(from, to));
        std::size_t gone = 0;
        for (const auto& row : deleted.rows) {
            stockIns.insert(row[0].asInt());
            gone += static_cast<std::size_t>(row[1].asInt());
        }
        // Fewer deleted than keys means some cards were issued, had an account or were absent;
        // only those batches are read again.
        if (gone < to - from) left.emplace_back(from, to);
    }
    std::vector<std::string> issued, charged;
    std::vector<std::int64_t> emptyAccounts;
    for (const auto& [from, to] : left) {
        const RowSet rows = c.select(readLeft, argsOf(from, to));
        std::unordered_map<std::int64_t, std::size_t> rowOf;
        for (std::size_t i = 0; i < rows.size(); ++i) rowOf.emplace(rows.rows[i][0].asInt(), i);
        for (std::size_t k = from; k < to; ++k) {
            const auto found = rowOf.find(keys[k]);
            if (found == rowOf.end()) continue;  // deleted already, or never there
            const std::vector<Value>& r = rows.rows[found->second];
            const std::string shown = r[1].isNull() ? r[2].asString() : r[1].asString();
            // The issued card is collected rather than thrown at once, so the message can list all
            // of them.
            if (r[3].asInt() >= 2) {
                issued.push_back(shown);
                continue;
            }
            // An unissued card with an account is deleted only when neither VBL1 nor VCA1 has a
            // row for that account.
            const std::int64_t account = r[4].asInt();
            const bool ledger =
                !c.scalar("SELECT 1 FROM VBL1 WHERE VBU01 = ? UNION ALL SELECT 1 FROM VCA1 WHERE VBU01 = ?",
                          {Value(account), Value(account)})
                     .isNull();
            if (ledger) {
                charged.push_back(shown);
                continue;
            }
            // The card is deleted on its own; its account only becomes a candidate for deletion at
            // the end.
            c.exec("DELETE FROM VCB1 WHERE VCB01 = ?", {Value(keys[k])});
            stockIns.insert(r[5].asInt());
            emptyAccounts.push_back(account);
        }
    }
    const auto names = [](const std::vector<std::string>& list) {
        std::string out;
        // At most 20 cards are named, then the total count, e.g. 20 names followed by the count
        // 25.
        for (std::size_t i = 0; i < list.size() && i < 20; ++i) out += (i ? "," : "") + list[i];
        if (list.size() > 20) out += "等" + std::to_string(list.size()) + "张";
        return out;
    };
    // Issued cards are reported before charged ones.
    if (!issued.empty()) throw Error("以下卡已经发卡，不能删除：" + names(issued) + "。");
    if (!charged.empty()) throw Error("以下卡的帐户已有充值或消费记录，不能删除：" + names(charged) + "。");
    // An account is deleted only when no remaining card points to it.
    for (std::int64_t account : emptyAccounts)
        if (c.scalar("SELECT 1 FROM VCB1 WHERE VBU01 = ?", {Value(account)}).isNull())
            c.exec("DELETE FROM VBU1 WHERE VBU01 = ?", {Value(account)});
    // Only the records that lost cards are counted again.
    for (std::int64_t stockIn : stockIns)
        if (stockIn != 0)
            c.exec("UPDATE FAH1 SET FAH14 = (SELECT COUNT(*) FROM VCB1 WHERE VCB1.FAH01 = FAH1.FAH01 AND VCB12 < 2)"
                   " WHERE FAH01 = ?",
                   {Value(stockIn)});
}

}  // namespace

// Adds the four procedures to the process-wide registry under the names that callers execute.
void registerCardProcedures() {
    ProcedureRegistry& registry = ProcedureRegistry::instance();
    registry.add("Customer_FAH1_Create", fah1Create);
    registry.add("Customer_VCB1_Build", vcb1Build);
    registry.add("Customer_Batch_CreateCards", batchCreateCards);
    registry.add("Customer_Cards_Delete", cardsDelete);
}

}  // namespace ks::refdb
