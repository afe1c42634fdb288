/*
 * Supplies the wholesale variant of the shop settings: the component names, the flag that adds the
 * finance telephone, and the web service calls the base uses to load the record and send its
 * changes.
 */
#include "shop/FormSetB2BShop.h"

#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"

using namespace Qt::StringLiterals;

TFormSetB2BShop::TFormSetB2BShop(QWidget* Parent, TDmGlobal& Global)
    : TFormSetShop(Parent, Global,
                   {.Caption = u"批发商城"_s,
                    .DataSet = u"CdsB2BShop"_s,
                    .DataSource = u"DsB2BShop"_s,
                    .Wholesale = true}) {
    setObjectName(u"FormSetB2BShop"_s);
}

QVariant TFormSetB2BShop::FetchShop() {
    return Global().RIOErpWeb()->GetB2BShop(Global().LoginId());
}

void TFormSetB2BShop::SendShop(const QVariant& PackedDelta) {
    Global().RIOErpWeb()->SetB2BShop(Global().LoginId(), PackedDelta);
}
