#pragma once

// The persistent fields of a data module's data set, declared as a table:
//
//   CdsProduct = DeclareDataSet(this, u"CdsProduct"_s, {
//       {u"ProductId", u"", ftGuid, 38, fsKey | fsHidden},
//       {u"ProductType", u"商品类别", ftWideString, 30, fsRequired},
//       {u"Price", u"服务价格", ftCurrency, 0, 0, u"###,###,###,##0.00", u"############0.00"},
//   });
//
// Packets are bound to these fields by name when they arrive, so a field the server no longer
// sends is an error at once, not a blank column later.

#include "platform/data/DataTypes.h"

#include <QString>

#include <initializer_list>
#include <vector>

class QObject;
class TClientDataSet;

// The display format of money columns.
inline constexpr const char16_t* MoneyDisplayFormat = u"###,###,###,##0.00";

enum TFieldSpecFlag : unsigned {
    fsRequired = 1, // the before-post rules refuse it empty ("<label> 不能空白")
    fsHidden = 2,   // not shown unless a grid names it as a column
    fsKey = 4,      // identifies the row when saving (in-update, in-where, in-key)
    fsNotSent = 8,  // shown but never sent back (no provider flags): names beside an id
    fsReadOnly = 16,
    fsNotInWhere = 32, // sent, but not compared when the server finds the row again (in-update only)
    // The client composes the text from other rows or fields (remarks joined per bill, names put
    // together, categories folded): the field holds the whole text, whatever its length, and its
    // size is only the width it is shown at (DisplayWidth). A width refuses what a user types or
    // sends, never what the client built itself.
    fsComposed = 64
};

struct TFieldSpec {
    const char16_t* Name;
    const char16_t* Label = u"";
    TFieldType Type = ftWideString;
    int Size = 0;
    unsigned Flags = 0;
    const char16_t* DisplayFormat = nullptr;
    const char16_t* EditFormat = nullptr;
};

// Adds the fields to DataSet in the order given.
void DeclareFields(TClientDataSet* DataSet, std::initializer_list<TFieldSpec> Fields);
// The same from a table built in code (a family of sets sharing most of their fields).
void DeclareFields(TClientDataSet* DataSet, const std::vector<TFieldSpec>& Fields);
// A data set named Name owned by Owner, with the fields.
TClientDataSet* DeclareDataSet(QObject* Owner, const QString& Name, std::initializer_list<TFieldSpec> Fields);
TClientDataSet* DeclareDataSet(QObject* Owner, const QString& Name, const std::vector<TFieldSpec>& Fields);
