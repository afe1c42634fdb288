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
