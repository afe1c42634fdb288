/*
 * Shows the adjusted lines of the price adjustment report, one row for each line of the module's
 * detail data. The constructor sets up the page and declares the result fields.
 * SetDmAlterCostHistory then attaches the module and builds the page, and InnerBuildResult copies
 * the module's rows into the result by field name. RowColor reads the copied Difference to mark
 * price rises.
 */
#include "erp/reports/FrameAlterCostHistoryDetail.h"

#include "erp/reports/DmAlterCostHistory.h"
#include "erp/reports/ReportRows.h"
#include "erp/workspace/StockFields.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

// The options name result fields by text, so renaming a field below means renaming it in
// GroupFields, SortFields, SumFields, LocateField and CostAndAssessFields where it appears.
TFrameAlterCostHistoryDetail::TFrameAlterCostHistoryDetail(QWidget* Owner)
    : TFrameReportPage(Owner,
                       {.Key = u"调价报表明细"_s,
                        .ModuleName = u"调价报表"_s,
                        .GroupFields = u"BillType"_s,
                        .SortFields = u"BillDate"_s,
                        .SumFields = u"Quantity;Total"_s,
                        .Commands = rcOpen | rcSort | rcExport,
                        .UserQuery = true,
                        .LocateField = u"UniqueCode"_s,
                        // Each row's prices are a cost or an assessment figure, by its kind.
                        .CostAndAssessFields = {u"OldPrice"_s, u"NewPrice"_s, u"Difference"_s, u"Total"_s}}) {
    // The first list declares the fields, the second names them again in column order, so BillType
    // is declared late but leads the columns as the grouping field. The price formats show 1234.5
    // as 1,234.50 in the first pattern and as 1234.50 in the second, without separators.
    DeclareResult({Text(u"SerialNo", u"单据编号", 30),
                   Date(u"BillDate", u"单据日期"),
                   Text(u"NodeName", u"门店", 60),
                   Text(u"ShopProductName", u"商品全称", 100),
                   Text(u"UniqueCode", u"唯一码", 30),
                   Int(u"Quantity", u"数量"),
                   {u"OldPrice", u"原单价", ftBCD, 4, 0, u"###,###,###,##0.00", u"###########0.00"},
                   {u"NewPrice", u"新单价", ftBCD, 4, 0, u"###,###,###,##0.00", u"###########0.00"},
                   {u"Difference", u"差价", ftCurrency, 0, 0, u"###,###,###,##0.00", u"###########0.00"},
                   {u"Total", u"差额", ftBCD, 4, 0, u"###,###,###,##0.00", u"###########0.00"},
                   Text(u"Note", u"备注", 300),
                   Text(u"Remark", u"明细摘要", 300),
                   Text(u"InSerialNo", u"入库批次", 30),
                   Text(u"Handler", u"经手人", 30),
                   Text(u"ProductBrand", u"商品品牌", 30),
                   Text(u"ProductType", u"商品类别", 30),
                   Text(u"ProductCode", u"商品编码", 30),
                   Text(u"ProductEquip", u"商品规格", 60),
                   Text(u"ProductUnit", u"单位", 10),
                   Text(u"ProductName", u"商品型号", 60),
                   Text(u"ProductSubType", u"商品子类别", 30),
                   Text(u"BillType", u"单据类别", 30),
                   Text(u"FirstPartnerName", u"上游供货商", 60)},
                  {u"BillType",
                   u"SerialNo",
                   u"BillDate",
                   u"NodeName",
                   u"ProductType",
                   u"ProductBrand",
                   u"ShopProductName",
                   u"UniqueCode",
                   u"Quantity",
                   u"OldPrice",
                   u"NewPrice",
                   u"Difference",
                   u"Total",
                   u"InSerialNo",
                   u"FirstPartnerName",
                   u"Handler",
                   u"ProductCode",
                   u"ProductName",
                   u"ProductEquip",
                   u"ProductUnit",
                   u"ProductSubType",
                   u"Note",
                   u"Remark"});
    for (const QString& name : {u"InSerialNo"_s, u"ProductCode"_s})
        CdsResult()->FieldByName(name)->setAlignment(taCenter);
}

// Must run before rows are filled: InnerBuildResult reads the module from the member, which is
// null until now, so it is set ahead of Build.
void TFrameAlterCostHistoryDetail::SetDmAlterCostHistory(TDmAlterCostHistory* Module) {
    m_dmAlterCostHistory = Module;
    Build(Module);
}

// Only fields that carry the same name on both sides are copied, so a new column needs the
// module's exact field name.
void TFrameAlterCostHistoryDetail::InnerBuildResult() {
    RestartResult();
    report_rows::CopySameNamed(m_dmAlterCostHistory->CdsDetail(), CdsResult());
}

// Works on the current row, hence the check for a closed or empty result first. A Difference of
// 20.00 gives magenta; zero, a negative or a null one gives an invalid QColor, which stands for no
// colour of its own. Just the sign of raw() is used, so the scale of the currency value does not
// matter.
QColor TFrameAlterCostHistoryDetail::RowColor() const {
    if (!CdsResult()->Active() || CdsResult()->IsEmpty()) return {};
    const TField* difference = CdsResult()->FieldByName(u"Difference"_s);
    return !difference->IsNull() && difference->AsCurrency().raw() > 0 ? QColor(Qt::magenta) : QColor();
}
