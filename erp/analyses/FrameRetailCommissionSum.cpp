/*
 * Adds up the commission lines per shop and salesperson and shows product commission, profit
 * commission and their total. The sums are first gathered in memory from a separate cursor over
 * the module's rows, then written to the result in one go. Setting the module starts the build, so
 * the page needs no other call.
 */
#include "erp/analyses/FrameRetailCommissionSum.h"

#include "erp/analyses/DmRetailCommission.h"
#include "erp/workspace/StockFields.h"
#include "platform/base/Currency.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"

#include <QHash>

#include <vector>

using namespace Qt::StringLiterals;
using namespace stock_fields;

TFrameRetailCommissionSum::TFrameRetailCommissionSum(QWidget* Owner)
    : TFrameReportPage(Owner, {.Key = u"提成报表汇总"_s,
                               .ModuleName = u"提成报表"_s,
                               .Commands = rcExport,
                               // The profit shares follow from assessed profits, and so the total.
                               .AssessFields = {u"CommissionProfitTotal"_s, u"CommissionSumTotal"_s}}) {
    DeclareResult({Text(u"NodeName", u"门店", 60), Text(u"Handler", u"经手人", 30),
                   Money(u"CommissionProductTotal", u"单品提成金额"),
                   Money(u"CommissionProfitTotal", u"毛利提成金额"),
                   Money(u"CommissionSumTotal", u"合计提成金额")},
                  {});
}

void TFrameRetailCommissionSum::SetDmRetailCommission(TDmRetailCommission* Module) {
    m_dmRetailCommission = Module;
    Build(Module);
}

void TFrameRetailCommissionSum::InnerBuildResult() {
    // The rows below are only appended, so a rebuild has to start from a fresh result.
    RestartResult();
    TClientDataSet lines;
    // A separate cursor lets the loop run through the lines without moving the module's own
    // position.
    lines.CloneCursor(m_dmRetailCommission->CdsRetailCommission(), true);
    TField* node = lines.FieldByName(u"NodeName"_s);
    TField* handler = lines.FieldByName(u"Handler"_s);
    TField* product = lines.FieldByName(u"CommissionProductTotal"_s);
    TField* profit = lines.FieldByName(u"CommissionProfitTotal"_s);
    // One row per shop and salesperson, in order of first appearance; an empty amount counts 0.
    struct TRow {
        QString node, handler;
        Currency product, profit;
    };
    QHash<QString, size_t> rowOf;
    std::vector<TRow> rows;
    for (lines.First(); !lines.Eof(); lines.Next()) {
        // The control character keeps the two names apart: shop AB with C and shop A with BC would
        // otherwise share the key ABC.
        const QString key = node->AsString() + u'\x1f' + handler->AsString();
        auto it = rowOf.find(key);
        if (it == rowOf.end()) {
            // The size before push_back is the index of the row about to be added. An index stays
            // right when the vector grows and moves its rows; a pointer would not.
            it = rowOf.insert(key, rows.size());
            rows.push_back({node->AsString(), handler->AsString()});
        }
        // Taken after the push_back above, so the reference stays valid for the rest of this pass.
        TRow& r = rows[*it];
        if (!product->IsNull()) r.product += product->AsCurrency();
        if (!profit->IsNull()) r.profit += profit->AsCurrency();
    }
    TClientDataSet* result = CdsResult();
    // Must outlive the loop, as it is meant to cover the appends and posts.
    const TQuietScope quiet(result);
    TField* toNode = result->FieldByName(u"NodeName"_s);
    TField* toHandler = result->FieldByName(u"Handler"_s);
    TField* toProduct = result->FieldByName(u"CommissionProductTotal"_s);
    TField* toProfit = result->FieldByName(u"CommissionProfitTotal"_s);
    TField* toSum = result->FieldByName(u"CommissionSumTotal"_s);
    // The total is formed here from the two sums: 30 and 12 give 42. With 30 and 0 the profit cell
    // stays empty and the total is 30; with 30 and -30 only the total stays empty.
    for (const TRow& r : rows) {
        result->Append();
        toNode->setAsString(r.node);
        toHandler->setAsString(r.handler);
        // A zero is shown blank.
        for (const auto& [to, value] :
             {std::pair{toProduct, r.product}, {toProfit, r.profit}, {toSum, r.product + r.profit}})
            if (value != Currency()) to->setAsCurrency(value);
        result->Post();
    }
    result->First();
}
