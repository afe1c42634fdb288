#pragma once

// The fields of the stock queries' result sets, shared by the own and the channel stock.

#include "toolkit/FieldSpec.h"

#include <vector>

class QObject;
class QString;
class TClientDataSet;

namespace stock_fields {

TFieldSpec Amount(const char16_t* name, const char16_t* label, unsigned flags = 0);
TFieldSpec Date(const char16_t* name, const char16_t* label, unsigned flags = 0);
TFieldSpec Text(const char16_t* name, const char16_t* label, int size, unsigned flags = 0);
TFieldSpec Int(const char16_t* name, const char16_t* label, unsigned flags = 0);
TFieldSpec Id(const char16_t* name);
// Money summed on the client (currency), shown with two decimals.
TFieldSpec Money(const char16_t* name, const char16_t* label, unsigned flags = 0);
// Whole days ("12 天").
TFieldSpec Days(const char16_t* name, const char16_t* label, unsigned flags = 0);
// In-stock records (own and channel stock: the channel has no depot).
std::vector<TFieldSpec> InFields(bool depots);
// Out-stock records; the channel has no depot, order or member.
std::vector<TFieldSpec> OutFields(bool own);
// What a scanned code needs of its in-stock record: the bill line it becomes and its depot.
// A scan asks for these alone, so the answer stays small (a till scans all day).
std::vector<TFieldSpec> ScanFields();
// Their names as a query's select list.
QString ScanSelect();
// A result set of those fields, owned by owner.
TClientDataSet* Declare(QObject* owner, const QString& name, const std::vector<TFieldSpec>& fields);

} // namespace stock_fields
