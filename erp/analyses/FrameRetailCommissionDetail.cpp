/*
 * Shows each commission line with its prices, profit and the two kinds of commission. The
 * constructor declares the columns and marks those that depend on assessed prices; setting the
 * module builds the page from that module's rows. Colour is decided from the profit in the page's
 * own result.
 */
#include "erp/analyses/FrameRetailCommissionDetail.h"

#include "erp/analyses/DmRetailCommission.h"
#include "erp/workspace/StockFields.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

// The fields named in these options for grouping, sorting, summing, locating and assessing are all
// declared below; renaming one means changing it in both places. The sales figures OutPrice and
// OutTotal are not among the assessed ones, since they reveal no assessed price.
TFrameRetailCommissionDetail::TFrameRetailCommissionDetail(QWidget* Owner)
    : TFrameReportPage(Owner, {.Key = u"提成报表明细"_s,
                               .ModuleName = u"提成报表"_s,
                               .GroupFields = u"BillType"_s,
                               .SortFields = u"NodeName;BillDate;SerialNo"_s,
                               .SumFields = u"Quantity;InTotal;OutTotal;InProfitTotal;CommissionProductTotal;"
                                            u"CommissionProfitTotal"_s,
                               .Commands = rcOpen | rcSort | rcExport,
                               .UserQuery = true,
                               .LocateField = u"UniqueCode"_s,
                               // A line's band and share follow from its bill's assessed profit.
                               .AssessFields = {u"InPrice"_s, u"InTotal"_s, u"InProfitTotal"_s,
                                                u"CommissionProfit"_s, u"CommissionProfitTotal"_s}}) {
    // Used twice for CommissionProfit, whose plan is a rate shown with a percent sign, while the
    // product plan beside it is an amount.
    const char16_t* rate = u"############0.0 %";
    DeclareResult({Text(u"NodeName", u"门店", 60),
                   Text(u"Handler", u"经手人", 30),
                   Text(u"BillType", u"单据类别", 30),
                   Date(u"BillDate", u"单据日期"),
                   Text(u"ShopProductName", u"商品全称", 100),
                   Int(u"Quantity", u"数量"),
                   Amount(u"InPrice", u"考核价"),
                   Amount(u"InTotal", u"考核金额"),
                   Amount(u"OutPrice", u"销售价"),
                   Amount(u"OutTotal", u"销售金额"),
                   Amount(u"InProfitTotal", u"考核毛利金额"),
                   Amount(u"CommissionProduct", u"单品提成|提成方案"),
                   Amount(u"CommissionProductTotal", u"单品提成|提成金额"),
                   {u"CommissionProfit", u"毛利提成|提成方案", ftBCD, 0, 0, rate, rate},
                   Amount(u"CommissionProfitTotal", u"毛利提成|提成金额"),
                   Text(u"SerialNo", u"单据编号", 30),
                   Text(u"ProductType", u"商品类别", 30),
                   Text(u"UniqueCode", u"唯一码", 30),
                   Text(u"AuxCode", u"附加码", 30),
                   Text(u"Mobile", u"会员手机号", 20),
                   Text(u"MemberName", u"会员姓名", 60),
                   Text(u"Note", u"备注", 300),
                   Text(u"Remark", u"明细摘要", 300)},
                  {});
}

// InnerBuildResult uses the stored pointer untested, so it is set before Build.
void TFrameRetailCommissionDetail::SetDmRetailCommission(TDmRetailCommission* Module) {
    m_dmRetailCommission = Module;
    Build(Module);
}

void TFrameRetailCommissionDetail::InnerBuildResult() {
    // The module's order: shop, date, bill.
    CopyResultRows(m_dmRetailCommission->CdsRetailCommission(), true);
}

QColor TFrameRetailCommissionDetail::RowColor() const {
    const TClientDataSet* ds = CdsResult();
    // Without a row there is no profit to judge, so the default, invalid colour is returned.
    if (!ds->Active() || ds->IsEmpty()) return {};
    const TField* profit = ds->FieldByName(u"InProfitTotal"_s);
    // An empty profit is not taken for a loss, and the comparison is strict: -0.01 turns the line
    // magenta, while 0 leaves it uncoloured.
    return !profit->IsNull() && profit->AsCurrency() < Currency() ? QColor(Qt::magenta) : QColor();
}
