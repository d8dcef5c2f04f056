/*
 * Fills an existing reference database with a reproducible demo population: patients, their member
 * accounts, cards, bills, consumption, pending charges and card-stock batches, all inside one
 * write transaction. Generator draws every choice from a seeded Rng, so one seed on one starting
 * database gives the same rows. It starts each table's keys above the present ones, queues rows
 * through buffered Rows inserters, and hands bills and consumption to the ledger writer in
 * batches, checking that the writer assigns the keys and basic balances the generator planned.
 * Foreign keys are deferred to the commit, so rows may be written before the rows they refer to.
 */
#include "refdb/demo_data.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "base/currency.h"
#include "base/error.h"
#include "base/text_codec.h"
#include "db/bulk_insert.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "refdb/card_digest.h"
#include "refdb/ledger.h"
#include "refdb/schema.h"

namespace ks::refdb {

// Computes the final character of an 18-character identity number with a weighted mod-11 check:
// each of the 17 digits is multiplied by its weight, and the sum modulo 11 indexes the check
// table, so a remainder of 2 gives 'X'. Throws when there are not exactly 17 characters or when
// any of them is not a decimal digit.
char identityCheckChar(std::string_view first17) {
    static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    static const char checks[] = "10X98765432";
    // The length is checked first so the loop's index stays inside both the string and the weight
    // table.
    if (first17.size() != 17) throw Error("An identity number needs 17 digits before its check character.");
    int sum = 0;
    for (int i = 0; i < 17; ++i) {
        char c = first17[static_cast<std::size_t>(i)];
        if (c < '0' || c > '9') throw Error("An identity number needs 17 digits before its check character.");
        sum += (c - '0') * weights[i];
    }
    return checks[sum % 11];
}

namespace {

// ---------------------------------------------------------------------------
// Randomness that is the same on every platform for one seed.

std::uint64_t mix64(std::uint64_t z) {
    // Each xor-shift and each multiplication by an odd constant can be undone on 64 bits, so mix64
    // maps distinct inputs to distinct outputs; cardIdentity relies on this.
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Deterministic generator: the state is a counter that steps by a fixed odd amount, and each
// output is that counter passed through mix64, so the sequence depends only on the seed and on the
// number of draws taken.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() { return mix64(state_ += 0x9E3779B97F4A7C15ull); }
    // lo..hi inclusive.
    std::int64_t range(std::int64_t lo, std::int64_t hi) {
        // Needs hi >= lo. For example, range(8, 17) reduces next() modulo 10 and adds 8, giving
        // 8..17.
        return lo + static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    // True with a chance of n in a thousand: permille(480) holds for draws 0..479.
    bool permille(int n) { return range(0, 999) < n; }
    template <class T, std::size_t N>
    const T& pick(const T (&items)[N]) { return items[next() % N]; }
    // An index chosen by weight.
    template <std::size_t N>
    std::size_t weighted(const int (&weights)[N]) {
        // Walks the weights, subtracting each one until the draw falls inside a bucket. With
        // weights {600, 200, 100, 50, 50} and r = 750: 750 is not below 600, leaving 150, which is
        // below 200, so index 1 is returned.
        int total = 0;
        for (int w : weights) total += w;
        std::int64_t r = range(0, total - 1);
        for (std::size_t i = 0; i < N; ++i) {
            if (r < weights[i]) return i;
            r -= weights[i];
        }
        // Reached only when every weight is zero or negative.
        return N - 1;
    }

private:
    std::uint64_t state_;
};

// ---------------------------------------------------------------------------
// Name material: characters with the initials of their pinyin.

struct Glyph {
    // initial is the letter addPatient joins into the pinyin abbreviation when no spell-code
    // function is given.
    const char* text;
    char initial;
};

// The surname and given-name tables are used through pick, so their sizes can change freely.
const Glyph kSurnames[] = {
    {"王", 'W'}, {"李", 'L'}, {"张", 'Z'}, {"刘", 'L'}, {"陈", 'C'}, {"杨", 'Y'}, {"黄", 'H'}, {"赵", 'Z'},
    {"吴", 'W'}, {"周", 'Z'}, {"徐", 'X'}, {"孙", 'S'}, {"马", 'M'}, {"朱", 'Z'}, {"胡", 'H'}, {"郭", 'G'},
    {"何", 'H'}, {"高", 'G'}, {"林", 'L'}, {"罗", 'L'}, {"郑", 'Z'}, {"梁", 'L'}, {"谢", 'X'}, {"宋", 'S'},
    {"唐", 'T'}, {"许", 'X'}, {"韩", 'H'}, {"冯", 'F'}, {"邓", 'D'}, {"曹", 'C'}, {"彭", 'P'}, {"曾", 'Z'},
    {"肖", 'X'}, {"田", 'T'}, {"董", 'D'}, {"袁", 'Y'}, {"潘", 'P'}, {"于", 'Y'}, {"蒋", 'J'}, {"蔡", 'C'},
    {"余", 'Y'}, {"杜", 'D'}, {"叶", 'Y'}, {"程", 'C'}, {"苏", 'S'}, {"魏", 'W'}, {"吕", 'L'}, {"丁", 'D'},
    {"任", 'R'}, {"沈", 'S'}, {"姚", 'Y'}, {"卢", 'L'}, {"姜", 'J'}, {"崔", 'C'}, {"钟", 'Z'}, {"谭", 'T'},
    {"陆", 'L'}, {"汪", 'W'}, {"范", 'F'}, {"金", 'J'}, {"石", 'S'}, {"廖", 'L'}, {"贾", 'J'}, {"夏", 'X'},
    {"韦", 'W'}, {"付", 'F'}, {"方", 'F'}, {"白", 'B'}, {"邹", 'Z'}, {"孟", 'M'}, {"熊", 'X'}, {"秦", 'Q'},
    {"邱", 'Q'}, {"江", 'J'}, {"尹", 'Y'}, {"薛", 'X'}, {"闫", 'Y'}, {"段", 'D'}, {"雷", 'L'}, {"侯", 'H'},
    {"龙", 'L'}, {"史", 'S'}, {"陶", 'T'}, {"黎", 'L'}, {"贺", 'H'}, {"顾", 'G'}, {"毛", 'M'}, {"郝", 'H'},
    {"龚", 'G'}, {"邵", 'S'}, {"万", 'W'}, {"钱", 'Q'}, {"严", 'Y'}, {"覃", 'Q'}, {"武", 'W'}, {"戴", 'D'},
    {"莫", 'M'}, {"孔", 'K'}, {"向", 'X'}, {"汤", 'T'},
};

const Glyph kMaleGiven[] = {
    {"伟", 'W'}, {"强", 'Q'}, {"磊", 'L'}, {"军", 'J'}, {"勇", 'Y'}, {"杰", 'J'}, {"涛", 'T'}, {"明", 'M'},
    {"超", 'C'}, {"刚", 'G'}, {"平", 'P'}, {"辉", 'H'}, {"鹏", 'P'}, {"华", 'H'}, {"飞", 'F'}, {"鑫", 'X'},
    {"波", 'B'}, {"斌", 'B'}, {"宇", 'Y'}, {"浩", 'H'}, {"凯", 'K'}, {"健", 'J'}, {"俊", 'J'}, {"帆", 'F'},
    {"帅", 'S'}, {"旭", 'X'}, {"宁", 'N'}, {"龙", 'L'}, {"林", 'L'}, {"欢", 'H'}, {"阳", 'Y'}, {"建", 'J'},
    {"国", 'G'}, {"峰", 'F'}, {"成", 'C'}, {"东", 'D'}, {"文", 'W'}, {"博", 'B'}, {"志", 'Z'}, {"海", 'H'},
    {"亮", 'L'}, {"晨", 'C'}, {"天", 'T'}, {"轩", 'X'}, {"睿", 'R'}, {"哲", 'Z'}, {"子", 'Z'}, {"航", 'H'},
};

const Glyph kFemaleGiven[] = {
    {"芳", 'F'}, {"娜", 'N'}, {"敏", 'M'}, {"静", 'J'}, {"丽", 'L'}, {"艳", 'Y'}, {"娟", 'J'}, {"霞", 'X'},
    {"秀", 'X'}, {"玲", 'L'}, {"婷", 'T'}, {"雪", 'X'}, {"慧", 'H'}, {"莉", 'L'}, {"燕", 'Y'}, {"红", 'H'},
    {"琳", 'L'}, {"颖", 'Y'}, {"倩", 'Q'}, {"晶", 'J'}, {"洁", 'J'}, {"佳", 'J'}, {"欣", 'X'}, {"悦", 'Y'},
    {"璐", 'L'}, {"婧", 'J'}, {"雯", 'W'}, {"琪", 'Q'}, {"瑶", 'Y'}, {"萍", 'P'}, {"梅", 'M'}, {"薇", 'W'},
    {"妍", 'Y'}, {"梦", 'M'}, {"蕾", 'L'}, {"晓", 'X'}, {"春", 'C'}, {"彤", 'T'}, {"怡", 'Y'}, {"诗", 'S'},
    {"涵", 'H'}, {"可", 'K'}, {"心", 'X'}, {"月", 'Y'},
};

struct Region {
    // The six-digit code becomes the first six characters of each generated identity number; place
    // starts the patient's address.
    const char* code;
    const char* place;
};

const Region kRegions[] = {
    {"110101", "北京市东城区"}, {"110105", "北京市朝阳区"}, {"310104", "上海市徐汇区"},
    {"310115", "上海市浦东新区"}, {"440106", "广州市天河区"}, {"440304", "深圳市福田区"},
    {"330106", "杭州市西湖区"}, {"320102", "南京市玄武区"}, {"510107", "成都市武侯区"},
    {"420106", "武汉市武昌区"}, {"610113", "西安市雁塔区"}, {"370102", "济南市历下区"},
    {"210102", "沈阳市和平区"}, {"500103", "重庆市渝中区"}, {"120101", "天津市和平区"},
    {"430104", "长沙市岳麓区"},
};

const char* const kRoads[] = {"人民路", "解放路", "中山路", "建设路", "和平路", "长江路", "黄河路", "文化路",
                              "新华路", "胜利路", "光明街", "学院路", "湖滨路", "青年路", "幸福里", "公园路"};

// Each prefix has three digits and gets eight more, so every mobile number has eleven digits.
const char* const kMobilePrefixes[] = {"130", "131", "132", "133", "135", "136", "137", "138", "139", "150",
                                       "151", "152", "153", "155", "156", "157", "158", "159", "166", "176",
                                       "177", "178", "180", "181", "182", "183", "185", "186", "187", "188",
                                       "189", "198", "199"};

const char* const kNations[] = {"汉族", "回族", "满族", "壮族", "苗族", "土家族", "朝鲜族", "蒙古族"};
// Weights line up with kNations by position and add up to 1000.
const int kNationWeights[] = {900, 20, 20, 15, 10, 15, 10, 10};

// Marital codes for adults outside the 80% share that get "2"; patients under 22 always get "1".
const char* const kMaritalOther[] = {"1", "3", "4", "9"};
// Amounts in whole units for the first recharge of an ordinary account; a 0 means the account
// opens without a recharge bill unless it takes a deposit.
const int kFirstRecharges[] = {0, 100, 200, 300, 500, 1000, 2000, 5000};
const int kRecharges[] = {50, 100, 200, 300, 500, 800, 1000, 2000};

const char* const kLearned[] = {"朋友介绍", "医生推荐", "网络", "电视广告", "报纸杂志", "户外广告", "社区活动", "其他"};
const char* const kRelations[] = {"配偶", "父母", "子女", "兄弟姐妹", "朋友"};
const char* const kUnits[] = {"市第一中学", "城建集团有限公司", "市人民政府办公厅", "华光电子科技有限公司",
                              "东方纺织厂", "市公安局", "新华书店", "中国银行市分行"};

// Employees of the code tables (data/0001_lookups.sql).
struct Employee {
    int id;
    const char* no;
    const char* name;
};
// Cashiers sign bills, consumption and cards; op.id and op.no go into the ledger rows.
const Employee kCashiers[] = {{2, "1001", "王丽"}, {3, "1002", "李娜"}, {4, "1003", "张伟"}};
// Member staff appear as salesmen and as batch creators; finishBatches matches createdBy against
// id 5 to pick between the two entries.
const Employee kMemberStaff[] = {{5, "1004", "刘洋"}, {6, "1005", "陈静"}};
struct Introducer {
    int id;
    const char* name;
    // role is written into the introducer row next to the introducer's id and name.
    int role;  // SAK03
};
const Introducer kIntroducers[] = {{7, "杨帆", 2}, {8, "赵敏", 2}, {9, "黄磊", 3}, {10, "周芳", 4}, {11, "吴强", 1}};

// Member types (SAA1) with their fee class and recharge gift rule.
struct MemberType {
    int id;
    const char* name;
    const char* feeClass;
};
// addPatient finds a type again with kTypes[memberType - 1], which works only while the ids stay
// 1..5 in this order.
const MemberType kTypes[] = {{1, "普通会员", "会员"}, {2, "银卡会员", "会员"}, {3, "金卡会员", "会员"},
                             {4, "钻石会员", "VIP会员"}, {5, "员工卡", "职工"}};
// Weights by position in kTypes, 1000 in total: 60% get id 1 and 5% get id 5.
const int kTypeWeights[] = {600, 200, 100, 50, 50};

// Pay methods (BBP1).
struct PayMethod {
    int id;
    const char* name;
    const char* cls;
    int channel;  // online channel code for FHN21, 0 for none
};
// Refunds, returns and replacement fees are all paid in cash, so they never create an online order
// or terminal row.
const PayMethod kPayCash = {1, "现金", "01", 0};
// In postBill, channel != 0 produces an online order row and id 2 with class "02" produces a
// terminal row; each other method creates neither.
const PayMethod kPayMethods[] = {
    {1, "现金", "01", 0},       {2, "银联卡", "02", 0},    {6, "微信扫码", "09", 1},
    {7, "支付宝扫码", "10", 2}, {9, "微信刷卡", "12", 3}, {10, "支付宝刷卡", "13", 4},
};
// Weights by position in kPayMethods; a pay method's id is not used to index them.
const int kPayWeights[] = {400, 250, 200, 100, 30, 20};

struct ConsumeKind {
    int code;  // VCA07
    const char* what;
    int business;  // ACF01 of the charge
};
const ConsumeKind kConsumeKinds[] = {{1, "门诊记账", 1}, {2, "药房发药", 1}, {3, "医嘱记账", 2}, {4, "医技执行", 1},
                                     {5, "挂号", 0},     {6, "门诊结账", 1}, {8, "简易挂号", 0}};
// Weights by position in kConsumeKinds; code 7 is absent, so a kind's code cannot be used as an
// index.
const int kConsumeWeights[] = {250, 250, 100, 150, 100, 100, 50};

// ---------------------------------------------------------------------------
// Values of the rows the generator writes.

struct Null {};
using Arg = std::variant<Null, std::int64_t, Currency, std::string>;

// Turns the argument list into database Values in the same order, so each caller's list must match
// its inserter's column list one for one. Null becomes a default-constructed Value.
std::vector<Value> valuesOf(std::initializer_list<Arg> args) {
    std::vector<Value> values;
    values.reserve(args.size());
    for (const Arg& a : args) {
        if (auto* n = std::get_if<std::int64_t>(&a)) values.emplace_back(*n);
        else if (auto* c = std::get_if<Currency>(&a)) values.emplace_back(*c);
        else if (auto* t = std::get_if<std::string>(&a)) values.emplace_back(*t);
        else values.emplace_back();
    }
    return values;
}


// Rows of a table that nothing reads while the demo is made: a server gets
// them in batches (flush() before the commit); foreign keys are checked at
// the commit, so they may come after the rows that refer to them.
class Rows {
public:
    // The column names are fixed here, and each run call must supply exactly one Arg per column,
    // in this order.
    Rows(Connection& conn, const char* table, std::vector<std::string> columns) : bulk_(conn, table, std::move(columns)) {}
    void run(std::initializer_list<Arg> args) { bulk_.add(valuesOf(args)); }
    void flush() { bulk_.flush(); }

private:
    BulkInsert bulk_;
};

// Empty text is written as NULL, so optional fields left as "" never become empty strings.
Arg opt(const std::string& s) { return s.empty() ? Arg(Null{}) : Arg(s); }
// Keys of zero or below become NULL; patient id 0 stands for a card with no patient.
Arg id(std::int64_t v) { return v > 0 ? Arg(v) : Arg(Null{}); }

// Formats exactly one long long; the result is cut to fit the 64-byte buffer.
std::string printfText(const char* fmt, long long a) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a);
    return buf;
}

// Builds an amount from whole units plus cents, with 100 raw steps per cent, matching the raw cent
// arithmetic in consume.
Currency money(std::int64_t units, int cents = 0) { return Currency::fromRaw(units * Currency::kScale + cents * 100); }

// ---------------------------------------------------------------------------
// The generator.

struct Balances {
    // The running balances of one account as the generator plans them; every postBill and
    // writeConsumption changes them in step with the ledger row it queues.
    Currency basic, gift, deposit, points;
    // These totals grow only from positive amounts, so refunds and returns never lower them.
    Currency paidIn, giftIn, pointsIn;  // VBU12, VBU13, VBU17
};

struct Card {
    std::int64_t id = 0;
    std::string number;
};

// A stock-in batch of card numbers: card numbers run from first to first + quantity - 1 with the
// batch prefix, and used counts how many were handed out in order.
struct Batch {
    std::int64_t id = 0;
    int type = 1;             // FAH05
    std::string prefix;       // FAH07
    std::int64_t first = 0;   // first number of the range
    int quantity = 0;
    int used = 0;
    Currency preCharge;
    DateTime opened;
    // Set again in takeBatch; the employee who created the stock-in.
    std::int64_t createdBy = 2;
};

struct Patient {
    std::int64_t id = 0;
    std::string name, abbrP, abbrW, mobile, idNumber;
    int sex = 1;
    DateTime birth;
    int memberType = 1;
    bool insured = false;
};

class Generator {
public:
    Generator(Connection& conn, const DemoOptions& options)
        : conn_(conn), rng_(options.seed), seed_(options.seed), spell_(options.spellCode) {
        // A zero options.today means "use the server's clock". Either way only the date is kept,
        // so all generated times are relative to midnight of that day.
        today_ = (options.today.ms() != 0 ? options.today : conn.serverTime()).date();
        // Data ends at 17:30 of that day; laterThan never draws a time past it, except for its
        // one-minute minimum.
        end_ = today_.addMs(17 * 3600000LL + 30 * 60000LL);
        // Patients are spread over the three years before today.
        start_ = today_.addYears(-3);
        // Every key counter starts above the rows already present, so demo data can be added to a
        // database that already holds data.
        nextPatient_ = nextKey("VAA1", "VAA01");
        nextAccount_ = nextKey("VBU1", "VBU01");
        nextCard_ = nextKey("VCB1", "VCB01");
        nextBill_ = nextKey("VBL1", "VBL01");
        nextConsumption_ = nextKey("VCA1", "VCA01");
        nextBatch_ = nextKey("FAH1", "FAH01");
        nextCharge_ = nextKey("VAI1", "VAI01");
        nextTerminal_ = nextKey("FAF1", "FAF01");
        nextOnline_ = nextKey("FHN1", "FHN01");
        nextIntroducer_ = nextKey("SAK1", "SAK01");
        nextDiscount_ = nextKey("VDN1", "VDN01");
        nextContract_ = nextKey("VEB1", "VEB01");
        // Existing cards are counted so that new card identities continue the serial after them
        // and do not repeat one drawn by an earlier run with the same seed.
        cardSerial_ = static_cast<std::int64_t>(conn.scalar("SELECT COUNT(*) FROM VCB1").asInt());

        // Each inserter's column list fixes the order of the values its run calls pass; a column
        // added here needs a value at the same position in the matching run call.
        insPatient_.emplace(conn_, "VAA1",
            std::vector<std::string>{"VAA01", "VAA02", "VAA03", "VAA04", "VAA05", "ABW01", "VAA10", "AAU01", "VAA12", "ACK01", "VAA14",
            "VAA15", "BDP02", "ABC02", "ABQ02", "BDX02", "VAA33", "VAA34", "VAA35", "VAA47", "ABBRP", "ABBRW",
            "VAA73", "VAA40", "VAA41", "VAA44"});
        insAccount_.emplace(conn_, "VBU1",
            std::vector<std::string>{"VBU01", "VAA01", "VBU03", "VBU07", "VBU08", "VBU11", "VBU12", "VBU13", "VBU14", "VBU15",
            "VBU16", "VBU17", "VBU19", "VBU21", "VBU22", "VBU23", "VBU27", "VBU28", "VBU30", "VBU01A", "VBU01B", "BCE01A",
            "BCE03A", "BCE03B", "BEP06B", "BAQ01A", "BAQ03A", "IAA01", "IAK05", "ABBRP", "ABBRW", "Expand1"});
        insCard_.emplace(conn_, "VCB1",
            std::vector<std::string>{"VCB01", "VBU01", "FAH01", "VCB02", "VCB03", "VCB04", "VCB12", "VCB15", "VCB16", "VCB17", "VCB21",
            "BCE01", "BCE03", "BCE01A", "BCE03A"});
        insCharge_.emplace(conn_, "VAI1",
            std::vector<std::string>{"VAI01", "VAA01", "ACF01", "VAI04", "VAI13", "VAI22", "VAI31"});
        insTerminal_.emplace(conn_, "FAF1",
            std::vector<std::string>{"FAF01", "VAA01", "FAF03", "FAF04", "FAF05", "FAF01A", "FAF06", "FAF08"});
        insOnline_.emplace(conn_, "FHN1",
            std::vector<std::string>{"FHN01", "VAA01", "VAA07", "VBL01", "ACF01", "FHN05", "FHN06", "FHN07", "FHN08", "FHN09", "FHN12",
            "FHN14", "FHN15", "FHN20", "FHN21"});
        insIntroducer_.emplace(conn_, "SAK1",
            std::vector<std::string>{"SAK01", "VBU01", "SAK03", "BCE01", "BCE03", "SAK06", "SAK08"});
        insDiscount_.emplace(conn_, "VDN1",
            std::vector<std::string>{"VDN01", "VAA01", "SAA04", "ABC02", "VDN05", "VDN06", "VDN09", "VDN10", "BCE01", "BCE03"});
        insContract_.emplace(conn_, "VEB1",
            std::vector<std::string>{"VEB01", "VBU01", "VEB09", "VEB10", "BCE03"});
        insBatch_.emplace(conn_, "FAH1",
            std::vector<std::string>{"FAH01", "FAH02", "FAH05", "FAH06", "AAK01", "FAH07", "FAH08", "FAH09", "FAH12", "FAH13", "FAH14",
            "FAH15", "FAH21", "FAH22", "BCE01A", "BCE03A"});
    }

    DemoSummary run(int patients) {
        const std::int64_t span = today_.ms() - start_.ms();
        // One patient in a hundred, at least one, joins today; for example, 1000 patients give 10.
        const int todayCount = std::max(1, patients / 100);
        for (int i = 0; i < patients; ++i) {
            DateTime created;
            if (i >= patients - todayCount) {
                // The newest patients join today, in order, during opening hours.
                std::int64_t slot = (9LL * 3600000) / todayCount;
                created = today_.addMs(8 * 3600000LL + slot * (i - (patients - todayCount)) + rng_.range(0, slot / 2));
            } else {
                // The other patients split the three-year span into equal slots in key order, so
                // creation dates rise with the patient key.
                std::int64_t slot = span / std::max(1, patients - todayCount);
                created = start_.addMs(slot * i + rng_.range(0, std::max<std::int64_t>(slot - 1, 0)));
                // Keeps the drawn day but moves the time to a random second between 08:00:00 and
                // 17:59:59.
                created = created.date().addMs(rng_.range(8, 17) * 3600000LL + rng_.range(0, 3599) * 1000LL);
            }
            addPatient(created);
        }
        // One stored-value card per fifty patients, at least one; they draw from type-2 batches.
        addStoredValueCards(std::max(1, patients / 50));
        // Posts the ledger rows still queued below kLedgerBatch; the card and stock rows follow,
        // so batches are complete before finishBatches writes their unused numbers.
        postLedgerRows();
        finishBatches();
        // Writes every buffered row. Since foreign keys are checked only at the commit, the order
        // of these flushes does not matter.
        for (auto* rows : {&insAccount_, &insPatient_, &insCard_, &insCharge_, &insTerminal_, &insOnline_, &insIntroducer_,
                           &insDiscount_, &insContract_, &insBatch_})
            (*rows)->flush();
        return summary_;
    }

private:
    // The key the next row of a table gets: above the largest present, and on
    // a server the number its key sequence hands out next (the ledger writer
    // and inserts without a key draw from it).
    std::int64_t nextKey(const char* table, const char* column) {
        // The largest key plus one, or 1 for an empty table.
        std::string sql = std::string("SELECT COALESCE(MAX(") + column + "), 0) + 1 FROM " + table;
        std::int64_t next = conn_.scalar(sql).asInt();
        // On PostgreSQL the sequence may already be past the largest key, and postLedgerRows
        // demands that the ledger writer hand out the keys planned here. pg_sequence_last_value
        // gives NULL for a sequence not used yet, which COALESCE turns into 1.
        if (conn_.engine() == Engine::PostgreSQL)
            next = std::max<std::int64_t>(
                next, conn_.scalar("SELECT COALESCE(pg_sequence_last_value(pg_get_serial_sequence(?, ?)::regclass), 0) + 1",
                                   {toLowerAscii(table), toLowerAscii(column)})
                          .asInt());
        return next;
    }

    std::string spell(const std::string& text, int kind, const std::string& fallback) {
        // With a spell-code function, both abbreviations come from it; without one, kind 1 falls
        // back to the joined initials and kind 2 to an empty string, which opt then writes as
        // NULL.
        if (spell_) return spell_(text, kind);
        return kind == 1 ? fallback : std::string();
    }

    // --- patients ---------------------------------------------------------

    void addPatient(DateTime created) {
        Patient p;
        p.id = nextPatient_++;
        // 48% of patients get sex 1 and the rest sex 2; the given name, the identity sequence
        // digit and the contact use this value.
        p.sex = rng_.permille(480) ? 1 : 2;
        const Glyph& surname = rng_.pick(kSurnames);
        p.name = surname.text;
        p.abbrP = std::string(1, surname.initial);
        // 70% get a two-character given name, the rest one character; for example, 王 with 伟 makes
        // the initials "WW".
        int given = rng_.permille(700) ? 2 : 1;
        for (int g = 0; g < given; ++g) {
            const Glyph& c = p.sex == 1 ? rng_.pick(kMaleGiven) : rng_.pick(kFemaleGiven);
            p.name += c.text;
            p.abbrP += c.initial;
        }
        std::string pinyin = spell(p.name, 1, p.abbrP);
        p.abbrP = pinyin;
        p.abbrW = spell(p.name, 2, "");

        // Birth between 1940 and two months before the data ends.
        DateTime earliest = DateTime::fromDate(1940, 1, 1);
        // The latest birth is 60 days before today, so every patient is at least about two months
        // old.
        std::int64_t days = (today_.ms() - earliest.ms()) / DateTime::kMsPerDay - 60;
        p.birth = earliest.addDays(rng_.range(0, days));
        DateParts b = p.birth.parts();
        DateParts t = today_.parts();
        // Age in whole years, one less when this year's birthday (by month and day) is still to
        // come.
        int age = t.year - b.year - ((t.month < b.month || (t.month == b.month && t.day < b.day)) ? 1 : 0);
        int ageValue = age;
        std::string ageUnit = "Y";
        // Under one year the age is given in months instead, at least 1, with unit "M".
        if (age < 1) {
            ageValue = std::max(1, (t.year - b.year) * 12 + t.month - b.month);
            ageUnit = "M";
        }

        const Region& region = rng_.pick(kRegions);
        char seq[8];
        // Two random digits, then a last digit that is odd for sex 1 and even for sex 2, making
        // three characters that fit the eight-byte buffer with its terminator.
        std::snprintf(seq, sizeof seq, "%02d%d", static_cast<int>(rng_.range(0, 99)),
                      static_cast<int>(rng_.range(0, 4) * 2 + (p.sex == 1 ? 1 : 0)));
        char birthText[16];
        std::snprintf(birthText, sizeof birthText, "%04d%02d%02d", b.year, b.month, b.day);
        // Region code (6) plus birth date (8) plus sequence (3) gives exactly the 17 digits
        // identityCheckChar requires.
        std::string first17 = std::string(region.code) + birthText + seq;
        p.idNumber = first17 + identityCheckChar(first17);

        // Distinct mobile numbers: a bijection of the patient id onto eight digits.
        std::uint64_t eight = (static_cast<std::uint64_t>(p.id) * 48271ull + (seed_ % 1000003ull)) % 100000000ull;
        char mobile[16];
        // The prefix is chosen by patient id as well, so the whole number depends only on the id
        // and the seed.
        std::snprintf(mobile, sizeof mobile, "%s%08llu", kMobilePrefixes[static_cast<std::size_t>(p.id) % std::size(kMobilePrefixes)], static_cast<unsigned long long>(eight));
        p.mobile = mobile;

        // The weighted draw gives a position in kTypes, which is stored as that type's id.
        p.memberType = kTypes[rng_.weighted(kTypeWeights)].id;
        p.insured = rng_.permille(150);
        std::string address = std::string(region.place) + rng_.pick(kRoads) + std::to_string(rng_.range(1, 399)) + "号" +
                              std::to_string(rng_.range(1, 30)) + "栋" + std::to_string(rng_.range(1, 6)) + "单元" +
                              std::to_string(rng_.range(1, 28) * 100 + rng_.range(1, 4)) + "室";
        // 20% get a landline number: a 0 with two digits, a dash, and eight digits.
        std::string phone = rng_.permille(200) ? "0" + std::to_string(rng_.range(10, 99)) + "-" +
                                                     std::to_string(rng_.range(60000000, 89999999))
                                               : std::string();
        bool contact = rng_.permille(300);
        std::string contactName, contactRelation, contactMobile;
        if (contact) {
            contactName = std::string(rng_.pick(kSurnames).text) + rng_.pick(kFemaleGiven).text;
            contactRelation = rng_.pick(kRelations);
            contactMobile = std::string(rng_.pick(kMobilePrefixes)) + printfText("%08lld", rng_.range(0, 99999999));
        }
        // The age in years is used even for infants, whose age is a month count, so they also fall
        // under 22.
        std::string marital = age < 22 ? "1" : (rng_.permille(800) ? "2" : rng_.pick(kMaritalOther));
        std::string unit = rng_.permille(200) ? rng_.pick(kUnits) : "";
        const MemberType& type = kTypes[p.memberType - 1];

        // Values follow the VAA1 column list in the constructor. The insurance number reuses the
        // same formula as the account row, so both rows carry the same number.
        insPatient_->run({
            p.id,
            p.insured ? Arg("YB" + printfText("%010lld", p.id * 7919 % 10000000000LL)) : Arg(Null{}),
            rng_.permille(600) ? Arg(printfText("MZ%08lld", p.id)) : Arg(Null{}),
            rng_.permille(100) ? Arg(printfText("ZY%08lld", p.id)) : Arg(Null{}),
            p.name, std::to_string(p.sex), static_cast<std::int64_t>(ageValue), ageUnit, p.birth.toDateText(),
            marital, std::string("居民身份证"), p.idNumber,
            std::string(p.insured ? "医保病人" : "普通病人"), std::string(type.feeClass),
            std::string(kNations[rng_.weighted(kNationWeights)]), std::string(rng_.pick(kLearned)),
            address, opt(phone), p.mobile, opt(unit), p.abbrP, opt(p.abbrW), created.toDateTimeText(),
            opt(contactName), opt(contactRelation), opt(contactMobile),
        });
        ++summary_.patients;

        // Every patient has at least one ordinary (nature 1) account, which is also the main
        // account for a bound consumption card.
        std::int64_t account = addAccount(p, created, 1, 0, std::nullopt);
        if (rng_.permille(80)) {  // a second account opened later
            DateTime later = laterThan(created);
            addAccount(p, later, 1, 0, std::nullopt);
        }
        if (rng_.permille(20)) {  // a consumption card bound to the main account, sold under contract
            DateTime later = laterThan(created);
            addAccount(p, later, 3, account, std::nullopt);
        }
        if (rng_.permille(50)) addPendingCharges(p.id);
        if (rng_.permille(20)) addDiscountCard(p, created);
    }

    DateTime laterThan(DateTime t) {
        // Picks a moment between one minute after t and end_. When t is within a minute of end_ or
        // past it, room is clamped to one minute and the result is exactly t plus one minute.
        std::int64_t room = std::max<std::int64_t>(end_.ms() - t.ms(), 60000);
        return t.addMs(rng_.range(60000, room));
    }

    // --- accounts -----------------------------------------------------------

    // nature: VBU07; mainAccount: VBU01A for a secondary account.
    std::int64_t addAccount(const Patient& p, DateTime created, int nature, std::int64_t mainAccount,
                            std::optional<Batch*> fromBatch) {
        // The key is taken before any bill so that the account's ledger rows can refer to it.
        const std::int64_t account = nextAccount_++;
        Balances bal;
        const Employee& op = rng_.pick(kCashiers);
        // A consumption card (nature 3) always uses type 1, so it never gets the gift rules of the
        // patient's membership.
        const int type = nature == 3 ? 1 : p.memberType;
        // Status: most accounts in use, some returned, a few never issued.
        int status = 1;
        // Only accounts older than 30 days can be returned. When that test fails, the else branch
        // still runs and takes its own draw.
        if (rng_.permille(50) && created < today_.addDays(-30)) status = 2;
        else if (nature == 1 && rng_.permille(15)) status = 0;

        std::vector<DateTime> events;
        int recharges = static_cast<int>(rng_.range(0, 3));
        int consumptions = static_cast<int>(rng_.range(0, 7));
        // Recharges and consumptions share one list of times after creation, which is sorted so
        // that postBill and consume see them in order.
        for (int k = 0; k < recharges + consumptions; ++k) events.push_back(laterThan(created));
        std::sort(events.begin(), events.end());
        std::vector<bool> isRecharge(events.size(), false);
        // An index drawn twice is flagged once, so an account can end up with fewer recharges than
        // drawn.
        for (int k = 0; k < recharges; ++k) isRecharge[static_cast<std::size_t>(rng_.range(0, static_cast<std::int64_t>(events.size()) - 1))] = true;

        Card card;
        Batch* batch = nullptr;
        // An account never issued (status 0) gets no card, no bills and no consumption; its
        // planned basic balance stays zero.
        if (status != 0) {
            if (fromBatch) batch = *fromBatch;
            else if (nature == 3) batch = &takeBatch(3, created);
            else if (rng_.permille(990)) batch = &takeBatch(1, created);
            card = newCardNumber(batch);
        }

        std::int64_t depositBill = 0;
        if (status != 0) {
            // Issue: deposit, first recharge and its gift.
            Currency deposit = nature == 1 && rng_.permille(400) ? money(rng_.permille(500) ? 20 : 50) : Currency();
            Currency first;
            if (nature == 3) first = money(rng_.range(2, 6) * 500);
            else if (batch && batch->type == 2) first = batch->preCharge;
            else first = money(rng_.pick(kFirstRecharges));
            Currency gift = giftFor(type, first);
            // No issue bill is written when both the recharge and the deposit are zero.
            if (!first.isZero() || !deposit.isZero()) {
                const PayMethod& pm = payMethod();
                std::int64_t bill = postBill(account, p.id, card.id, bal, created, op, pm, first, gift, Currency(),
                                             deposit, 0, 0, "发卡充值");
                // The return bill refers back to this bill as the one whose deposit it repays.
                if (!deposit.isZero()) depositBill = bill;
            }
        }
        DateTime last = created;  // the latest ledger time so far: later rows come after it
        if (status != 0) {
            for (std::size_t k = 0; k < events.size(); ++k) {
                last = events[k];
                if (isRecharge[k]) {
                    Currency amount = money(rng_.pick(kRecharges));
                    postBill(account, p.id, card.id, bal, events[k], rng_.pick(kCashiers), payMethod(), amount,
                             giftFor(type, amount), Currency(), Currency(), 0, 0, "会员充值");
                } else {
                    // A consumption can draw only on what earlier events left in the balances,
                    // which is why the events must be in time order.
                    consume(account, p.id, card.id, bal, events[k]);
                }
            }
            // The refund is at least one unit and at most half the basic balance, so the balance
            // stays positive.
            if (status == 1 && bal.basic > money(100) && rng_.permille(50)) {
                // A partial refund of the basic balance.
                DateTime when = laterThan(last);
                last = when;
                Currency back = Currency::fromUnits(rng_.range(1, bal.basic.units() / 2));
                postBill(account, p.id, card.id, bal, when, rng_.pick(kCashiers), kPayCash, -back, Currency(),
                         Currency(), Currency(), 0, 4, "退费");
            }
        }

        // Cards: the issued one, a lost one replaced, or a returned one.
        int cardsIssued = 0;
        std::string operatorB;
        std::string invalidDate;
        if (status == 1 && rng_.permille(40)) {
            // The first card was reported lost and replaced.
            DateTime lost = laterThan(last);
            // The lost card keeps its number, with status 3 and an end time; a new number is taken
            // from a batch of the same kind.
            insertCard(card, account, batch, 3, created, created, lost, op);
            ++cardsIssued;
            Batch* b2 = nature == 3 ? &takeBatch(3, lost) : &takeBatch(1, lost);
            card = newCardNumber(b2);
            batch = b2;
            // The replacement fee of 10 is charged only when the basic balance can cover it.
            Currency fee = bal.basic >= money(10) ? money(-10) : Currency();
            postBill(account, p.id, card.id, bal, lost, op, kPayCash, fee, Currency(), Currency(), Currency(), 0, 0,
                     "工本费:补卡", 6);
            insertCard(card, account, batch, 2, lost, lost, DateTime(), op);
            ++cardsIssued;
        } else if (status == 1) {
            insertCard(card, account, batch, 2, created, created, DateTime(), op);
            ++cardsIssued;
        } else if (status == 2) {
            DateTime returned = laterThan(last);
            // The return pays back every balance and the deposit.
            postBill(account, p.id, card.id, bal, returned, op, kPayCash, -bal.basic, -bal.gift, -bal.points,
                     -bal.deposit, depositBill, 4, "退卡");
            insertCard(card, account, batch, 4, created, created, returned, op);
            ++cardsIssued;
            operatorB = op.name;
            invalidDate = returned.toDateText();
        }

        // A four-digit year followed by the account key in eight digits, for example year digits
        // then "00000123" for account 123.
        std::string number = printfText("%04lld", created.parts().year) + printfText("%08lld", account);
        std::int64_t introducerAccount = 0;
        // 8% get an introducer account drawn from earlier status-1 accounts; the first account can
        // never have one.
        if (!accountsSeen_.empty() && rng_.permille(80))
            introducerAccount = accountsSeen_[static_cast<std::size_t>(rng_.range(0, static_cast<std::int64_t>(accountsSeen_.size()) - 1))];
        const Employee& salesman = rng_.pick(kMemberStaff);
        bool withSalesman = rng_.permille(300);
        std::string validUntil = rng_.permille(850) ? "9999-12-31" : created.addYears(3).toDateText();
        std::string unitName = rng_.permille(100) ? rng_.pick(kUnits) : "";

        insAccount_->run({
            account, p.id > 0 ? Arg(p.id) : Arg(Null{}), number, static_cast<std::int64_t>(nature),
            static_cast<std::int64_t>(type), withSalesman ? Arg(std::string(salesman.name)) : Arg(Null{}),
            Currency(), Currency(), Currency(), Currency(), Currency(), Currency(),  // the ledger writer sets them
            static_cast<std::int64_t>(cardsIssued), static_cast<std::int64_t>(status), validUntil,
            created.toDateTimeText(), opt(invalidDate), Arg(Null{}), Currency(), mainAccount, introducerAccount,
            static_cast<std::int64_t>(op.id), std::string(op.name), opt(operatorB), Currency(),
            unitName.empty() ? Arg(Null{}) : Arg(static_cast<std::int64_t>(1 + rng_.range(0, 7))), opt(unitName),
            p.insured ? Arg(static_cast<std::int64_t>(rng_.range(1, 2))) : Arg(Null{}),
            p.insured ? Arg(printfText("YB%010lld", p.id * 7919 % 10000000000LL)) : Arg(Null{}),
            opt(p.abbrP), opt(p.abbrW), type == 4 ? Arg(std::string("VIP客户")) : Arg(Null{}),
        });
        ++summary_.accounts;
        // Only accounts in use may introduce later accounts.
        if (status == 1) accountsSeen_.push_back(account);
        // Called after the account row is queued, so postLedgerRows, which flushes accounts first,
        // can find it.
        postPending(account, bal);

        if (nature == 3) {
            // A contract is written for each consumption card (nature 3).
            insContract_->run({nextContract_++, account, money(rng_.range(6, 12) * 500), created.toDateTimeText(),
                               std::string(op.name)});
        }
        if (rng_.permille(50)) {
            const Introducer& in = rng_.pick(kIntroducers);
            insIntroducer_->run({nextIntroducer_++, account, static_cast<std::int64_t>(in.role),
                                 static_cast<std::int64_t>(in.id), std::string(in.name), std::string("0.05"),
                                 Arg(Null{})});
        }
        return account;
    }

    // Queues the account's bills and consumption, in the order they happened,
    // for the ledger writer, which posts them many accounts at a time.
    void postPending(std::int64_t account, const Balances& planned) {
        // All bills and consumption of an account are already queued, so a post never splits one
        // account's rows.
        planned_.emplace_back(account, planned.basic);
        // Posting waits until at least kLedgerBatch rows are queued; run posts whatever is left at
        // the end.
        if (pending_.size() >= kLedgerBatch) postLedgerRows();
    }

    // Posts the queued rows through the ledger writer's batch path, after the
    // accounts they belong to are written; the keys and balances it gives
    // must be the ones the generator planned with.
    void postLedgerRows() {
        // Account rows must be in the database before the ledger writer updates their balances.
        insAccount_->flush();
        const std::vector<Posted> posted = refdb::postLedger(conn_, pending_);
        // The writer must give the rows the keys queued in pendingIds_, position by position; any
        // other key would break references this generator already wrote, such as the deposit bill
        // of a return.
        for (std::size_t k = 0; k < posted.size(); ++k)
            if (posted[k].id != pendingIds_[k])
                throw Error("Demo ledger row " + std::to_string(pendingIds_[k]) + " was posted as " +
                            std::to_string(posted[k].id) + ".");
        if (!planned_.empty()) {
            std::unordered_map<std::int64_t, Currency> stored;
            // One range query covers every planned account, since accounts come in key order.
            // Accounts in the range but not planned are read and ignored.
            std::int64_t low = planned_.front().first, high = low;
            for (const auto& p : planned_) {
                low = std::min(low, p.first);
                high = std::max(high, p.first);
            }
            const RowSet r =
                conn_.select("SELECT VBU01, VBU14 FROM VBU1 WHERE VBU01 BETWEEN ? AND ?", {low, high});
            for (const auto& row : r.rows) stored[row[0].asInt()] = row[1].asCurrency();
            for (const auto& [account, basic] : planned_)
                if (stored[account] != basic)
                    throw Error("Demo account " + std::to_string(account) + " ended off its plan.");
        }
        pending_.clear();
        pendingIds_.clear();
        planned_.clear();
    }

    Currency giftFor(int type, Currency amount) {
        // Types 2 and 3 earn a gift only on amounts of 1000 or more.
        if (type == 2 && amount >= money(1000)) return amount.mul(Currency::fromRaw(500));     // 5%
        if (type == 3 && amount >= money(1000)) return amount.mul(Currency::fromRaw(1000));    // 10%
        // Type 4 earns 800 for each full 5000: 12000 gives 2 × 800 = 1600; anything below 5000
        // gives nothing.
        if (type == 4) return money(800) * (amount.units() / 5000);
        return Currency();
    }

    const PayMethod& payMethod() { return kPayMethods[rng_.weighted(kPayWeights)]; }

    // Appends a bill to the ledger; returns its id.
    std::int64_t postBill(std::int64_t account, std::int64_t patient, std::int64_t card, Balances& bal, DateTime when,
                          const Employee& op, const PayMethod& pm, Currency basic, Currency gift, Currency points,
                          Currency deposit, std::int64_t returns, int type, const std::string& memo,
                          int kind = 5) {
        // Keys are handed out in call order, the same order in which rows are queued in pending_,
        // which postLedgerRows checks against what the ledger writer returns.
        const std::int64_t bill = nextBill_++;
        bal.basic += basic;
        bal.gift += gift;
        bal.points += points;
        bal.deposit += deposit;
        // Only positive amounts count as money paid in, gift given or points earned.
        if (basic > Currency()) bal.paidIn += basic;
        if (gift > Currency()) bal.giftIn += gift;
        if (points > Currency()) bal.pointsIn += points;

        std::string orderNo;
        std::int64_t terminal = 0;
        // The outside payment is the basic amount plus the deposit; gift and points are not paid
        // for.
        Currency paid = basic + deposit;
        if (pm.channel != 0 && paid > Currency()) {
            // Classes "09" and "12" make "WX" orders, "10" and "13" make "ZFB" orders; then the
            // bill time and the bill key's last six digits.
            orderNo = (pm.cls[1] == '9' || pm.cls[1] == '2' ? "WX" : "ZFB") + when.format("yyyymmddhhnnss") +
                      printfText("%06lld", bill % 1000000);
            insOnline_->run({nextOnline_++, id(patient), std::int64_t(0), bill, std::int64_t(1),
                             printfText("YJ%010lld", bill), orderNo, std::int64_t(1), std::int64_t(1), std::int64_t(3),
                             std::string("会员充值"), paid, when.toDateTimeText(), Arg(Null{}),
                             static_cast<std::int64_t>(pm.channel)});
        } else if (std::string(pm.cls) == "02" && pm.id == 2 && paid > Currency()) {
            terminal = nextTerminal_++;
            insTerminal_->run({terminal, id(patient), printfText("POS%012lld", terminal * 104729 % 1000000000000LL),
                               paid, std::int64_t(1), Arg(Null{}), when.toDateTimeText(), std::string("会员充值")});
        }
        std::string depositMemo;
        // The memo records the deposit taken or returned as a positive amount with two decimals.
        if (deposit > Currency()) depositMemo = "押金:" + deposit.format(2);
        else if (deposit < Currency()) depositMemo = "退押金:-" + (-deposit).format(2);

        BillEntry e;
        e.account = account;
        e.card = card;
        e.returns = returns;
        e.kind = kind;
        e.type = type;
        e.orderNo = orderNo;
        e.memo = memo;
        e.depositMemo = depositMemo;
        e.basic = basic;
        e.gift = gift;
        e.points = points;
        e.deposit = deposit;
        e.payMethod = pm.name;
        e.payClass = pm.cls;
        e.employeeId = op.id;
        e.employeeNo = op.no;
        e.employeeName = op.name;
        e.terminalRecord = terminal;
        e.when = when;
        pending_.emplace_back(e);
        pendingIds_.push_back(bill);
        ++summary_.bills;
        return bill;
    }

    void consume(std::int64_t account, std::int64_t patient, std::int64_t card, Balances& bal, DateTime when) {
        const ConsumeKind& kind = kConsumeKinds[rng_.weighted(kConsumeWeights)];
        // An amount between 5.00 and 600.99, in whole cents.
        Currency amount = Currency::fromRaw(rng_.range(5, 600) * Currency::kScale + rng_.range(0, 99) * 100);
        // Basic money is spent first, then gift money; negative balances count as zero. For
        // example, 120 against basic 80 and gift 50 takes 80 and 40.
        Currency fromBasic = std::min(amount, std::max(bal.basic, Currency()));
        Currency fromGift = std::min(amount - fromBasic, std::max(bal.gift, Currency()));
        // Nothing is written when the account has neither basic nor gift money left.
        if ((fromBasic + fromGift).isZero()) return;
        // Points are a tenth of the basic units, rounded down: 80 units earn 8.
        Currency points = Currency::fromUnits(fromBasic.units() / 10);
        writeConsumption(account, patient, card, bal, when, kind, fromBasic, fromGift, points, 0, kind.what);
        if (rng_.permille(30)) {
            // The charge is refunded: the money and the points go back.
            writeConsumption(account, patient, card, bal, laterThan(when), kind, -fromBasic, -fromGift, -points, 1,
                             "退费");
        }
    }

    void writeConsumption(std::int64_t account, std::int64_t patient, std::int64_t card, Balances& bal, DateTime when,
                          const ConsumeKind& kind, Currency basic, Currency gift, Currency points, int status,
                          const std::string& memo) {
        const std::int64_t id = nextConsumption_++;
        // Refunds pass negative amounts, which puts the money back and takes the points away.
        bal.basic -= basic;
        bal.gift -= gift;
        bal.points += points;
        // Only positive points count toward the total earned.
        if (points > Currency()) bal.pointsIn += points;
        std::int64_t charge = 0;
        // Accounts with no patient (stored-value cards) write no charge row, and their consumption
        // refers to charge 0.
        if (patient > 0) {
            charge = nextCharge_++;
            // The charge row is written with status 1 and the amount taken from both balances.
            insCharge_->run({charge, patient, static_cast<std::int64_t>(kind.business), std::string(kind.what),
                             basic + gift, std::int64_t(1), when.toDateTimeText()});
        }
        const Employee& op = rng_.pick(kCashiers);
        ConsumptionEntry e;
        e.account = account;
        e.card = card;
        e.charge = charge;
        e.type = kind.code;
        e.status = status;
        e.basic = basic;
        e.gift = gift;
        e.points = points;
        e.employeeId = op.id;
        e.employeeName = op.name;
        e.memo = memo;
        e.when = when;
        pending_.emplace_back(e);
        pendingIds_.push_back(id);
        ++summary_.consumptions;
    }

    void addPendingCharges(std::int64_t patient) {
        // One to three charges with status 0 from the last four days, with no ledger rows.
        int n = static_cast<int>(rng_.range(1, 3));
        for (int k = 0; k < n; ++k) {
            const ConsumeKind& kind = kConsumeKinds[rng_.weighted(kConsumeWeights)];
            DateTime when = today_.addDays(-rng_.range(0, 3)).addMs(rng_.range(8, 16) * 3600000LL);
            insCharge_->run({nextCharge_++, patient, static_cast<std::int64_t>(kind.business), std::string(kind.what),
                             Currency::fromRaw(rng_.range(20, 900) * Currency::kScale + rng_.range(0, 9) * 1000),
                             std::int64_t(0), when.toDateTimeText()});
        }
    }

    void addDiscountCard(const Patient& p, DateTime created) {
        // Positions 1..3 give the ids 2, 3 and 4.
        const MemberType& type = kTypes[rng_.range(1, 3)];
        DateTime issued = laterThan(created);
        insDiscount_->run({nextDiscount_++, p.id, std::string(type.name), std::string(type.feeClass),
                           rng_.permille(500) ? Arg(std::string(rng_.pick(kMemberStaff).name)) : Arg(Null{}),
                           rng_.permille(700) ? std::string("9999-12-30") : issued.addYears(1).toDateText(),
                           issued.toDateTimeText(), static_cast<std::int64_t>(rng_.permille(900) ? 1 : 2),
                           std::int64_t(5), std::string("刘洋")});
    }

    // Stored-value cards: sold from a stock-in batch with a pre-charge, not
    // linked to a patient.
    void addStoredValueCards(int count) {
        // A patient with id 0 leaves the account's VAA01 empty and stops writeConsumption from
        // writing charge rows.
        Patient none;
        none.memberType = 1;
        for (int k = 0; k < count; ++k) {
            // Evenly spaced over the span: with count 2 the cards are sold at one third and two
            // thirds of it, with the time moved to between 10:00 and 16:00.
            DateTime created = start_.addMs((today_.ms() - start_.ms()) / (count + 1) * (k + 1));
            created = created.date().addMs(10 * 3600000LL + rng_.range(0, 6 * 3600) * 1000LL);
            Batch& batch = takeBatch(2, created);
            addAccount(none, created, 2, 0, &batch);
        }
    }

    // --- cards and stock ------------------------------------------------------

    Batch& takeBatch(int type, DateTime when) {
        // Reuses the oldest batch of this type that still has numbers; a new batch is opened only
        // when all are used up.
        for (auto& b : batches_)
            if (b.type == type && b.used < b.quantity) return b;
        Batch b;
        b.id = nextBatch_++;
        b.type = type;
        b.prefix = type == 1 ? "HY" : type == 2 ? "CZ" : "XF";
        // Member-card batches hold 1000 numbers, the others 200.
        b.quantity = type == 1 ? 1000 : 200;
        b.first = 1;
        // A new batch continues after the highest range of its type: two member batches give
        // numbers 1..1000 and 1001..2000.
        for (const auto& old : batches_)
            if (old.type == type) b.first = std::max(b.first, old.first + old.quantity);
        b.preCharge = type == 2 ? money(200) : Currency();
        // A batch counts as opened at 09:00 the day before its first use, so its cards exist
        // before they are issued.
        b.opened = when.date().addDays(-1).addMs(9 * 3600000LL);
        // Batch keys alternate between the two member staff by parity.
        b.createdBy = kMemberStaff[b.id % 2].id;
        batches_.push_back(b);
        // batches_ is a deque, so this reference stays valid when later batches are added.
        return batches_.back();
    }

    Card newCardNumber(Batch* batch) {
        Card c;
        c.id = nextCard_++;
        if (batch) {
            // A batch number is the prefix and the next unused number in eight digits; taking it
            // moves used forward.
            c.number = batch->prefix + printfText("%08lld", batch->first + batch->used);
            ++batch->used;
        } else {
            c.number = "WR" + printfText("%08lld", c.id);
        }
        return c;
    }

    // The identity a card carries: distinct for distinct cards of one seed.
    std::string cardIdentity() {
        char buf[24];
        std::snprintf(buf, sizeof buf, "%016llX",
                      static_cast<unsigned long long>(mix64((seed_ * 0x9E3779B97F4A7C15ull) ^ static_cast<std::uint64_t>(++cardSerial_))));
        return buf;
    }

    void insertCard(const Card& c, std::int64_t account, Batch* batch, int status, DateTime created, DateTime issued,
                    DateTime ended, const Employee& op) {
        // The card row holds the identity and its MD5 hex digest.
        std::string identity = cardIdentity();
        insCard_->run({
            c.id, account > 0 ? Arg(account) : Arg(Null{}), batch ? batch->id : std::int64_t(0), identity,
            md5Hex(identity), c.number, static_cast<std::int64_t>(status),
            (batch ? batch->opened : created).toDateTimeText(),
            status >= 2 ? Arg(issued.toDateTimeText()) : Arg(Null{}), std::string("9999-12-31"),
            ended.ms() != 0 ? Arg(ended.toDateTimeText()) : Arg(Null{}), static_cast<std::int64_t>(op.id),
            std::string(op.name), batch ? Arg(batch->createdBy) : Arg(Null{}),
            ended.ms() != 0 ? Arg(std::string(op.name)) : Arg(Null{}),
        });
        ++summary_.cards;
    }

    // Writes the stock-in records and the cards still in stock: written
    // cards (1), a few voided as damaged (5), and in the newest member-card
    // batch some not yet written (0).
    void finishBatches() {
        for (Batch& b : batches_) {
            // Counted before the loop, so the stock-in row records every number not issued to an
            // account.
            int inStock = b.quantity - b.used;
            // Every remaining number gets a card row, so each number of every batch appears once.
            for (int k = b.used; k < b.quantity; ++k) {
                Card c;
                c.id = nextCard_++;
                c.number = b.prefix + printfText("%08lld", b.first + k);
                // The last 20 of a member batch stay unwritten (0) and every 97th number is voided
                // (5). For example, with 1000 numbers and 300 used, 388 is voided and 980..999 are
                // unwritten.
                int status = (b.type == 1 && k >= b.quantity - 20) ? 0 : (k % 97 == 0 ? 5 : 1);
                insertCard(c, 0, &b, status, b.opened, DateTime(), DateTime(), kCashiers[0]);
            }
            // Each batch creator is one of kMemberStaff's two employees.
            const Employee& op = b.createdBy == 5 ? kMemberStaff[0] : kMemberStaff[1];
            insBatch_->run({
                b.id, printfText("RK%08lld", b.id), static_cast<std::int64_t>(b.type), std::string("会员卡入库明细"),
                std::int64_t(5), b.prefix, std::to_string(b.first), std::to_string(b.first + b.quantity - 1),
                static_cast<std::int64_t>(b.quantity), b.preCharge, static_cast<std::int64_t>(inStock),
                b.opened.toDateTimeText(), Arg(Null{}), std::int64_t(10), static_cast<std::int64_t>(op.id),
                std::string(op.name),
            });
        }
    }

    Connection& conn_;
    Rng rng_;
    std::uint64_t seed_;
    SpellCodeFn spell_;
    DateTime today_, end_, start_;
    std::int64_t nextPatient_, nextAccount_, nextCard_, nextBill_, nextConsumption_, nextBatch_, nextCharge_,
        nextTerminal_, nextOnline_, nextIntroducer_, nextDiscount_, nextContract_;
    std::int64_t cardSerial_ = 0;
    // Ledger rows of the accounts made since the last post, with the keys the
    // generator gave them, and each of those accounts' planned basic balance
    // (accounts come in key order, a few at a time).
    static constexpr std::size_t kLedgerBatch = 4096;
    std::vector<LedgerEntry> pending_;
    std::vector<std::int64_t> pendingIds_;
    std::vector<std::pair<std::int64_t, Currency>> planned_;
    // Holds every batch made during this run; takeBatch and newCardNumber change them in place.
    std::deque<Batch> batches_;  // stable addresses while batches are added
    // Status-1 accounts, in creation order, from which introducers are drawn.
    std::vector<std::int64_t> accountsSeen_;
    DemoSummary summary_;

    // The ledger writer reads and updates accounts, so this inserter is flushed before each post.
    std::optional<Rows> insAccount_;  // flushed before the ledger writer reads the accounts
    std::optional<Rows> insPatient_, insCard_, insCharge_, insTerminal_, insOnline_, insIntroducer_, insDiscount_,
        insContract_, insBatch_;
};

}  // namespace

DemoSummary generateDemoData(Connection& conn, int patients, const DemoOptions& options) {
    // A count of zero or below returns an empty summary without touching the database.
    if (patients <= 0) return {};
    if (schemaVersion(conn) != latestSchemaVersion())
        throw Error("Demo data needs the latest schema (version " + std::to_string(latestSchemaVersion()) + ").");
    const bool server = conn.engine() == Engine::PostgreSQL;
    // A larger page cache while the indexes of a big batch grow; set back after.
    const std::int64_t cache = server ? 0 : conn.scalar("PRAGMA cache_size").asInt();
    if (!server) conn.execScript("PRAGMA cache_size = -65536");
    // Called on both success and failure so the connection leaves with its earlier cache size.
    auto restore = [&] {
        if (!server) conn.execScript("PRAGMA cache_size = " + std::to_string(cache));
    };
    conn.exec(db::beginWrite(conn));
    try {
        // Rows refer to rows written later in the same transaction.
        conn.exec(server ? "SET CONSTRAINTS ALL DEFERRED" : "PRAGMA defer_foreign_keys = ON");
        // Called before the Generator reads its starting keys, and again after it wrote rows with
        // keys of its own.
        db::syncKeySequences(conn);
        DemoSummary summary;
        {
            // The generator lives only in this block, so its inserters are destroyed before the
            // commit.
            Generator g(conn, options);
            summary = g.run(patients);
        }
        db::syncKeySequences(conn);
        conn.exec("COMMIT");
        restore();
        return summary;
    } catch (...) {
        // Rolls back only when a transaction is still open, then sets the cache back and rethrows
        // the original error.
        if (conn.inTransaction()) conn.exec("ROLLBACK");
        restore();
        throw;
    }
}

}  // namespace ks::refdb
