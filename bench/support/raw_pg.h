#pragma once
// A bare libpq connection for the benchmarks' bare side on a server: the rows
// of a SELECT as text into plain vectors, NULLs counted.
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "support/reference_db.h"

namespace ks::bench {

class RawPg {
public:
    explicit RawPg(const std::string& uri) : c_(PQconnectdb(uri.c_str())) {
        if (PQstatus(c_) != CONNECTION_OK) {
            const std::string e = PQerrorMessage(c_);
            PQfinish(c_);
            throw std::runtime_error(e);
        }
    }
    ~RawPg() { PQfinish(c_); }
    RawPg(const RawPg&) = delete;
    RawPg& operator=(const RawPg&) = delete;

    void selectInto(const std::string& sql, RawRows& out) {
        PGresult* r = PQexec(c_, sql.c_str());
        if (PQresultStatus(r) != PGRES_TUPLES_OK) {
            const std::string e = PQresultErrorMessage(r);
            PQclear(r);
            throw std::runtime_error(e + " in " + sql);
        }
        const int rows = PQntuples(r), n = PQnfields(r);
        for (int i = 0; i < rows; ++i) {
            ++out.rows;
            out.firstColumn.push_back(n > 0 ? std::atoll(PQgetvalue(r, i, 0)) : 0);
            for (int c = 0; c < n; ++c) {
                if (PQgetisnull(r, i, c)) ++out.nulls;
                else out.texts.emplace_back(PQgetvalue(r, i, c), static_cast<std::size_t>(PQgetlength(r, i, c)));
            }
        }
        PQclear(r);
    }
    // Prints the plan of `sql`; stops when a line names one of `wholeReads`
    // (e.g. "Seq Scan on vcb1").
    void printPlan(const std::string& title, const std::string& sql, std::initializer_list<const char*> wholeReads) {
        RawRows plan;
        selectInto("EXPLAIN " + sql, plan);
        std::printf("-- plan (server): %s\n", title.c_str());
        bool whole = false;
        for (const std::string& line : plan.texts) {
            std::printf("   %s\n", line.c_str());
            for (const char* w : wholeReads) whole = whole || line.find(w) != std::string::npos;
        }
        if (whole) throw std::runtime_error(title + " reads a table whole");
    }

private:
    PGconn* c_;
};

}  // namespace ks::bench
