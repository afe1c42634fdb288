/*
 * Supplies the brand comparison with profit figures: it fetches a month's profit and turnover per
 * brand, and the base page divides them into a percentage. The own side depends on two rights of
 * the user.
 */
#include "shop/FrameCloudProfitRate.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/KvoSystemWeb.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/ui/ComponentName.h"

using namespace Qt::StringLiterals;

TFrameCloudProfitRate::TFrameCloudProfitRate(QWidget* Owner, TDmGlobal& Global)
    : TFrameCloudBrands(
          Owner, Global,
          u"毛利率是指有唯一码的商品（例如：手机）的零售毛利情况。必须具有销售报表及成本价的查看权限，才能显示本企业的毛利率。"_s,
          u" %"_s, u"%.3f %%"_s) {
    setObjectName(u"FrameCloudProfitRate"_s);
    AssignUniqueComponentName(this);
    // Runs last, in this constructor, so that the overrides below are the ones called.
    Build();
}

QVariant TFrameCloudProfitRate::Fetch(int Year, int Month, bool Own) {
    return m_global.RIOSystemWeb()->GetCloudProfitRateSum(m_global.LoginId(), Year, Month, Own);
}

// A null counts as 0, which makes the base page skip the row. A loss stays: -150 of 1000 gives
// -15.0.
std::pair<qint64, qint64> TFrameCloudProfitRate::Parts(TClientDataSet& Row) const {
    TField* profit = Row.FieldByName(u"RetailProfit"_s);
    TField* total = Row.FieldByName(u"RetailTotal"_s);
    return {profit->IsNull() ? 0 : profit->AsVariant().toLongLong(),
            total->IsNull() ? 0 : total->AsVariant().toLongLong()};
}

bool TFrameCloudProfitRate::OwnShown() const {
    // The own margins are figures of the cost price too.
    TDmErpPermission* rights = m_global.DmErpPermission();
    // Either right missing is enough to hide the own figures.
    return rights->CheckPermission(u"销售报表"_s, u"查看"_s, QString(), false) &&
           rights->CheckPermission(u"成本价"_s, u"查看"_s, QString(), false);
}
