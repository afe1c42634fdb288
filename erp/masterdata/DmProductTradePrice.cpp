/*
 * Sets up the price list for wholesale: the constructor passes the names the base class works with
 * and declares the matching columns, and two overrides connect loading and saving to the ERP web
 * service. New rows and posting follow the base class unchanged.
 */
#include "erp/masterdata/DmProductTradePrice.h"

#include "core/DmGlobal.h"
#include "erp/masterdata/DmProduct.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

TDmProductTradePrice::TDmProductTradePrice(QObject* Owner)
    : TDmProductPrice(Owner, {.ModuleName = u"批发价"_s,
                              .Table = u"ProductTradePrice"_s,
                              .PriceField = u"TradePrice"_s,
                              .MinPriceField = u"MinTradePrice"_s,
                              .VisibleField = u"B2BVisible"_s,
                              .MinMessage = u"最低批发价不能大于批发价"_s}) {
    // Called after the base constructor has stored the names, because the module name is read from
    // them. TradePrice, MinTradePrice and B2BVisible must match the names given above.
    DeclarePriceDataSet(
        u"CdsProductTradePrice"_s,
        {
            {u"TradePrice", u"批发报价", ftCurrency, 0, 0, u"###,###,###,##0.00", u"############0.00"},
            {u"MinTradePrice", u"最低批发价", ftCurrency, 0, 0, u"###,###,###,##0.00", u"############0.00"},
            {u"B2BVisible", u"发布到批发商城", ftWideString, 10, fsRequired},
            {u"ModifyUser", u"", ftWideString, 30, fsHidden},
            {u"ModifyTime", u"修改时间", ftDateTime, 0, fsHidden, u"yyyy-mm-dd hh:nn:ss"},
        });
    setObjectName(u"DmProductTradePrice"_s);
}

QVariant TDmProductTradePrice::Fetch(const QString& Filter) {
    return Global().RIOErpWeb()->GetProductTradePrice(Global().LoginId(), Filter, QString());
}

QString TDmProductTradePrice::SendDelta(const QVariant& PackedDelta) {
    Global().RIOErpWeb()->SetProductTradePrice(Global().LoginId(), PackedDelta);
    return QString();
}
