/*
 * Shows the after-sales work orders as a report with one row per order. The constructor declares
 * the result columns, SetDmCSReport takes the data module and starts the build, and
 * InnerBuildResult copies the module's detail rows into the result by field name, then computes
 * the total quantity and the profit. RowColor and InnerOpen work on whichever result row is
 * current. The module pointer is null until SetDmCSReport runs, and InnerBuildResult dereferences
 * it, so the module has to be set before a build.
 */
#include "aftersales/FrameCSReportDetail.h"

#include "aftersales/DmCSReport.h"
#include "erp/workspace/DmBill.h"
#include "erp/workspace/StockFields.h"
#include "platform/base/Currency.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/data/QuietScope.h"

#include <utility>
#include <vector>

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

// A null amount counts as zero, so the profit can be computed for an order with fees still
// missing: RealFee 300, a null FactoryFee and UsePartCost 120 give a SumProfit of 180.
Currency MoneyOf(const TField* Field) {
    return Field->IsNull() ? Currency() : Field->AsCurrency();
}

} // namespace

// The options refer to columns by name, and each name used here is declared below, so renaming a
// column means changing both places. SumProfit stands with the cost fields because it is computed
// from UsePartCost, and the cost could be worked back from it.
TFrameCSReportDetail::TFrameCSReportDetail(QWidget* Owner)
    : TFrameReportPage(Owner,
                       {.Key = u"售后报表明细"_s,
                        .ModuleName = u"售后报表"_s,
                        .SortFields = u"BillDate"_s,
                        .SumFields = u"FactoryFee;UsePartFee;LaborFee;UsePartCost;UsePartProfit;SumProfit;"
                                     "FixQuantity;ToFactoryQuantity;SumQuantity;Total;RealFee"_s,
                        .Commands = rcOpen | rcSort | rcExport,
                        .UserQuery = true,
                        .LocateField = u"UniqueCode"_s,
                        .CostOrAssessFields = {u"UsePartCost"_s, u"UsePartProfit"_s, u"SumProfit"_s}}) {
    // The names also decide what is filled: a column takes its data from the detail field of the
    // same name, and one without a match stays null unless InnerBuildResult computes it.
    DeclareResult({Text(u"NodeName", u"门店", 60),
                   Text(u"SerialNo", u"单据编号", 30),
                   Text(u"Progress", u"进度", 10),
                   Date(u"BillDate", u"受理日期"),
                   Text(u"CustomName", u"顾客姓名", 30),
                   Text(u"CustomTel", u"顾客电话", 60),
                   Text(u"SellerName", u"经销商", 60),
                   Text(u"ProductType", u"商品类别", 30),
                   Text(u"ProductBrand", u"商品品牌", 30),
                   Text(u"ProductName", u"商品名称", 60),
                   Text(u"UniqueCode", u"唯一码", 30),
                   Text(u"Guarantee", u"是否保修", 10),
                   Text(u"TestEngineer", u"检测工程师", 30),
                   Text(u"ProcessMode", u"处理方式", 10),
                   Int(u"FixQuantity", u"自修数量"),
                   Int(u"ToFactoryQuantity", u"返厂数量"),
                   Int(u"SumQuantity", u"自修及返厂数量"),
                   Date(u"ToFactoryDate", u"返厂日期"),
                   Text(u"FaultDiscribe", u"故障描述", 300),
                   Date(u"BuyDate", u"购买日期"),
                   Text(u"FromCustomNote", u"受理备注", 300),
                   Text(u"FromCustomModifyUser", u"受理制单人", 30),
                   Date(u"FixDate", u"维修日期"),
                   Text(u"FixEngineer", u"维修工程师", 30),
                   Money(u"FactoryFee", u"厂家收费"),
                   Money(u"LaborFee", u"人工费用"),
                   Money(u"UsePartCost", u"配件成本"),
                   Money(u"UsePartFee", u"配件费用"),
                   Money(u"Total", u"合计费用"),
                   Text(u"FixDiscribe", u"维修描述", 300),
                   Text(u"FixNote", u"维修备注", 300),
                   Text(u"FactoryName", u"厂家", 60),
                   Text(u"ToFactorySerialNo", u"返厂单号", 30),
                   Text(u"ToFactoryRemark", u"返厂摘要", 300),
                   Text(u"ToFactoryNote", u"返厂备注", 300),
                   Text(u"FromFactorySerialNo", u"返回单号", 30),
                   Int(u"FromFactoryQuantity", u"返回数量"),
                   Text(u"NewUniqueCode", u"新唯一码", 30),
                   Text(u"FromFactoryRemark", u"返回摘要", 300),
                   Date(u"FromFactoryDate", u"返回日期"),
                   Text(u"FromFactoryNote", u"返回备注", 300),
                   Date(u"ToCustomDate", u"取机日期"),
                   Money(u"RealFee", u"实收费用"),
                   Money(u"UsePartProfit", u"配件毛利"),
                   Money(u"SumProfit", u"合计毛利"),
                   Text(u"ToCustomNote", u"取机备注", 300),
                   Text(u"ToCustomModifyUser", u"取机制单人", 30)},
                  {});
}

void TFrameCSReportDetail::SetDmCSReport(TDmCSReport* Module) {
    // Stored before Build, so that a result built from there finds the module.
    m_dmCSReport = Module;
    Build(Module);
}

void TFrameCSReportDetail::InnerBuildResult() {
    RestartResult();
    TClientDataSet* result = CdsResult();
    TClientDataSet orders;
    // The clone has a cursor of its own, so walking the orders does not move the current row of
    // the module's data set.
    orders.CloneCursor(m_dmCSReport->CdsDetail(), true);
    // Target and source fields are paired once before the loop, which saves looking up every name
    // again for each order. Result columns unknown to the source are left out.
    std::vector<std::pair<TField*, TField*>> copied;
    for (TField* f : *result->Fields())
        if (TField* from = orders.FindField(f->FieldName())) copied.emplace_back(f, from);
    TField* fix = result->FieldByName(u"FixQuantity"_s);
    TField* toFactory = result->FieldByName(u"ToFactoryQuantity"_s);
    // Lives until the function returns, so the appends and the final move to the first row both
    // happen inside it.
    const TQuietScope quiet(result);
    for (orders.First(); !orders.Eof(); orders.Next()) {
        result->Append();
        // Null source values are skipped, leaving the field as Append made it.
        for (const auto& [to, from] : copied)
            if (!from->IsNull()) to->setValue(from->Value());
        // Has to follow the copy, because both computed columns read values already placed in this
        // result row. One piece repaired and two sent to the factory give 3.
        result->FieldByName(u"SumQuantity"_s)->setAsInteger(fix->AsInteger() + toFactory->AsInteger());
        // What the order earned: the fee taken, less the manufacturer's charge and the parts.
        result->FieldByName(u"SumProfit"_s)
            ->setAsCurrency(MoneyOf(result->FieldByName(u"RealFee"_s)) -
                            MoneyOf(result->FieldByName(u"FactoryFee"_s)) -
                            MoneyOf(result->FieldByName(u"UsePartCost"_s)));
        result->Post();
    }
    // Appending leaves the cursor on the last order, so the report is put back to its start.
    result->First();
}

// Any progress text other than 已完成 gives red, an empty one included. A finished order, like a
// closed or empty result, gets an invalid QColor, which names no colour.
QColor TFrameCSReportDetail::RowColor() const {
    const TClientDataSet* ds = CdsResult();
    if (!ds->Active() || ds->IsEmpty()) return {};
    return ds->FieldByName(u"Progress"_s)->AsString() != u"已完成" ? QColor(Qt::red) : QColor();
}

bool TFrameCSReportDetail::InnerOpen() {
    // The bill module lives only for this call. The current row supplies both the order number and
    // the unique code to open.
    TDmBill bill(this);
    bill.OpenBill(u"售后工单"_s, CdsResult()->FieldByName(u"SerialNo"_s)->AsString(),
                  CdsResult()->FieldByName(u"UniqueCode"_s)->AsString());
    // The report is not fetched again.
    return false;
}
