/*
 * Sets up the price list for retail: the constructor names the table, the price, floor and
 * visibility fields and the floor message, then declares the columns. The inherited code does the
 * opening and checking and comes back here for the service calls and the extra default of a new
 * row.
 */
#include "erp/masterdata/DmProductRetailPrice.h"

#include "core/DmGlobal.h"
#include "erp/masterdata/DmProduct.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

TDmProductRetailPrice::TDmProductRetailPrice(QObject* Owner)
    : TDmProductPrice(Owner, {.ModuleName = u"零售价"_s,
                              .Table = u"ProductRetailPrice"_s,
                              .PriceField = u"RetailPrice"_s,
                              .MinPriceField = u"MinRetailPrice"_s,
                              .VisibleField = u"O2OVisible"_s,
                              .MinMessage = u"最低零售价不能大于零售价"_s}) {
    // The price, floor and visibility columns must be spelled as in the names passed above, since
    // the base class finds them by those names.
    DeclarePriceDataSet(
        u"CdsProductRetailPrice"_s,
        {
            {u"RetailPrice", u"零售报价", ftCurrency, 0, 0, u"###,###,###,##0.00", u"############0.00"},
            {u"MinRetailPrice", u"最低零售价", ftCurrency, 0, 0, u"###,###,###,##0.00", u"############0.00"},
            {u"O2OVisible", u"发布到零售商城", ftWideString, 10, fsRequired},
            {u"ModifyUser", u"", ftWideString, 30, fsHidden},
            {u"ClickCount", u"人气", ftInteger, 0, fsNotSent},
            {u"SalePoint", u"卖点", ftWideString, 10},
            {u"HotLabel", u"标签", ftWideString, 100},
            {u"ModifyTime", u"修改时间", ftDateTime, 0, fsHidden, u"yyyy-mm-dd hh:nn:ss"},
        });
    setObjectName(u"DmProductRetailPrice"_s);
}

void TDmProductRetailPrice::NewRecord() {
    // The base defaults come first; ClickCount is marked as not sent, so the zero fills the local
    // row and is no change for the server.
    TDmProductPrice::NewRecord();
    PriceDataSet()->FieldByName(u"ClickCount"_s)->setAsInteger(0);
}

QVariant TDmProductRetailPrice::Fetch(const QString& Filter) {
    return Global().RIOErpWeb()->GetProductRetailPrice(Global().LoginId(), Filter, QString());
}

QString TDmProductRetailPrice::SendDelta(const QVariant& PackedDelta) {
    Global().RIOErpWeb()->SetProductRetailPrice(Global().LoginId(), PackedDelta);
    return QString();
}
