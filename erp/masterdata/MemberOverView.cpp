/*
 * Declares the member overview row, fills a data set with it from the server and builds the filter
 * texts for that query. A caller declares the set once, makes a filter and passes both to
 * LoadMemberOverView, which replaces the rows. The filter functions only put text together; the
 * conditions name fields of the row, so renaming a field means changing them too.
 */
#include "erp/masterdata/MemberOverView.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

TClientDataSet* DeclareMemberOverView(QObject* Owner, const QString& Name) {
    // Two formats for the same amounts: 1234.5 is shown as 1,234.50 but edited as 1234.50, without
    // the grouping commas.
    static constexpr const char16_t* money = u"###,###,###,##0.00";
    static constexpr const char16_t* moneyEdit = u"###########0.00";
    return DeclareDataSet(Owner, Name,
                          {
                              {u"MemberId", u"", ftGuid, 38, fsKey | fsHidden},
                              {u"NodeId", u"", ftGuid, 38, fsHidden},
                              {u"NodeName", u"门店", ftWideString, 60},
                              {u"MemberClassName", u"会员级别", ftWideString, 30},
                              {u"Mobile", u"会员手机号", ftWideString, 20},
                              {u"MemberName", u"会员姓名", ftWideString, 30},
                              {u"RegisterDate", u"注册日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
                              {u"SubscribeTime", u"最近关注日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
                              {u"LastCommunicationDate", u"最近回访日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
                              {u"Sex", u"性别", ftWideString, 10},
                              {u"BirthDay", u"生日", ftDateTime, 0, 0, u"yyyy-mm-dd"},
                              {u"Email", u"电子邮件", ftWideString, 60},
                              {u"Tel", u"其它电话", ftWideString, 60},
                              {u"Note", u"备注", ftWideString, 300},
                              {u"Handler", u"经手人", ftWideString, 30},
                              {u"State", u"启用状态", ftWideString, 50},
                              {u"SalesTotal", u"累计消费金额", ftBCD, 4, 0, money, moneyEdit},
                              {u"Bonuse", u"奖励金", ftBCD, 4, 0, money, moneyEdit},
                              {u"Funds", u"储蓄金", ftBCD, 4, 0, money, moneyEdit},
                              {u"Rank", u"销售层级", ftWideString, 30, fsHidden},
                              {u"City", u"城市", ftWideString, 30, fsHidden},
                              {u"Province", u"省份", ftWideString, 30, fsHidden},
                              {u"Nickname", u"微信昵称", ftWideString, 60, fsHidden},
                          });
}

void LoadMemberOverView(TDmGlobal& Global, TClientDataSet* DataSet, const QString& Filter) {
    const QVariant data =
        UnpackVariant(Global.RIOErpWeb()->GetMemberOverView(Global.LoginId(), Filter, QString()));
    // Tested before setData, so when the server returns nothing the data set keeps the rows it
    // had.
    if (data.isNull()) throw EKvoError(u"服务器没有返回数据"_s);
    DataSet->setData(data.toByteArray());
}

QString BirthDayFilter(const QDate& Day) {
    // The year of birth plays no part. For 5 March 2024 the text is (Month(BirthDay) = 3) and
    // (Day(BirthDay) = 5).
    return u"(Month(BirthDay) = %1) and (Day(BirthDay) = %2)"_s.arg(Day.month()).arg(Day.day());
}

QString RegisteredInMonthFilter(const QDate& Day) {
    const QDate first(Day.year(), Day.month(), 1);
    // One month on and one day back finds the last day for any month length: 10 February 2024
    // gives first 2024-02-01, then 2024-03-01, then last 2024-02-29. December runs over into
    // January of the next year in the same way.
    const QDate last = first.addMonths(1).addDays(-1);
    return u"(RegisterDate >= '%1') and (RegisterDate <= '%2')"_s.arg(first.toString(u"yyyy-MM-dd"_s),
                                                                      last.toString(u"yyyy-MM-dd"_s));
}

QString MemberIdFilter(const QString& Field, const QString& MemberId) {
    // The caller names the field, so the test also fits data sets that hold the member's id under
    // another name.
    return FilterEquals(Field, MemberId);
}
