/*
 * Loads the finance categories, checks whether a name is among them and sends changes back as a
 * packed delta. The set has no filter, so Reload repeats the plain Open, and IsCategoryExists sees
 * only what that loaded.
 */
#include "erp/masterdata/DmFinanceCategory.h"

#include "core/DmGlobal.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

TDmFinanceCategory::TDmFinanceCategory(QObject* Owner)
    : TDataModule(Owner),
      m_cdsFinanceCategory(
          DeclareDataSet(this, u"CdsFinanceCategory"_s,
                         {
                             {u"Category", u"科目", ftWideString, 30, fsKey | fsRequired},
                             {u"Note", u"备注", ftWideString, 300},
                             {u"ModifyUser", u"修改人", ftWideString, 30, fsHidden},
                             {u"ModifyTime", u"修改时间", ftDateTime, 0, fsHidden, u"yyyy-mm-dd hh:nn:ss"},
                         })) {
    setObjectName(u"DmFinanceCategory"_s);
    // No KeyField is given because there is no separate id column: Category itself carries fsKey.
    // There is also no State column, and posting relies on the base class's checks.
    SetMainDataSet(m_cdsFinanceCategory, {.ModuleName = u"科目"_s, .Rights = TModuleRights::Administrators});
}

void TDmFinanceCategory::Open() {
    LoadMainPacket(Global().RIOErpWeb()->GetFinanceCategory(Global().LoginId()));
}

bool TDmFinanceCategory::IsCategoryExists(const QString& Category) {
    return Exists(u"Category"_s, Category);
}

QString TDmFinanceCategory::SendDelta(const QVariant& PackedDelta) {
    Global().RIOErpWeb()->SetFinanceCategory(Global().LoginId(), PackedDelta);
    return QString();
}
