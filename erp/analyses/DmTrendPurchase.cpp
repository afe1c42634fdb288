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
}

void TDmTrendPurchase::Open(int Y, const QString& FieldName) {
    RestartRows(Y, FieldName);
    const QString from = Day(QDate(Y, 1, 1)), to = Day(QDate(Y, 12, 31));
    const auto answer = Answer(Global().RIOErpWeb()->GetInStock(
        Global().LoginId(),
        u"(InBillDate >= '"_s + from + u"') and (InBillDate <= '"_s + to +
            u"') and ((InBillType = '采购入库单') or (InBillType = '采购退货出库单'))"_s,
        FieldName + u",Month(InBillDate),Sum(FirstInTotal),Sum(InQuantity)"_s));
    CopyMonths(*answer, {u"FirstInTotal"_s, u"InQuantity"_s}, [](TClientDataSet* Rows) {
        const TField* total = Rows->FieldByName(u"FirstInTotal"_s);
        const TField* quantity = Rows->FieldByName(u"InQuantity"_s);
        if (quantity->IsNull() || quantity->AsInteger() <= 0 || total->IsNull()) return;
        Rows->FieldByName(u"AvgPrice"_s)
            ->setAsCurrency(Ratio(total->AsCurrency(), Currency::fromInt(quantity->AsInteger()), 2));
    });
    Rows()->First();
}
