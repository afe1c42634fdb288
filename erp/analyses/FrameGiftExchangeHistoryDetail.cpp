/*
 * Lists the gift exchange lines as the data module delivers them, without grouping or calculation.
 * The setter stores the module and starts the build, and InnerBuildResult has the detail rows
 * copied into the columns declared in the constructor.
 */
#include "erp/analyses/FrameGiftExchangeHistoryDetail.h"

#include "erp/analyses/DmGiftExchangeHistory.h"
#include "erp/workspace/StockFields.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

// Only Quantity and TotalBonuse are totalled. Bonuse is left out of SumFields because TotalBonuse
// already carries the amount to be added up.
TFrameGiftExchangeHistoryDetail::TFrameGiftExchangeHistoryDetail(QWidget* Owner)
    : TFrameReportPage(Owner, {.Key = u"礼品兑换报表明细"_s,
                               .ModuleName = u"礼品兑换报表"_s,
                               .GroupFields = u"NodeName"_s,
                               .SortFields = u"BillDate"_s,
                               .SumFields = u"Quantity;TotalBonuse"_s,
                               .Commands = rcOpen | rcSort | rcExport,
                               .UserQuery = true,
                               .LocateField = u"UniqueCode"_s}) {
    DeclareResult({Text(u"NodeName", u"门店", 60), Text(u"DepotName", u"仓库", 30),
                   Text(u"BillType", u"单据类别", 30), Date(u"BillDate", u"单据日期"),
                   Text(u"SerialNo", u"单据编号", 30), Text(u"ProductType", u"商品类别", 30),
                   Text(u"ProductBrand", u"商品品牌", 30, fsHidden),
                   Text(u"ShopProductName", u"商品全称", 100), Text(u"UniqueCode", u"唯一码", 30),
                   Int(u"Quantity", u"数量"), Amount(u"Bonuse", u"抵扣奖励金"),
                   Amount(u"TotalBonuse", u"合计抵扣奖励金"), Text(u"Mobile", u"会员手机号", 20),
                   Text(u"MemberName", u"会员姓名", 30), Text(u"IndentSerialNo", u"订单编号", 30),
                   Id(u"NodeId"), Text(u"ProductSubType", u"商品子类别", 30), Text(u"Note", u"备注", 300),
                   Text(u"Remark", u"明细摘要", 300)},
                  {});
    CdsResult()->FieldByName(u"SerialNo"_s)->setAlignment(taCenter);
}

// The module has to be stored before Build, because InnerBuildResult takes its rows from it.
void TFrameGiftExchangeHistoryDetail::SetDmGiftExchangeHistory(TDmGiftExchangeHistory* Module) {
    m_dmGiftExchangeHistory = Module;
    Build(Module);
}

// The rows are those CdsDetail holds at the time of the build. Unlike the 汇总 tab, this one does
// not call RestartResult itself but leaves the filling to CopyResultRows.
void TFrameGiftExchangeHistoryDetail::InnerBuildResult() {
    CopyResultRows(m_dmGiftExchangeHistory->CdsDetail());
}
