#include "erp/analyses/DmCommissionProduct.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

TDmCommissionProduct::TDmCommissionProduct(QObject* Owner)
    : TDmProductValue(
          Owner,
          {.ModuleName = u"单品提成方案"_s,
           .Table = u"CommissionProduct"_s,
           .KeyField = u"ProductId"_s,
           .ValueField = u"Commission"_s,
           .Default = 0,
           // A new product of an imported sheet names its type there: checked before its code is
           // looked up.
           .CheckBeforeResolve = true},
          {u"Commission", u"提成金额", ftCurrency, 0, 0, u"###,###,###,##0.00", u"############0.00"}) {
    setObjectName(u"DmCommissionProduct"_s);
    // The product's type is the one name a plan row requires.
    MainDataSet()->FieldByName(u"ProductBrand"_s)->setRequired(false);
}

QVariant TDmCommissionProduct::Fetch(const QString& Filter) {
    // The amounts of a plan its user may not view are shown "*".
    const bool masked =
        !Global().DmErpPermission()->CheckPermission(u"单品提成方案"_s, u"查看"_s, QString(), false);
    TField* f = MainDataSet()->FieldByName(u"Commission"_s);
    f->setDisplayFormat(masked ? u"*"_s : u"###,###,###,##0.00"_s);
    f->setEditFormat(masked ? u"*"_s : u"############0.00"_s);
    return Global().RIOErpWeb()->GetCommissionProduct(Global().LoginId(), Filter);
}

QString TDmCommissionProduct::SendDelta(const QVariant& PackedDelta) {
    Global().RIOErpWeb()->SetCommissionProduct(Global().LoginId(), PackedDelta);
    return QString();
}
