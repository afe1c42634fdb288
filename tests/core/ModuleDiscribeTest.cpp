#include "core/ModuleDiscribe.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace Qt::StringLiterals;

TEST(ModuleDiscribe, EveryNameHasAShortDescription) {
    const QStringList names = ModuleDiscribeNames();
    EXPECT_EQ(names.size(), 117);
    EXPECT_EQ(QSet<QString>(names.cbegin(), names.cend()).size(), 117);
    EXPECT_EQ(names.first(), u"商品"_s);
    EXPECT_EQ(names.last(), u"事件提醒"_s);
    for (const QString& name : names) {
        const QString text = GetModuleDiscribe(name);
        EXPECT_GE(text.size(), 10) << name.toStdString();
        EXPECT_LE(text.count(QLatin1Char('\r')), 2) << name.toStdString();
        EXPECT_FALSE(text.contains(QLatin1Char('\n'))) << name.toStdString();
        EXPECT_FALSE(text.startsWith(QLatin1Char('\r')) || text.endsWith(QLatin1Char('\r')))
            << name.toStdString();
    }
}

TEST(ModuleDiscribe, ExactTextsAndExactNames) {
    EXPECT_EQ(GetModuleDiscribe(u"商品"_s),
              u"对所销售的商品进行统一规范的定义，后续录入各种出入库单据时，统一从这里选择数据。"_s);
    EXPECT_EQ(GetModuleDiscribe(u"零售出库单"_s), u"减少商品的库存，增加会员的奖励金。"_s);
    const QStringList credit = GetModuleDiscribe(u"信用额度"_s).split(QLatin1Char('\r'));
    ASSERT_EQ(credit.size(), 3);
    EXPECT_EQ(credit[0], u"避免高风险的发货。如果应收账款超过信用额度，则相应的批发出库单将无法审核。"_s);
    EXPECT_EQ(credit[2],
              u"①日均提货额=30天提货总额÷30 ②变现天数=欠款总额÷日均提货额 ③参考设置值N天额度=日均提货额×N"_s);
    EXPECT_EQ(GetModuleDiscribe(u"单据查询"_s).count(QLatin1Char('\r')), 1);
    EXPECT_TRUE(GetModuleDiscribe(u"仓库"_s).contains(u"“门店+仓库”"_s));

    for (const QString& other : {u"商品 "_s, u" 商品"_s, QString(), u"客户回访记录"_s, u"商品、仓库"_s})
        EXPECT_EQ(GetModuleDiscribe(other), QString()) << other.toStdString();
}
