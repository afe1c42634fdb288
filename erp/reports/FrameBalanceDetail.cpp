/*
 * Lists the open balance lines one by one for receivables or payables, depending on the type given
 * to the constructor. SetDmBalance attaches the module, builds the page and adjusts the customer
 * column to the type. InnerBuildResult copies the module's lines and blanks the quantity of
 * amounts without goods. A refresh goes through SetDmBalance again and works on the lines the
 * module already holds.
 */
#include "erp/reports/FrameBalanceDetail.h"

#include "erp/reports/BalanceRows.h"
#include "erp/reports/DmOpenBalance.h"
#include "erp/reports/ReportRows.h"
#include "erp/workspace/StockFields.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "toolkit/Column.h"
#include "toolkit/SumDBGrid.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

// The type is part of the key, so receivables ("应收账款明细") and payables have separate keys although
// they share this class.
TFrameBalanceDetail::TFrameBalanceDetail(QWidget* Owner, const QString& BalanceType)
    : TFrameReportPage(Owner, {.Key = BalanceType + u"明细"_s,
                               .ModuleName = BalanceType,
                               .GroupFields = u"PartnerName"_s,
                               .SortFields = u"IncBillDate"_s,
                               .SumFields = u"IncRemainTotal"_s,
                               .Commands = rcRefresh | rcOpen | rcSort | rcExport,
                               .UserQuery = true}),
      m_balanceType(BalanceType) {
    // Shows a term of 30 as "30 天"; the second pattern of these fields leaves the unit out.
    const char16_t* days = u"########## 天";
    // The hidden fields are left out of the column list but still have to be declared to be
    // copied: InnerBuildResult decides by ProductId.
    DeclareResult({Text(u"PartnerName", u"往来单位", 60),
                   Text(u"PartnerSubType", u"客户性质", 30),
                   Text(u"Area", u"区域", 30),
                   Text(u"IncBillType", u"单据类别", 30),
                   Date(u"IncBillDate", u"单据日期"),
                   Text(u"ProductType", u"商品类别", 30),
                   Text(u"ProductSubType", u"商品子类别", 30),
                   Text(u"ShopProductName", u"商品全称", 100),
                   Text(u"ProductBrand", u"商品品牌", 30),
                   Text(u"ProductName", u"商品型号", 60),
                   Int(u"IncQuantity", u"数量"),
                   Amount(u"IncRemainTotal", u"未结算金额"),
                   Text(u"IncSerialNo", u"单据编号", 30),
                   Text(u"ProductCode", u"商品编码", 30),
                   Text(u"ProductEquip", u"商品规格", 60),
                   Text(u"ProductUnit", u"单位", 10),
                   Text(u"BalanceType", u"", 30, fsHidden),
                   {u"ProductId", u"", ftGuid, 38, fsHidden},
                   {u"PartnerId", u"", ftGuid, 38, fsHidden},
                   {u"Id", u"", ftInteger, 0, fsHidden},
                   Text(u"Handler", u"经手人", 30),
                   Text(u"Note", u"备注", 300),
                   Text(u"Remark", u"明细摘要", 300),
                   {u"OverdueDays", u"超期", ftInteger, 0, 0, days, u"##########"},
                   {u"PayDays", u"账期", ftInteger, 0, 0, days, u"##########"}},
                  {u"PartnerName",  u"PartnerSubType", u"Area",         u"IncBillType",
                   u"IncBillDate",  u"ProductType",    u"ProductBrand", u"ShopProductName",
                   u"IncQuantity",  u"IncRemainTotal", u"PayDays",      u"OverdueDays",
                   u"IncSerialNo",  u"Handler",        u"ProductCode",  u"ProductName",
                   u"ProductEquip", u"ProductSubType", u"ProductUnit",  u"Note",
                   u"Remark"});
    AddQueryLink(u"LabelOverdue"_s, u"超期"_s, [this] { LabelOverdueClick(); });
}

// PartnerSubType is shown for receivables only. It is switched after Build, on the field and on
// the grid column alike, and the column is checked for null because the grid may not have it.
void TFrameBalanceDetail::SetDmBalance(TDmOpenBalance* Module) {
    m_dmBalance = Module;
    Build(Module);
    const bool receivable = m_balanceType == u"应收账款";
    CdsResult()->FieldByName(u"PartnerSubType"_s)->setVisible(receivable);
    if (TColumn* c = Grid()->FindColumnByName(u"PartnerSubType"_s)) c->setVisible(receivable);
}

// Passing through SetDmBalance also applies the visibility of PartnerSubType again after the
// rebuild.
void TFrameBalanceDetail::ToolButtonRefreshClick() {
    // Rebuilt from the lines held, as the user stored the page.
    RebuildAsStored([this] { SetDmBalance(m_dmBalance); });
}

// A line with 0 overdue days is left out, one with 1 is kept.
void TFrameBalanceDetail::LabelOverdueClick() {
    ShowOnly(u"OverdueDays > 0"_s);
}

// The quantities are blanked in the page's own copy, after the rows are in; the module's Rows()
// are not edited.
void TFrameBalanceDetail::InnerBuildResult() {
    RestartResult();
    TClientDataSet* result = CdsResult();
    report_rows::CopySameNamed(m_dmBalance->Rows(), result);
    // Amounts without goods show no quantity.
    TField* quantity = result->FieldByName(u"IncQuantity"_s);
    const TField* product = result->FieldByName(u"ProductId"_s);
    TQuietScope quiet(result);
    for (result->First(); !result->Eof(); result->Next()) {
        // GUID text may carry its hex digits in either case, so the comparison ignores it. Lines
        // with another ProductId keep their quantity.
        if (product->AsString().compare(u"{00000000-0000-0000-0000-000000000000}"_s, Qt::CaseInsensitive) !=
            0)
            continue;
        result->Edit();
        // Clear makes the quantity null rather than 0, so the cell stays empty.
        quantity->Clear();
        result->Post();
    }
}

QColor TFrameBalanceDetail::RowColor() const {
    return balance_rows::OpenLineColor(CdsResult(), m_balanceType);
}

// Answers false whatever happened in the bill; the rows are built anew through the refresh button.
bool TFrameBalanceDetail::InnerOpen() {
    balance_rows::OpenSourceBill(m_dmBalance, CdsResult());
    return false;
}
