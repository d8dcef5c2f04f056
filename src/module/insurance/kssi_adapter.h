#pragma once
// TKSSIAdapter: the module's side of the host's insurance component
// "Ks.Insurance". It finds the component (anew for every call), tells how many
// insurance services the workstation has, runs the component's commands and
// keeps the component's last error. One instance lives from the module's start
// to its release (KSSIAdapterCallback).
//
// Commands: 100001 (parameter 0, empty text) answers <ROOT><COUNT>n</COUNT></ROOT>;
// 100210 (parameter: the institution IAA01) takes a row document with the
// personal information and registration records and answers it filled in.
// Results: 1 success, 2 cancelled by the person, 3 failure (GetLastError).
#include <initializer_list>
#include <string>
#include <string_view>

#include "kestrel/interfaces.h"
#include "memtable/mem_table.h"

namespace ksc {

class TKSSIDataSet;

inline constexpr int kSIResultOk = 1;
inline constexpr int kSIResultCancelled = 2;
inline constexpr int kSIResultFailed = 3;
inline constexpr int kSICommandCount = 100001;
inline constexpr int kSICommandReadCard = 100210;

class TKSSIAdapter {
public:
    // The component; the last error is cleared first. Fails with
    // "启动组件Ks.Insurance失败！" when the host has none.
    ks::ComPtr<ks::IKSExtention> GetComponent();
    // Runs Command with Param; Text carries the request in and the reply out.
    // Answers 1 (last error cleared), 2, or 3 with the component's error text as
    // the last error. An answer outside 1 to 3 or a failed call counts as 3 with
    // a text that says so. Fails only when there is no component.
    int Execute(int Command, int Param, std::string& Text);
    // The number of insurance services: 0 without "KsInsurance.Dll" in the host's
    // working folder (the component is then not asked) and on any failure.
    int InsuranceCount();
    // The IAA01 of the institution with the lowest ROWNR; 0 when Table is null,
    // closed or empty, or that ROWNR is not above 0. Table is left sorted by ROWNR
    // on its first row.
    static int DefaultInstitution(ks::MemTable* Table);
    const std::string& LastError() const { return lastError_; }

    // The exchange of records with the component: a new row document holding
    // Records at their node paths is sent as Command with Param; on 1 the reply is
    // loaded into the document and every record read back from it. Answers the
    // result, LastError() telling why on 3. A reply that is not a well-formed
    // document, or whose values do not fit their columns, is a failure (3) too;
    // the records then hold no reply to be used.
    int ExchangeRecords(int Command, int Param, std::initializer_list<TKSSIDataSet*> Records);

private:
    std::string lastError_;
};

// The shared adapter while the module runs; throws ks::Error otherwise.
TKSSIAdapter& KSSIAdapter();
bool KSSIAdapterExists();
// The application object's event handler: the start event creates the adapter and
// the log folder "SIlog/" in the host program's folder, the release event frees it.
void KSSIAdapterCallback(int event);

}  // namespace ksc
