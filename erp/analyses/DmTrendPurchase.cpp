/*
 * Nets a year's purchase receipts against the purchase returns and derives an average price. Open
 * adds the receipts, subtracts the returns from the same measures and then walks the rows for
 * AvgPrice, in that order, since the average is taken from the net amount and the net quantity.
 * Both additions find their rows through the index "ItemName;M".
 */
#include "erp/analyses/DmTrendPurchase.h"

#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"

using namespace Qt::StringLiterals;

TDmTrendPurchase::TDmTrendPurchase(QObject* Owner) : TDmTrend(Owner) {
    SetRows(DeclareTrendRows(u"CdsInStock"_s,
                             {{u"FirstInTotal", u"采购金额", ftBCD, 4, 0, MoneyFormat, MoneyFormat},
                              {u"InQuantity", u"采购数量", ftInteger},
                              {u"AvgPrice", u"平均采购价", ftBCD, 4, 0, MoneyFormat, MoneyFormat}}));
    DeclareFigures(u"成本价"_s, {u"FirstInTotal"_s, u"AvgPrice"_s});
}

void TDmTrendPurchase::Open(int Y, const QString& FieldName) {
    RestartRows(Y, FieldName, u"ItemName;M"_s);
    const QString from = Day(QDate(Y, 1, 1)), to = Day(QDate(Y, 12, 31));
    IKvoErpWeb* erp = Global().RIOErpWeb();
    const QStringList measures = {u"FirstInTotal"_s, u"InQuantity"_s};
    // Receipts are stock in-records; returns to the vendor leave the stock, so they are its
    // out-records, taken off the month they left in.
    AddMonths(*Answer(erp->GetInStock(Global().LoginId(),
                                      u"(InBillDate >= '"_s + from + u"') and (InBillDate <= '"_s + to +
                                          u"') and (InBillType = '采购入库单')"_s,
                                      FieldName + u",Month(InBillDate),Sum(FirstInTotal),Sum(InQuantity)"_s)),
              measures, 1);
    // OutQuantity arrives in the column that feeds InQuantity, as AddMonths goes by position and
    // not by name.
    AddMonths(
        *Answer(erp->GetOutStock(Global().LoginId(),
                                 u"(OutBillDate >= '"_s + from + u"') and (OutBillDate <= '"_s + to +
                                     u"') and (OutBillType = '采购退货出库单')"_s,
                                 FieldName + u",Month(OutBillDate),Sum(FirstInTotal),Sum(OutQuantity)"_s)),
        measures, -1);
    TClientDataSet* rows = Rows();
    const TField* total = rows->FieldByName(u"FirstInTotal"_s);
    const TField* quantity = rows->FieldByName(u"InQuantity"_s);
    for (rows->First(); !rows->Eof(); rows->Next()) {
        // A month of returns only (or as many back as bought) has no average price.
        if (quantity->IsNull() || quantity->AsInteger() <= 0 || total->IsNull()) continue;
        // AvgPrice is not part of the index, so posting it does not move the row during the walk.
        rows->Edit();
        // Receipts of 100 pieces for 1,000 less 20 returned for 200 give 800 / 80 = 10.00.
        rows->FieldByName(u"AvgPrice"_s)
            ->setAsCurrency(Ratio(total->AsCurrency(), Currency::fromInt(quantity->AsInteger()), 2));
        rows->Post();
    }
    rows->First();
}
