// The member list filter: any salesman, operator name and status selection make
// a WHERE text whose quotes stay balanced, so no value leaves its literal.
#include "fuzz_input.h"
#include "module/member/member_filter.h"

namespace {

// Whether every single quote of the text opens or closes a literal or is doubled
// inside one.
bool QuotesBalanced(std::string_view sql) {
    bool inside = false;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        if (sql[i] != '\'') continue;
        if (inside && i + 1 < sql.size() && sql[i + 1] == '\'') {
            ++i;
            continue;
        }
        inside = !inside;
    }
    return !inside;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = ks::fuzz::split(ks::fuzz::text(data, size));
    const auto names = ks::fuzz::split(parts.second);
    const std::string_view status = parts.first, salesman = names.first, name = names.second;
    ksc::TMemberListFilter filter;
    filter.Reset(ks::DateTime::fromDate(2024, 6, 30));
    filter.Status = std::string(status);
    filter.Salesman = std::string(salesman);
    filter.OperatorName = std::string(name);
    filter.OperatorId = size > 3 ? data[size - 1] - 128 : 0;
    filter.RowLimit = size > 4 ? data[size - 2] * 1000 - 1000 : 50;
    for (int code = -1; code <= 3; ++code) (void)ksc::StatusSelected(status, code);
    ks::fuzz::refusing([&] {
        const std::string where = ksc::BuildMemberListWhere(filter);
        ks::fuzz::require(QuotesBalanced(where));
        ks::fuzz::require(where.find(';') == std::string::npos || salesman.find(';') != std::string_view::npos);
    });
    return 0;
}
