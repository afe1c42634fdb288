/*
 * Reads and saves a markup per product through the ERP web service. The constructor gives the base
 * class its table, field, message and display settings, while Fetch and SendDelta supply the two
 * service calls, both made under the current login.
 */
#include "erp/masterdata/DmProductInPrice.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

TDmProductInPrice::TDmProductInPrice(QObject* Owner)
    : TDmProductValue(Owner,
                      {.ModuleName = u"考核价"_s,
                       .Table = u"ProductInPrice"_s,
                       .KeyField = u"ProductId"_s,
                       .ValueField = u"DiffPrice"_s,
                       .Default = QVariant::fromValue(0.0),
                       .PositiveMessage = u"加价必须大于零"_s},
                      {u"DiffPrice", u"加价", ftCurrency, 0, 0, u"###,###,###,##0.00", u"############0.00"}) {
    setObjectName(u"DmProductInPrice"_s);
}

QVariant TDmProductInPrice::Fetch(const QString& Filter) {
    const QVariant packet = Global().RIOErpWeb()->GetProductInPrice(Global().LoginId(), Filter);
    // A markup is a figure of the assessment price.
    if (!Global().DmErpPermission()->CheckPermission(u"考核价"_s, u"查看"_s, QString(), false)) {
        // The mask changes the field's formats and not the data: the packet returned below keeps
        // its figures, so code reading DiffPrice still gets numbers.
        TField* f = MainDataSet()->FieldByName(u"DiffPrice"_s);
        f->setDisplayFormat(u"*"_s);
        f->setEditFormat(u"*"_s);
    }
    return packet;
}

QString TDmProductInPrice::SendDelta(const QVariant& PackedDelta) {
    Global().RIOErpWeb()->SetProductInPrice(Global().LoginId(), PackedDelta);
    return QString();
}
