/*
 * Supplies the brand comparison with days in stock: it fetches a month's total days and units sold
 * per brand, and the base page divides them into an average. OwnShown is not overridden, so the
 * own side is loaded for every user.
 */
#include "shop/FrameCloudSaleAge.h"

#include "core/DmGlobal.h"
#include "core/KvoSystemWeb.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/ui/ComponentName.h"

using namespace Qt::StringLiterals;

TFrameCloudSaleAge::TFrameCloudSaleAge(QWidget* Owner, TDmGlobal& Global)
    : TFrameCloudBrands(
          Owner, Global,
          u"销售周期是指有唯一码的商品（例如：手机）从采购入库到零售出库的间隔天数。一、如果本企业的数值低于"
          u"行业平均值，"
          "说明本企业的经营指标良好：商品周转更快，资金利用率更高，商品跌价损失的风险也更低。二、如果本企业的"
          "数值远高于"
          "行业平均值，可能库存积压。三、如果本企业的数值远低于行业平均值，可能库存缺货，导致失去一些潜在的销售机会。"_s,
          u" 天"_s, u"%.3f 天"_s) {
    setObjectName(u"FrameCloudSaleAge"_s);
    AssignUniqueComponentName(this);
    // Needs this class's overrides, hence the call from here.
    Build();
}

QVariant TFrameCloudSaleAge::Fetch(int Year, int Month, bool Own) {
    return m_global.RIOSystemWeb()->GetCloudSaleAgeSum(m_global.LoginId(), Year, Month, Own);
}

// 60 days over 8 units become 7.5; a null in either field counts as 0 and the row is skipped.
std::pair<qint64, qint64> TFrameCloudSaleAge::Parts(TClientDataSet& Row) const {
    TField* days = Row.FieldByName(u"RetailDays"_s);
    TField* quantity = Row.FieldByName(u"RetailQuantity"_s);
    return {days->IsNull() ? 0 : days->AsVariant().toLongLong(),
            quantity->IsNull() ? 0 : quantity->AsVariant().toLongLong()};
}
