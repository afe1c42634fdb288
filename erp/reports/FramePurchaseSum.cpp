/*
 * Adds up purchase lines into one row per product code, with purchases, returns and their balance
 * side by side. SetDmPurchase stores the module and builds; InnerBuildResult first walks the
 * module's lines, finding or appending each product's row, then walks the result to work out the
 * balances. It moves the cursor of the module's own dataset and puts it back on the first line at
 * the end.
 */
#include "erp/reports/FramePurchaseSum.h"

#include "erp/reports/DmPurchase.h"
#include "erp/workspace/StockFields.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"

using namespace Qt::StringLiterals;
using stock_fields::Money;

TFramePurchaseSum::TFramePurchaseSum(QWidget* Owner)
    : TFrameReportPage(Owner, {.Key = u"采购报表汇总"_s,
                               .ModuleName = u"采购报表"_s,
                               .GroupFields = u"ProductType;ProductBrand"_s,
                               .SortFields = u"ProductType,ShopProductName"_s,
                               .SearchField = u"ShopProductName"_s,
                               .Commands = rcExport,
                               .KeepFieldsOrder = false,
                               // Purchase amounts are the goods' first cost.
                               .CostFields = {u"InTotal"_s, u"OutTotal"_s, u"SumTotal"_s}}) {
    // Captions such as "采购|数量" and "采购|金额" share the part before the bar, which groups the
    // purchase, return and balance columns in pairs. ProductCode is hidden, yet it must stay
    // declared: it is the key by which lines find their row.
    DeclareResult({{u"ProductType", u"商品类别", ftWideString, 30},
                   {u"ProductSubType", u"商品子类别", ftWideString, 30},
                   {u"ShopProductName", u"商品全称", ftWideString, 100},
                   {u"ProductBrand", u"商品品牌", ftWideString, 30},
                   {u"ProductName", u"商品型号", ftWideString, 60},
                   {u"ProductCode", u"商品编码", ftWideString, 30, fsHidden},
                   {u"ProductEquip", u"商品规格", ftWideString, 60},
                   {u"ProductUnit", u"单位", ftWideString, 10},
                   {u"InQuantity", u"采购|数量", ftInteger},
                   Money(u"InTotal", u"采购|金额"),
                   {u"OutQuantity", u"退货|数量", ftInteger},
                   Money(u"OutTotal", u"退货|金额"),
                   {u"SumQuantity", u"合计|数量", ftInteger},
                   Money(u"SumTotal", u"合计|金额")},
                  {u"ProductType", u"ProductBrand", u"ShopProductName", u"InQuantity", u"InTotal",
                   u"OutQuantity", u"OutTotal", u"SumQuantity", u"SumTotal", u"ProductCode", u"ProductName",
                   u"ProductEquip", u"ProductUnit", u"ProductSubType"});
    if (TField* f = CdsResult()->FindField(u"ProductCode"_s)) f->setAlignment(taCenter);
}

// The module must be stored before Build, as InnerBuildResult takes its lines from m_dmPurchase.
void TFramePurchaseSum::SetDmPurchase(TDmPurchase* Module) {
    m_dmPurchase = Module;
    Build(Module);
}

void TFramePurchaseSum::InnerBuildResult() {
    RestartResult();
    TClientDataSet* lines = m_dmPurchase->CdsPurchaseStock();
    TClientDataSet* result = CdsResult();
    // FindKey below searches by the current index, so without this one it could not find a
    // product's row by its code.
    result->setIndexFieldNames(u"ProductCode"_s);
    const QStringList names = {u"ProductType"_s, u"ProductSubType"_s, u"ShopProductName"_s, u"ProductBrand"_s,
                               u"ProductName"_s, u"ProductCode"_s,    u"ProductEquip"_s,    u"ProductUnit"_s};
    const TField* code = lines->FieldByName(u"ProductCode"_s);
    const TField* type = lines->FieldByName(u"BillType"_s);
    const TField* quantity = lines->FieldByName(u"Quantity"_s);
    const TField* total = lines->FieldByName(u"Total"_s);
    // Adds a line's value to a result cell, as integer or as Currency by the cell's type. An empty
    // cell counts as 0, so a new row needs no zeros set first. With absolute set, a return line of
    // -2 pieces for -200 adds 2 and 200.
    const auto add = [result](const QString& field, const TField* from, bool absolute) {
        TField* to = result->FieldByName(field);
        if (to->DataType() == ftInteger) {
            const int v = from->AsInteger();
            to->setAsInteger(to->AsInteger() + (absolute ? std::abs(v) : v));
        } else {
            const Currency v = from->AsCurrency();
            to->setAsCurrency(to->AsCurrency() + (absolute && v.raw() < 0 ? -v : v));
        }
    };
    {
        TQuietScope quiet(result);
        for (lines->First(); !lines->Eof(); lines->Next()) {
            const QString kind = type->AsString();
            const bool in = kind == u"采购入库单";
            // An unknown bill type stops the whole build rather than being counted on the wrong
            // side. Rows posted before it stay in the result.
            if (!in && kind != u"采购退货出库单") throw EKvoError(u"错误的单据类别："_s + kind);
            if (result->FindKey({code->AsString()})) {
                result->Edit();
            } else {
                result->Append();
                // The descriptive fields come from the first line met for the code; later lines
                // add just their quantities and amounts, even if their name or type differs.
                for (const QString& n : names)
                    result->FieldByName(n)->setValue(lines->FieldByName(n)->Value());
            }
            add(in ? u"InQuantity"_s : u"OutQuantity"_s, quantity, !in);
            add(in ? u"InTotal"_s : u"OutTotal"_s, total, !in);
            result->Post();
        }
        // The balance waits until all lines are in, whatever their order. With 10 bought for 1000
        // and 2 returned for 200 it is 8 and 800. A product never returned keeps empty return
        // cells, which count as 0 here. The key is not touched, so posting does not move the row
        // in the index being walked.
        for (result->First(); !result->Eof(); result->Next()) {
            result->Edit();
            result->FieldByName(u"SumQuantity"_s)
                ->setAsInteger(result->FieldByName(u"InQuantity"_s)->AsInteger() -
                               result->FieldByName(u"OutQuantity"_s)->AsInteger());
            result->FieldByName(u"SumTotal"_s)
                ->setAsCurrency(result->FieldByName(u"InTotal"_s)->AsCurrency() -
                                result->FieldByName(u"OutTotal"_s)->AsCurrency());
            result->Post();
        }
    }
    // Both cursors go back to the first row after the block above has ended the quiet scope.
    lines->First();
    result->First();
}
