#pragma once

// Enumerations shared by the client data set, its fields and its packets. The names are the
// ones every data module is written with.

#include <QByteArray>
#include <QFlags>

#include <cstdint>

enum TFieldType : uint8_t {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftDataSet,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
    ftFixedWideChar,
    ftWideMemo,
    ftLongWord,
    ftShortint,
    ftByte,
    ftExtended,
    ftSingle
};

// The classes of field types, in one place for every caller.

// Fixed-size text: string, wide string and their fixed-width forms (not GUIDs, not memos).
constexpr bool IsStringType(TFieldType t) {
    return t == ftString || t == ftWideString || t == ftFixedChar || t == ftFixedWideChar;
}
// Text kept as a blob.
constexpr bool IsMemoType(TFieldType t) {
    return t == ftMemo || t == ftWideMemo || t == ftFmtMemo;
}
// Every type whose value is text: strings, GUIDs and memos.
constexpr bool IsTextType(TFieldType t) {
    return IsStringType(t) || t == ftGuid || IsMemoType(t);
}
// Values kept outside the record: binary, pictures and memos.
constexpr bool IsBlobType(TFieldType t) {
    return t == ftBlob || t == ftGraphic || IsMemoType(t);
}
constexpr bool IsIntegerType(TFieldType t) {
    return t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc || t == ftLargeint ||
           t == ftLongWord || t == ftShortint || t == ftByte;
}
constexpr bool IsBcdType(TFieldType t) {
    return t == ftBCD || t == ftFMTBcd;
}
// Numbers with a fraction: floating point, currency and BCD.
constexpr bool IsFloatType(TFieldType t) {
    return t == ftFloat || t == ftCurrency || t == ftSingle || t == ftExtended || IsBcdType(t);
}
constexpr bool IsNumericType(TFieldType t) {
    return IsIntegerType(t) || IsFloatType(t);
}
// Dates and times of day.
constexpr bool IsDateType(TFieldType t) {
    return t == ftDate || t == ftTime || t == ftDateTime || t == ftTimeStamp;
}
// Values that name a day: date, date and time, time stamp (not a time of day alone).
constexpr bool IsDayType(TFieldType t) {
    return t == ftDate || t == ftDateTime || t == ftTimeStamp;
}

enum TFieldKind : uint8_t { fkData, fkCalculated, fkLookup, fkInternalCalc };

enum TDataSetState : uint8_t {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsCalcFields,
    dsFilter,
    dsNewValue,
    dsOldValue
};

enum TUpdateStatus : uint8_t { usUnmodified, usModified, usInserted, usDeleted };

enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

enum TProviderFlag : uint8_t { pfInUpdate = 1, pfInWhere = 2, pfInKey = 4, pfHidden = 8 };
Q_DECLARE_FLAGS(TProviderFlags, TProviderFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TProviderFlags)

enum TLocateOption : uint8_t { loCaseInsensitive = 1, loPartialKey = 2 };
Q_DECLARE_FLAGS(TLocateOptions, TLocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TLocateOptions)

enum TFilterOption : uint8_t { foCaseInsensitive = 1, foNoPartialCompare = 2 };
Q_DECLARE_FLAGS(TFilterOptions, TFilterOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFilterOptions)

enum TIndexOption : uint8_t { ixPrimary = 1, ixUnique = 2, ixDescending = 4, ixCaseInsensitive = 8 };
Q_DECLARE_FLAGS(TIndexOptions, TIndexOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TIndexOptions)

// dfXML and dfXMLUTF8 both write UTF-8 with the encoding declared.
enum TDataPacketFormat : uint8_t { dfBinary, dfXML, dfXMLUTF8 };

// A bookmark names one record of one opened data set; it stays valid while that record exists.
using TBookmark = QByteArray;

// Row status bytes of the packet format.
namespace kvo::data::status {
constexpr uint8_t Unmodified = 0x00;
constexpr uint8_t Original = 0x01;
constexpr uint8_t Deleted = 0x02;
constexpr uint8_t Inserted = 0x04;
constexpr uint8_t Modified = 0x08;
constexpr uint8_t Unused = 0x20;
constexpr uint8_t DetailsChanged = 0x40;
} // namespace kvo::data::status
