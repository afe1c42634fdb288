/*
 * Sets up the stock-movement list for TFrameBillList, grouped by bill type and then by shop.
 * LocateCode makes opening a bill pass on the code from the last keyword search: after a search
 * for ABC in UniqueCode, OpenBill receives ABC, while after a date link it receives an empty text.
 */
#include "erp/reports/FrameBillStock.h"

using namespace Qt::StringLiterals;

TFrameBillStock::TFrameBillStock(QWidget* Owner)
    : TFrameBillList(Owner, TDmBill::TBillList::Stock,
                     {.Key = u"业务单据查询"_s,
                      .GroupFields = u"BillType;NodeName"_s,
                      .SearchField = u"PartnerName"_s,
                      .FillIndex = u"NodeName;SerialNo"_s,
                      .SortFields = u"BillDate Desc;SerialNo Desc"_s,
                      .SumField = u"Total"_s,
                      .LocateCode = true}) {
    // Rows are copied from CdsStockBill by these names, so a renamed field leaves its column empty
    // without any error. The second list repeats every field in its own order, with ModifyUser
    // ahead of the two freight columns; a new column has to be considered in both lists.
    DeclareResult({{u"BillDate", u"单据日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
                   {u"BillType", u"单据类别", ftWideString, 30},
                   {u"SerialNo", u"单据编号", ftWideString, 30},
                   {u"NodeName", u"门店", ftWideString, 60},
                   {u"DepotName", u"仓库", ftWideString, 30},
                   {u"PartnerName", u"往来单位", ftWideString, 60},
                   {u"Total", u"金额", ftBCD, 4, 0, u"###,###,###,##0.00", u"############0.00"},
                   {u"Handler", u"经手人", ftWideString, 30},
                   {u"Note", u"备注", ftWideString, 300},
                   {u"Remark", u"明细摘要", ftWideString, 300, fsComposed},
                   {u"State", u"状态", ftWideString, 10},
                   {u"IndentSerialNo", u"订单编号", ftWideString, 30},
                   {u"FreightCompanyName", u"快递公司", ftWideString, 30},
                   {u"FreightSerialNo", u"快递单号", ftWideString, 30},
                   {u"ModifyUser", u"制单人", ftWideString, 30}},
                  {u"BillDate", u"BillType", u"SerialNo", u"NodeName", u"DepotName", u"PartnerName", u"Total",
                   u"Handler", u"Note", u"Remark", u"State", u"IndentSerialNo", u"ModifyUser",
                   u"FreightCompanyName", u"FreightSerialNo"});
}
