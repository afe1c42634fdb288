/*
 * Supplies the retail variant of the shop settings: its component names, no finance telephone, and
 * the web service calls through which the base loads the record and sends the packed changes.
 */
#include "shop/FormSetO2OShop.h"

#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"

using namespace Qt::StringLiterals;

TFormSetO2OShop::TFormSetO2OShop(QWidget* Parent, TDmGlobal& Global)
    : TFormSetShop(Parent, Global,
                   {.Caption = u"零售商城"_s,
                    .DataSet = u"CdsO2OShop"_s,
                    .DataSource = u"DsO2OShop"_s,
                    .Wholesale = false}) {
    setObjectName(u"FormSetO2OShop"_s);
}

QVariant TFormSetO2OShop::FetchShop() {
    return Global().RIOErpWeb()->GetO2OShop(Global().LoginId());
}

void TFormSetO2OShop::SendShop(const QVariant& PackedDelta) {
    Global().RIOErpWeb()->SetO2OShop(Global().LoginId(), PackedDelta);
}
