/*
 * Counts work orders per shop and brand, with one column for each step of their progress.
 * InnerBuildResult reads the module's detail rows once, gathers the counts in memory and then
 * writes one result row per shop and brand pair. The Steps table ties each progress text to its
 * count column and is used both for counting and for writing. SetDmCSReport must supply the module
 * before a result is built.
 */
#include "aftersales/FrameCSReportSum.h"

#include "aftersales/DmCSReport.h"
#include "erp/workspace/StockFields.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/data/QuietScope.h"

#include <QHash>

#include <array>
#include <vector>

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

// The progress values and the count each one goes to, in column order.
const std::array<std::pair<const char16_t*, const char16_t*>, 6> Steps = {{
    {u"待检测", u"WaitCheckQuantity"},
    {u"待维修", u"WaitFixQuantity"},
    {u"待返厂", u"WaitToFactoryQuantity"},
    {u"待返回", u"WaitFromFactoryQuantity"},
    {u"待取机", u"WaitToCustomQuantity"},
    {u"已完成", u"FinishedQuantity"},
}};

} // namespace

TFrameCSReportSum::TFrameCSReportSum(QWidget* Owner)
    : TFrameReportPage(Owner, {.Key = u"售后报表汇总"_s,
                               .ModuleName = u"售后报表"_s,
                               .GroupFields = u"NodeName"_s,
                               .SortFields = u"NodeName,ProductBrand"_s,
                               .Commands = rcExport}) {
    // The six count columns must carry the names listed in Steps, since InnerBuildResult looks
    // them up by those names.
    DeclareResult({Text(u"NodeName", u"门店", 60), Text(u"ProductBrand", u"商品品牌", 30),
                   Int(u"WaitCheckQuantity", u"待检测"), Int(u"WaitFixQuantity", u"待维修"),
                   Int(u"WaitToFactoryQuantity", u"待返厂"), Int(u"WaitFromFactoryQuantity", u"待返回"),
                   Int(u"WaitToCustomQuantity", u"待取机"), Int(u"FinishedQuantity", u"已完成"),
                   Int(u"SumQuantity", u"合计")},
                  {});
}

void TFrameCSReportSum::SetDmCSReport(TDmCSReport* Module) {
    m_dmCSReport = Module;
    Build(Module);
}

void TFrameCSReportSum::InnerBuildResult() {
    RestartResult();
    TClientDataSet orders;
    // A separate cursor, so counting does not move the module's own current row.
    orders.CloneCursor(m_dmCSReport->CdsDetail(), true);
    TField* node = orders.FieldByName(u"NodeName"_s);
    TField* brand = orders.FieldByName(u"ProductBrand"_s);
    TField* progress = orders.FieldByName(u"Progress"_s);
    struct TRow {
        QString node, brand;
        // The braces start every count at zero, and the size follows Steps when a step is added.
        std::array<int, Steps.size()> counts{};
    };
    // Holds positions in rows, not pointers, because push_back may move the elements.
    QHash<QString, size_t> rowOf;
    std::vector<TRow> rows;
    for (orders.First(); !orders.Eof(); orders.Next()) {
        // The separator keeps different pairs apart: without it, shop "AB" with brand "C" and shop
        // "A" with brand "BC" would share one key.
        const QString key = node->AsString() + u'\x1f' + brand->AsString();
        auto it = rowOf.find(key);
        if (it == rowOf.end()) {
            // The size is taken before push_back, so it is the index the new row is about to get.
            it = rowOf.insert(key, rows.size());
            rows.push_back({node->AsString(), brand->AsString()});
        }
        // A progress outside the six is counted nowhere.
        for (size_t i = 0; i < Steps.size(); ++i)
            if (progress->AsString() == QStringView(Steps[i].first)) ++rows[*it].counts[i];
    }
    TClientDataSet* result = CdsResult();
    const TQuietScope quiet(result);
    for (const TRow& r : rows) {
        result->Append();
        // An empty shop or brand is not written, so the field stays as Append left it.
        if (!r.node.isEmpty()) result->FieldByName(u"NodeName"_s)->setAsString(r.node);
        if (!r.brand.isEmpty()) result->FieldByName(u"ProductBrand"_s)->setAsString(r.brand);
        // The total adds up the six counts, not the orders read. Two orders at 待维修, one at 已完成 and
        // one with an unlisted progress give 3, though the last one can still create the row.
        int sum = 0;
        for (size_t i = 0; i < Steps.size(); ++i) {
            result->FieldByName(QString::fromUtf16(Steps[i].second))->setAsInteger(r.counts[i]);
            sum += r.counts[i];
        }
        result->FieldByName(u"SumQuantity"_s)->setAsInteger(sum);
        result->Post();
    }
    result->First();
}
