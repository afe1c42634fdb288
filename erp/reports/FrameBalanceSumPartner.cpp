/*
 * Spreads each partner's open amounts over seven age columns and marks partners whose sum is above
 * their credit limit. SetDmBalance stores the module and builds the page, and a refresh repeats
 * this with the same module. InnerBuildResult adds the open lines up by partner, using AgeBucket
 * to pick the column, and for receivables it then fetches the credit limits. RowColor compares the
 * two resulting figures, so it depends on that last step.
 */
#include "erp/reports/FrameBalanceSumPartner.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "erp/reports/DmOpenBalance.h"
#include "erp/workspace/StockFields.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "toolkit/FrameCustomChart.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

TFrameBalanceSumPartner::TFrameBalanceSumPartner(QWidget* Owner, const QString& BalanceType)
    : TFrameReportPage(Owner, {.Key = BalanceType + u"往来单位汇总"_s,
                               .ModuleName = BalanceType,
                               .GroupFields = u"Area"_s,
                               .SortFields = u"PartnerName"_s,
                               .Commands = rcRefresh | rcExport,
                               .UserQuery = true,
                               .KeepFieldsOrder = false}),
      m_balanceType(BalanceType) {
    DeclareResult({Text(u"PartnerName", u"往来单位", 60), Money(u"AgeSum", u"合计"),
                   Money(u"MaxBalance", u"信用额度"), Money(u"Age1", u"账龄|0-2天"),
                   Money(u"Age2", u"账龄|3-6天"), Money(u"Age3", u"账龄|7-15天"),
                   Money(u"Age4", u"账龄|16-30天"), Money(u"Age5", u"账龄|31-60天"),
                   Money(u"Age6", u"账龄|61-180天"), Money(u"Age7", u"账龄|181天及以上"),
                   Text(u"Area", u"区域", 30), Text(u"PartnerSubType", u"客户性质", 30)},
                  {});
}

void TFrameBalanceSumPartner::SetDmBalance(TDmOpenBalance* Module) {
    // Stored before Build, because InnerBuildResult reads its lines through this pointer.
    m_dmBalance = Module;
    const bool receivable = m_balanceType == u"应收账款";
    CdsResult()->FieldByName(u"PartnerSubType"_s)->setVisible(receivable);
    CdsResult()->FieldByName(u"MaxBalance"_s)->setVisible(receivable);
    Build(Module);
    TFrameCustomChart* chart = Chart();
    chart->setDataset(CdsResult());
    chart->setChartType(u"饼型图"_s);
    chart->setXFieldName(u"PartnerName"_s);
    chart->setYFieldName(u"AgeSum"_s);
    chart->Calculate();
}

void TFrameBalanceSumPartner::ToolButtonRefreshClick() {
    // Rebuilt from the lines held, as the user stored the page.
    RebuildAsStored([this] { SetDmBalance(m_dmBalance); });
}

// The limits are tested from the oldest down, so each test only needs a lower bound. 45 days fails
// 181 and 61, passes 31 and gives bucket 5. A negative age, from a bill dated after the server's
// time, falls into bucket 1.
int TFrameBalanceSumPartner::AgeBucket(qint64 Days) {
    if (Days >= 181) return 7;
    if (Days >= 61) return 6;
    if (Days >= 31) return 5;
    if (Days >= 16) return 4;
    if (Days >= 7) return 3;
    if (Days < 3) return 1;
    return 2;
}

void TFrameBalanceSumPartner::InnerBuildResult() {
    RestartResult();
    TClientDataSet* lines = m_dmBalance->Rows();
    TClientDataSet* result = CdsResult();
    result->setIndexFieldNames(u"PartnerName"_s);
    // Read once before the loop, so the lines are all aged against the same moment.
    const QDateTime now = Global().RapidServerTime();
    const TField* partner = lines->FieldByName(u"PartnerName"_s);
    const TField* date = lines->FieldByName(u"IncBillDate"_s);
    const TField* remain = lines->FieldByName(u"IncRemainTotal"_s);
    TField* ageSum = result->FieldByName(u"AgeSum"_s);
    {
        TQuietScope quiet(result);
        for (lines->First(); !lines->Eof(); lines->Next()) {
            // The lookup relies on the PartnerName index set above; a partner's first line creates
            // the row and supplies its area and subtype.
            if (result->FindKey({partner->AsString()})) {
                result->Edit();
            } else {
                result->Append();
                for (const QString& name : {u"PartnerName"_s, u"Area"_s, u"PartnerSubType"_s})
                    result->FieldByName(name)->setValue(lines->FieldByName(name)->Value());
            }
            // Whole days, the fraction dropped: a line of today is 0 days old at any hour.
            const qint64 days = date->AsDateTime().msecsTo(now) / (24 * 3600 * 1000);
            TField* bucket = result->FieldByName(u"Age"_s + QString::number(AgeBucket(days)));
            const Currency amount = remain->IsNull() ? Currency() : remain->AsCurrency();
            // A column not yet touched is null and counts as zero. The same amount goes into
            // AgeSum, which keeps the sum equal to the seven columns together.
            bucket->setAsCurrency((bucket->IsNull() ? Currency() : bucket->AsCurrency()) + amount);
            ageSum->setAsCurrency((ageSum->IsNull() ? Currency() : ageSum->AsCurrency()) + amount);
            result->Post();
        }
        // Limits are matched by partner name against the rows just built. A partner with a limit
        // but no open line has no row and is skipped, so the limits add no rows of their own.
        if (m_balanceType == u"应收账款") {
            TClientDataSet limits;
            limits.setData(UnpackVariant(Global().RIOErpWeb()->GetBalanceLimit(Global().LoginId(), QString()))
                               .toByteArray());
            for (limits.First(); !limits.Eof(); limits.Next()) {
                if (!result->FindKey({limits.FieldByName(u"PartnerName"_s)->AsString()})) continue;
                result->Edit();
                result->FieldByName(u"MaxBalance"_s)->setValue(limits.FieldByName(u"MaxBalance"_s)->Value());
                result->Post();
            }
        }
    }
    lines->First();
    result->First();
}

QColor TFrameBalanceSumPartner::RowColor() const {
    if (!CdsResult()->Active() || CdsResult()->IsEmpty()) return {};
    const TField* limit = CdsResult()->FieldByName(u"MaxBalance"_s);
    const TField* sum = CdsResult()->FieldByName(u"AgeSum"_s);
    // A missing limit, zero or a negative one means no colouring. With a limit of 1000, a sum of
    // exactly 1000 stays plain and 1000.01 turns red.
    if (limit->IsNull() || limit->AsCurrency().raw() <= 0) return {};
    return sum->AsCurrency() > limit->AsCurrency() ? QColor(Qt::red) : QColor();
}
