#pragma once
// Data exchange between module and host dialogs: the module's datasets and fields
// as the host sees them (IKSField, IKSDataSet), the find callback (IKSFindEvent),
// the host's pick list (IKSDataPicker with its parameter lists IKSParams), the
// host's find dialog (IKSFindDialog), the host's grid settings (IKSGridConfig) and
// the host's printing (IKSPrint). Slot numbers count QueryInterface as 0; the
// declaration order is the slot order. Conventions as in interfaces.h.
#include <cstdint>

#include "kestrel/guids.h"
#include "kestrel/interfaces.h"
#include "kestrel/strings.h"
#include "kestrel/types.h"
#include "kestrel/unknown.h"
#include "kestrel/xml.h"

namespace ks {

// Field type codes of IKSField::GetDataType.
enum KsFieldType : std::int32_t {
    kFtUnknown = 0,
    kFtString = 1,
    kFtSmallint = 2,
    kFtInteger = 3,
    kFtWord = 4,
    kFtBoolean = 5,
    kFtFloat = 6,
    kFtCurrency = 7,
    kFtBCD = 8,
    kFtDate = 9,
    kFtTime = 10,
    kFtDateTime = 11,
    kFtBlob = 15,
    kFtMemo = 16,
    kFtGraphic = 17,
    kFtWideString = 24,
    kFtLargeint = 25,
    kFtWideMemo = 38,
};

// One field of a dataset (implemented by the module). Reads answer the dataset's
// current record; writes need the dataset in the edit or insert state. A value
// that does not convert to the field's type, a write that the dataset refuses, or
// any call after the dataset's structure changed so that the field is gone, is a
// failed call (kFail) whose text GetLastError answers.
class IKSField : public IKsUnknown {
public:
    static constexpr KsGuid kIID = iid::IKSField;
    /*  3 */ virtual KsResult GetFieldName(KsStr* Name) = 0;
    /*  4 */ virtual KsResult GetDataType(std::int32_t* Type) = 0;  // KsFieldType
    /*  5 */ virtual KsResult GetSize(std::int32_t* Size) = 0;
    // 1-based position of the field in its dataset.
    /*  6 */ virtual KsResult GetFieldNo(std::int32_t* No) = 0;
    // The caller clears Value with variantClear. A null field answers kVtNull.
    /*  7 */ virtual KsResult GetValue(KsVariant* Value) = 0;
    /*  8 */ virtual KsResult SetValue(const KsVariant* Value) = 0;
    /*  9 */ virtual KsResult GetAsText(KsStr* Text) = 0;
    /* 10 */ virtual KsResult SetAsText(KsStrIn Text) = 0;
    /* 11 */ virtual KsResult GetIsNull(KsBool* IsNull) = 0;
    /* 12 */ virtual KsResult GetAsInteger(std::int32_t* Value) = 0;
    /* 13 */ virtual KsResult SetAsInteger(std::int32_t Value) = 0;
    /* 14 */ virtual KsResult GetAsFloat(double* Value) = 0;
    /* 15 */ virtual KsResult SetAsFloat(double Value) = 0;
    /* 16 */ virtual KsResult GetAsBoolean(KsBool* Value) = 0;
    /* 17 */ virtual KsResult SetAsBoolean(KsBool Value) = 0;
    // The text of the last failed call.
    /* 18 */ virtual KsResult GetLastError(KsStr* Text) = 0;

protected:
    ~IKSField() = default;
};

// A dataset (implemented by the module; the host's picker implements it for the
// picked row). Records are counted from 1. Failed calls have no text here.
class IKSDataSet : public IKsUnknown {
public:
    static constexpr KsGuid kIID = iid::IKSDataSet;
    /*  3 */ virtual KsResult GetActive(KsBool* Active) = 0;
    // The filter expression: comparisons of a field with a constant (=, <>, <, >,
    // <=, >=, LIKE with % and ? patterns, IS [NOT] NULL) joined by AND, OR, NOT
    // and parentheses; texts in single quotes. An expression the dataset cannot
    // read, longer than 64 KiB or nested deeper than 64 parentheses and NOTs is
    // a failed call.
    /*  4 */ virtual KsResult GetFilter(KsStr* Filter) = 0;
    /*  5 */ virtual KsResult SetFilter(KsStrIn Filter) = 0;
    /*  6 */ virtual KsResult GetFiltered(KsBool* Filtered) = 0;
    /*  7 */ virtual KsResult SetFiltered(KsBool Filtered) = 0;
    // The SQL text when the dataset is a query, else empty; SetSQL fails for a
    // dataset that is not a query.
    /*  8 */ virtual KsResult GetSQL(KsStr* Sql) = 0;
    /*  9 */ virtual KsResult SetSQL(KsStrIn Sql) = 0;
    /* 10 */ virtual KsResult GetRecNo(std::int32_t* RecNo) = 0;
    /* 11 */ virtual KsResult SetRecNo(std::int32_t RecNo) = 0;
    // Index counts from 0; null (kFalseResult) when out of range.
    /* 12 */ virtual KsResult FieldByNumber(std::int32_t Index, IKSField** Field) = 0;
    // The caller clears Value with variantClear. An unknown name fails.
    /* 13 */ virtual KsResult GetFieldValue(KsStrIn Name, KsVariant* Value) = 0;
    /* 14 */ virtual KsResult SetFieldValue(KsStrIn Name, const KsVariant* Value) = 0;
    /* 15 */ virtual KsResult GetRecordCount(std::int32_t* Count) = 0;
    /* 16 */ virtual KsResult Open() = 0;
    // Closes the dataset; a query then runs its text. -> RowsAffected: the rows a
    // query changed, -1 for a dataset that is not a query.
    /* 17 */ virtual KsResult Execute(std::int32_t* RowsAffected) = 0;
    /* 18 */ virtual KsResult Append() = 0;
    /* 19 */ virtual KsResult Insert() = 0;
    /* 20 */ virtual KsResult Cancel() = 0;
    /* 21 */ virtual KsResult Close() = 0;
    /* 22 */ virtual KsResult Delete() = 0;
    /* 23 */ virtual KsResult Edit() = 0;
    /* 24 */ virtual KsResult Post() = 0;
    /* 25 */ virtual KsResult DisableControls() = 0;
    /* 26 */ virtual KsResult EnableControls() = 0;
    // SuspendScroll saves and clears the dataset's before- and after-scroll
    // handlers (a second call while suspended does nothing); ResumeScroll puts
    // them back; FireScroll runs the saved handlers once, before-scroll first (the
    // dataset's own handlers when nothing is suspended).
    /* 27 */ virtual KsResult SuspendScroll() = 0;
    /* 28 */ virtual KsResult ResumeScroll() = 0;
    /* 29 */ virtual KsResult FireScroll() = 0;
    /* 30 */ virtual KsResult First() = 0;
    /* 31 */ virtual KsResult Prior() = 0;
    /* 32 */ virtual KsResult Next() = 0;
    /* 33 */ virtual KsResult Last() = 0;
    /* 34 */ virtual KsResult GetFieldCount(std::int32_t* Count) = 0;
    /* 35 */ virtual KsResult GetEof(KsBool* Eof) = 0;
    /* 36 */ virtual KsResult GetBof(KsBool* Bof) = 0;
    /* 37 */ virtual KsResult IsEmpty(KsBool* Empty) = 0;
    // FieldByName and FindField answer none (null and kFalseResult) for an
    // unknown name. Names compare without regard to case.
    /* 38 */ virtual KsResult FieldByName(KsStrIn Name, IKSField** Field) = 0;
    /* 39 */ virtual KsResult FindField(KsStrIn Name, IKSField** Field) = 0;
    // The text of the last failed call (an unreadable filter says what is wrong).
    /* 40 */ virtual KsResult GetLastError(KsStr* Text) = 0;

protected:
    ~IKSDataSet() = default;
};

// The module's answer to the find dialog (implemented by the module): searches
// the module's grid and moves its focus to the match. Answers kOk when a row was
// found and kFalseResult when not (the module has told the person why).
class IKSFindEvent : public IKsUnknown {
public:
    static constexpr KsGuid kIID = iid::IKSFindEvent;
    /*  3 */ virtual KsResult Find(KsStrIn Text, KsBool OnlyFocusedColumn, KsBool Forward, KsBool MatchCase) = 0;

protected:
    ~IKSFindEvent() = default;
};

// A list of typed parameters, by position from 0 (the picker's input and output
// lists). Values are kVtInt, kVtFloat, kVtString (and kVtNull for an unset one).
class IKSParams : public IKsUnknown {
public:
    static constexpr KsGuid kIID = iid::IKSParams;
    /*  3 */ virtual KsResult GetCount(std::int32_t* Count) = 0;
    // The caller clears Value with variantClear. Out of range fails.
    /*  4 */ virtual KsResult GetParam(std::int32_t Index, KsVariant* Value) = 0;
    // Resizes the list; new entries are null.
    /*  5 */ virtual KsResult SetCount(std::int32_t Count) = 0;
    /*  6 */ virtual KsResult GetLastError(KsStr* Text) = 0;
    // Out of range fails.
    /*  7 */ virtual KsResult SetParam(std::int32_t Index, const KsVariant* Value) = 0;

protected:
    ~IKSParams() = default;
};

// The host's common pick list (service "IKSDataPicker"). Execute shows the host's
// pick list ScriptNo with Text as the search text; on OK the picked row is the
// result set.
//
// Picker values (SetPickerValue):
//   2  the key field for Mode 2 (empty: the first column)
//   4  the dialog's title (empty: the host's default)
//   6  the key value for Mode 2
//   7  "1": a search text that matches exactly one row picks it without the dialog
//   8  the column definition: lines "Field=Caption" (CR LF separated) naming the
//      columns to show in that order; empty shows every column
// Mode 1 lists the rows matching Text; Mode 2 picks the row whose key field
// equals the key value without showing the dialog (OK false when none). Higher
// bits of Mode are accepted and have no effect in the reference host.
// Input parameters fill the pick list's placeholders (%s, %d, %0:s ...) in order;
// output parameters name fields of the pick list and, after a pick, hold the
// picked row's values of those fields.
class IKSDataPicker : public IKsUnknown {
public:
    static constexpr KsGuid kIID = iid::IKSDataPicker;
    // The picked row (a one-row dataset); null before the first pick.
    /*  3 */ virtual KsResult GetResultSet(IKSDataSet** DataSet) = 0;
    /*  4 */ virtual KsResult GetInputParams(IKSParams** Params) = 0;
    /*  5 */ virtual KsResult GetOutputParams(IKSParams** Params) = 0;
    /*  6 */ virtual KsResult GetPickerValue(std::int32_t Index, KsStr* Text) = 0;
    /*  7 */ virtual KsResult SetPickerValue(std::int32_t Index, KsStrIn Text) = 0;
    // Window: the owner window (0: the active one). -> OK: kTrue when a row was
    // picked. An unknown pick list or a failing statement is a failed call.
    /*  8 */ virtual KsResult Execute(KsHandle Window, std::int32_t ScriptNo, std::int32_t Mode, KsStrIn Text,
                                      KsBool* OK) = 0;
    /*  9 */ virtual KsResult GetLastError(KsStr* Text) = 0;

protected:
    ~IKSDataPicker() = default;
};

// The host's find dialog (service "IKSFindDialog"). With a find event set, each
// search of the dialog calls it; otherwise the dialog searches the dataset it was
// shown with (every field's text, from the record after the current one).
class IKSFindDialog : public IKsUnknown {
public:
    static constexpr KsGuid kIID = iid::IKSFindDialog;
    /*  3 */ virtual KsResult GetFindEvent(IKSFindEvent** Event) = 0;
    // Null clears it.
    /*  4 */ virtual KsResult SetFindEvent(IKSFindEvent* Event) = 0;
    // Shows the dialog modally. -> Result: 1 when the last search found a row,
    // 0 otherwise.
    /*  5 */ virtual KsResult ShowFind(IKSDataSet* DataSet, KsStrIn Caption, std::int32_t* Result) = 0;
    /*  6 */ virtual KsResult GetLastError(KsStr* Text) = 0;

protected:
    ~IKSFindDialog() = default;
};

// The host's grid settings (service "IKSGridConfig"): column layouts stored per
// signed-in user under a key of module, screen and view.
//
// The view description (ShowDialog) is XML text: root "Root" with the flags
// Indicator, Indicator_Serial, Footer, GroupBox, Fixed, ReadOnly ("1"/"0"), a
// child "CustomFilter" and one child "Ie" per column (ByBox, Name, Caption,
// Visible, Editing, ImeMode, Ime, Sizing, Width, Filter, Sort, Move, CellMerg and
// F_Sum, F_Average, F_Max, F_Min, F_Count or IsNum).
// The layout (GetLayout) is an element with the flags AutoWidth,
// Indicator_Serial, Indicator, CustomCaption, CellMerg, GroupBox, Footer,
// FooterFormat, Fixed and children "Ie" with Name, ByBox, Visible, Caption,
// Width, ImeMode, Ime, CellMerg, Move, Sort, Filter, Sizing, F_Sum, F_Average,
// F_Max, F_Min, F_Count. Flags are "1" for on.
class IKSGridConfig : public IKsUnknown {
public:
    static constexpr KsGuid kIID = iid::IKSGridConfig;
    /*  3 */ virtual KsResult SetModuleKey(KsStrIn Module) = 0;
    /*  4 */ virtual KsResult SetScreenKey(KsStrIn Screen) = 0;
    /*  5 */ virtual KsResult SetViewKey(KsStrIn View) = 0;
    // The stored layout of the current key; null and kFalseResult when none.
    /*  6 */ virtual KsResult GetLayout(TKSXMLNode** Layout) = 0;
    // Shows the settings dialog over Owner for the view Description; on
    // confirmation stores the layout. -> Confirmed.
    /*  7 */ virtual KsResult ShowDialog(KsHandle Owner, KsStrIn Description, KsBool* Confirmed) = 0;
    // Deletes the stored layout of the current key (none stored is no failure).
    /*  8 */ virtual KsResult DeleteLayout() = 0;
    /*  9 */ virtual KsResult GetLastError(KsStr* Text) = 0;

protected:
    ~IKSGridConfig() = default;
};

// The host's printing (service "IKSPrint"): print templates by kind, each a text
// with placeholders "[Name]" filled from key=value lines.
class IKSPrint : public IKSInterface {
public:
    static constexpr KsGuid kIID = iid::IKSPrint;
    // The templates of Kind as lines "id=Name" (CR LF separated), in id order.
    /*  6 */ virtual KsResult GetTemplates(KsStrIn Kind, KsStr* List) = 0;
    // Fills template TemplateId with Values (key=value lines, CR LF separated) and
    // prints it (the reference host writes the page to its print folder).
    // -> Printed: kTrue when done.
    /*  7 */ virtual KsResult PrintTemplate(std::int32_t TemplateId, KsStrIn Values, KsBool* Printed) = 0;

protected:
    ~IKSPrint() = default;
};

}  // namespace ks
