/*
 * Loads the shops' targets, checks each edited row and works out how much of each goal has been
 * reached. Open keeps its filter so that Reload can repeat it, and masks the profit figures before
 * the rows arrive if the user lacks the right. BeforePost turns goals of 0 into empty ones and the
 * rate calculation reads an empty goal as none, so the two must agree on that meaning. The
 * finished figures come from the server, are read-only and are not sent back.
 */
#include "erp/analyses/DmPerformNode.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"
#include "platform/base/Currency.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

namespace {

// The format for editing a money goal: two decimals and no thousands separators.
const char16_t* const MoneyEdit = u"############0.00";

} // namespace

TDmPerformNode::TDmPerformNode(QObject* Owner) : TDataModule(Owner) {
    setObjectName(u"DmPerformNode"_s);
    m_cdsPerformNode = DeclareDataSet(
        this, u"CdsPerformNode"_s,
        {{u"FromDate", u"开始日期", ftDateTime, 0, fsRequired, u"yyyy-mm-dd"},
         {u"ToDate", u"结束日期", ftDateTime, 0, fsRequired, u"yyyy-mm-dd"},
         {u"NodeName", u"门店", ftWideString, 60, fsRequired | fsNotSent},
         {u"SaleType", u"销售模式", ftWideString, 50, fsRequired},
         {u"ProductType", u"商品类别", ftWideString, 300},
         {u"ProductBrandAndName", u"品牌及型号", ftWideString, 2000},
         {u"GoalQuantity", u"目标|数量", ftInteger},
         {u"GoalTotal", u"目标|金额", ftCurrency, 0, 0, MoneyDisplayFormat, MoneyEdit},
         {u"GoalProfit", u"目标|考核毛利", ftCurrency, 0, 0, MoneyDisplayFormat, MoneyEdit},
         {u"FinishQuantity", u"完成|数量", ftInteger, 0, fsNotSent | fsReadOnly},
         {u"FinishTotal", u"完成|金额", ftCurrency, 0, fsNotSent | fsReadOnly, MoneyDisplayFormat},
         {u"FinishProfit", u"完成|考核毛利", ftCurrency, 0, fsNotSent | fsReadOnly, MoneyDisplayFormat},
         {u"Note", u"备注", ftWideString, 300},
         {u"LastFinishTime", u"刷新时间", ftDateTime, 0, fsHidden | fsNotSent | fsReadOnly,
          u"yyyy-mm-dd hh:nn:ss"},
         {u"ModifyUser", u"修改人", ftWideString, 30, fsHidden},
         {u"ModifyTime", u"修改时间", ftDateTime, 0, fsHidden, u"yyyy-mm-dd hh:nn:ss"},
         {u"Id", u"", ftGuid, 38, fsHidden | fsKey},
         {u"NodeId", u"", ftGuid, 38, fsHidden}});
    // The shares reached, one decimal, where the goal is assessed.
    for (const auto& [name, label] : {std::pair{u"RateQuantity", u"百分比|数量"},
                                      {u"RateTotal", u"百分比|金额"},
                                      {u"RateProfit", u"百分比|考核毛利"}}) {
        // The rates are calculated fields: they are not part of the stored row, and
        // CdsPerformNodeCalcFields fills them from the goal and the finished figure.
        TField* f = m_cdsPerformNode->AddField(ftCurrency, QString::fromUtf16(name), 0, fkCalculated);
        f->setDisplayLabel(QString::fromUtf16(label));
        f->setDisplayFormat(u"###########0.0 %"_s);
    }
    m_cdsPerformNode->OnCalcFields = [this](TDataSet*) { CdsPerformNodeCalcFields(); };
    SetMainDataSet(m_cdsPerformNode, {.ModuleName = u"门店绩效考核"_s, .KeyField = u"Id"_s});
}

void TDmPerformNode::Open(const QString& Filter) {
    m_filter = Filter;
    // The assessed profit, aimed at and reached, is an assessment figure: without its right the
    // server sends none, and an empty goal would read "not assessed"; it and its rate show "*".
    // A goal may still be typed (the edit format stays).
    if (!Global().DmErpPermission()->CheckPermission(u"考核价"_s, u"查看"_s, QString(), false))
        for (const QString& name : {u"GoalProfit"_s, u"FinishProfit"_s, u"RateProfit"_s})
            m_cdsPerformNode->FieldByName(name)->setDisplayFormat(u"*"_s);
    LoadMainPacket(Global().RIOErpWeb()->GetPerformNode(Global().LoginId(), Filter));
}

QString TDmPerformNode::SendDelta(const QVariant& PackedDelta) {
    Global().RIOErpWeb()->SetPerformNode(Global().LoginId(), PackedDelta);
    return QString();
}

// The goal and date checks below move the focus to the field concerned before they throw, and the
// throw stops the post.
void TDmPerformNode::BeforePost() {
    NormalizeRow();
    CheckRequired();
    TClientDataSet* cds = m_cdsPerformNode;
    TField* quantity = cds->FieldByName(u"GoalQuantity"_s);
    TField* total = cds->FieldByName(u"GoalTotal"_s);
    TField* profit = cds->FieldByName(u"GoalProfit"_s);
    // A shop's goals go past the lists' ceilings: 0..90000 units, 0..90000000.00.
    const auto refuse = [cds](TField* Field, const QString& Why) {
        cds->FocusControl(Field);
        throw EKvoError(Field->DisplayLabel() + Why);
    };
    if (quantity->AsInteger() < 0) refuse(quantity, u" 不能小于零"_s);
    // The limit itself is allowed: 90000 units pass, 90001 are refused.
    if (quantity->AsInteger() > 90000) refuse(quantity, u" 数值太大"_s);
    for (TField* amount : {total, profit}) {
        if (amount->AsCurrency() < Currency()) refuse(amount, u" 不能小于零"_s);
        if (amount->AsCurrency() > Currency::fromInt(90000000)) refuse(amount, u" 数值太大"_s);
    }
    // Only the dates are compared, so a target that starts and ends on the same day passes
    // whatever times the fields hold.
    const QDate from = cds->FieldByName(u"FromDate"_s)->AsDateTime().date();
    const QDate to = cds->FieldByName(u"ToDate"_s)->AsDateTime().date();
    if (from > to) {
        cds->FocusControl(cds->FieldByName(u"ToDate"_s));
        throw EKvoError(u"结束日期不能小于开始日期"_s);
    }
    // The limit is on the difference between the dates, not on the days counted inclusively: 1
    // January to 1 February is 31 and passes, 1 January to 2 February is 32 and is refused.
    if (from.daysTo(to) > 31) {
        cds->FocusControl(cds->FieldByName(u"ToDate"_s));
        throw EKvoError(u"日期区间不能超过一个月"_s);
    }
    // One goal above 0 is enough. Negative goals have been refused by now, so this condition holds
    // only when none of the three sets a target.
    if (quantity->AsInteger() == 0 && total->AsCurrency() == Currency() &&
        profit->AsCurrency() == Currency()) {
        cds->FocusControl(quantity);
        throw EKvoError(u"目标数量、目标金额、目标考核毛利不能都为0"_s);
    }
    // A goal of 0 is not assessed.
    for (TField* goal : {quantity, total, profit})
        if (!goal->IsNull() && goal->AsFloat() == 0) goal->Clear();
}

void TDmPerformNode::CdsPerformNodeCalcFields() {
    TClientDataSet* cds = m_cdsPerformNode;
    const auto rate = [cds](const char16_t* finish, const char16_t* goal, const char16_t* into) {
        TField* g = cds->FieldByName(QString::fromUtf16(goal));
        TField* r = cds->FieldByName(QString::fromUtf16(into));
        // An empty goal counts as 0, and a goal not above 0 leaves its rate empty instead of
        // showing 0 %. This also keeps a zero divisor away from the division below.
        const Currency target = g->IsNull() ? Currency() : g->AsCurrency();
        if (target <= Currency()) {
            r->Clear();
            return;
        }
        // finish × 100 / goal, to one decimal, half to even.
        const Currency reached = cds->FieldByName(QString::fromUtf16(finish))->AsCurrency();
        // 3 of 8 gives 37.5; 1 of 16 is exactly 6.25 and becomes 6.2, the even neighbour.
        r->setAsCurrency(PercentRate(reached, target));
    };
    rate(u"FinishQuantity", u"GoalQuantity", u"RateQuantity");
    rate(u"FinishTotal", u"GoalTotal", u"RateTotal");
    rate(u"FinishProfit", u"GoalProfit", u"RateProfit");
}
