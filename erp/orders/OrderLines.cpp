/*
 * Builds the data set that holds an order's lines, with or without prices, and supplies the two
 * small steps for refusing a product ordered twice: reading a line's product and raising the
 * error.
 */
#include "erp/orders/OrderLines.h"

#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

TClientDataSet* DeclareOrderLines(QObject* Owner, const QString& Name, bool Priced) {
    const char16_t* count = u"###,###,###,##0";
    const char16_t* countEdit = u"###########0";
    const char16_t* money = u"###,###,###,##0.00";
    const char16_t* moneyEdit = u"###########0.00";
    std::vector<TFieldSpec> fields{
        {u"SerialNo", u"单据编号", ftWideString, 30, fsKey | fsHidden},
        {u"ProductId", u"", ftGuid, 38, fsKey | fsHidden},
        {u"Quantity", u"数量", ftInteger, 0, fsRequired, count, countEdit},
        {u"ExecuteQuantity", u"发货数量", ftInteger, 0, fsKey | fsRequired, count, countEdit},
        {u"ProductType", u"商品类别", ftWideString, 30, fsNotSent},
        {u"ShopProductName", u"商品全称", ftWideString, 100, fsNotSent},
        {u"ProductCode", u"商品编码", ftWideString, 30, fsNotSent | fsRequired},
        {u"ProductUnit", u"单位", ftWideString, 10}};
    // Added to the list before the set is declared, so that an unpriced order has no price field
    // at all.
    if (Priced) fields.push_back({u"Price", u"单价", ftBCD, 4, fsRequired, money, moneyEdit});
    TClientDataSet* lines = DeclareDataSet(Owner, Name, fields);
    // Replaces the flags from the list: without the update flag a changed unit is not written
    // back.
    lines->FieldByName(u"ProductUnit"_s)->setProviderFlags(TProviderFlags(pfInWhere));
    // The executed quantity finds the line again, so a delivery meanwhile is a conflict; it is
    // never written by the client.
    TField* executed = lines->FieldByName(u"ExecuteQuantity"_s);
    executed->setProviderFlags(TProviderFlags(pfInWhere) | pfInKey);
    if (!Priced) return lines;
    // A calculated field takes its value from the set's calculation step and is not stored.
    // Unpriced sets have returned before this, so code shared by both must not expect a Total.
    TField* total = lines->AddField(ftCurrency, u"Total"_s, 0, fkCalculated);
    total->setDisplayLabel(u"金额"_s);
    total->setDisplayFormat(QString::fromUtf16(money));
    total->setEditFormat(QString::fromUtf16(moneyEdit));
    return lines;
}

QString ProductOfLine(TClientDataSet* Lines) {
    return Lines->FieldByName(u"ProductId"_s)->AsString();
}

void RefuseRepeatedProduct(TClientDataSet* Lines) {
    // Focus moves first, because the throw leaves the function.
    Lines->FocusControl(Lines->FieldByName(u"ProductCode"_s));
    throw EKvoError(u"商品不能重复"_s);
}
