/*
 * Folds the movement lines of the period into one row per partner and bill, with separate totals
 * for increase and decrease. The constructor sets up a history page in detail mode, sorted by
 * partner, date and bill number. AddPeriodRows does the folding: it looks up each line's bill in
 * the result, then adds to the row found or appends a new one.
 */
#include "erp/reports/FrameBalanceHistorySumSerialNo.h"

#include "erp/reports/BalanceHistoryNames.h"
#include "erp/reports/DmBalanceHistory.h"
#include "erp/workspace/StockFields.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

TFrameBalanceHistorySumSerialNo::TFrameBalanceHistorySumSerialNo(QWidget* Owner, const QString& BalanceType)
    : TFrameHistoryPage(Owner,
                        {.ModuleName = BalanceType,
                         .GroupFields = u"Area;PartnerName"_s,
                         .SumFields = u"IncTotal;DecTotal"_s,
                         .Commands = rcOpen | rcExport,
                         .KeepFieldsOrder = false},
                        balance_history::PartnerShape(), Detail, u"PartnerName;BillDate;SerialNo"_s),
      m_balanceType(BalanceType) {
    DeclareResult({Text(u"PartnerName", u"往来单位", 60), Text(u"PartnerSubType", u"客户性质", 30),
                   Text(u"Area", u"区域", 30), Text(u"BillType", u"单据类别", 30),
                   Date(u"BillDate", u"单据日期"), Text(u"SerialNo", u"单据编号", 30),
                   Money(u"IncTotal", u"增加金额"), Money(u"DecTotal", u"减少金额"),
                   Money(u"EndTotal", u"结余金额"), Text(u"Handler", u"经手人", 30),
                   Text(u"Note", u"备注", 300), Text(u"Remark", u"明细摘要", 300, fsComposed)},
                  {});
}

void TFrameBalanceHistorySumSerialNo::SetDmBalanceHistory(TDmBalanceHistory* Module) {
    SetHistory(Module);
    ShowForReceivable(m_balanceType, u"PartnerSubType"_s);
}

void TFrameBalanceHistorySumSerialNo::AddPeriodRows() {
    TClientDataSet* detail = History()->CdsDetail();
    TClientDataSet* result = CdsResult();
    // FindKey below searches by the current index, so the index must name these two fields in the
    // order in which the values are passed.
    result->setIndexFieldNames(u"PartnerName;SerialNo"_s);
    // Taken from the first line of a bill only. Remark and the totals are left out because they
    // are gathered over the bill's lines.
    const QStringList copied = {u"PartnerName"_s, u"SerialNo"_s, u"Area"_s,    u"PartnerSubType"_s,
                                u"BillType"_s,    u"BillDate"_s, u"Handler"_s, u"Note"_s};
    const TField* total = detail->FieldByName(u"Total"_s);
    const TField* remark = detail->FieldByName(u"Remark"_s);
    TField* inc = result->FieldByName(u"IncTotal"_s);
    TField* dec = result->FieldByName(u"DecTotal"_s);
    TField* bills = result->FieldByName(u"Remark"_s);
    const auto money = [](const TField* f) { return f->IsNull() ? Currency() : f->AsCurrency(); };
    {
        TQuietScope quiet(result);
        for (detail->First(); !detail->Eof(); detail->Next()) {
            if (result->FindKey({detail->FieldByName(u"PartnerName"_s)->AsString(),
                                 detail->FieldByName(u"SerialNo"_s)->AsString()})) {
                result->Edit();
            } else {
                result->Append();
                for (const QString& name : copied)
                    result->FieldByName(name)->setValue(detail->FieldByName(name)->Value());
            }
            const Currency amount = money(total);
            // Read from the result row, so the type of a bill's first line decides for its later
            // lines too.
            const QString type = result->FieldByName(u"BillType"_s)->AsString();
            // A receipt (收款单) or payment (付款单) goes to the decrease with its sign turned: -30 adds
            // 30, and a later +20 on the same bill brings that down to 10. For other types the
            // sign decides: +50 raises the increase, while -50 raises the decrease by 50. A zero
            // or null amount lands in the decrease and leaves its sum unchanged.
            if (type == u"收款单" || type == u"付款单")
                dec->setAsCurrency(money(dec) - amount);
            else if (amount.raw() > 0)
                inc->setAsCurrency(money(inc) + amount);
            else
                dec->setAsCurrency(money(dec) - amount);
            // Empty remarks are skipped so that no stray separator appears; two lines with "A" and
            // "B" give "A; B".
            if (!remark->AsString().isEmpty())
                bills->setAsString(bills->AsString().isEmpty()
                                       ? remark->AsString()
                                       : bills->AsString() + u"; "_s + remark->AsString());
            result->Post();
        }
    }
    detail->First();
}
