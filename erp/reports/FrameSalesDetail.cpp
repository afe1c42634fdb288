/*
 * Shows the sales lines one by one, adding the days between receipt and sale and the customer
 * names typed on bills. The constructor declares the result's fields and columns, and SetDmSales
 * stores the module and starts the build. InnerBuildResult copies the module's rows into the
 * result by field name and works out the periods. FillCustomNames then makes a second pass with
 * names fetched from the server, which needs the complete result because it takes its date range
 * from there.
 */
#include "erp/reports/FrameSalesDetail.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "erp/reports/DmSales.h"
#include "erp/workspace/StockFields.h"
#include "platform/data/ClientDataSet.h"

#include <utility>
#include <vector>

using namespace Qt::StringLiterals;
using stock_fields::Amount;

namespace {

// A dataset display format, where mm is the month. Qt's own toString reads mm as minutes, hence
// the yyyy-MM-dd used for the query further down.
const char16_t* Day = u"yyyy-mm-dd";
// Adds the unit for show only; the field itself stays a whole number, so 12 appears as "12 天" and
// still sorts as 12.
const char16_t* DaysFormat = u"#########0 天";

} // namespace

// CostFields names the price, amount and profit on the cost basis, AssessFields the same three on
// the assessed basis. A new column on either basis belongs in its list too. The bill types drawn
// in fuchsia are the two kinds of return.
TFrameSalesDetail::TFrameSalesDetail(QWidget* Owner)
    : TFrameReportPage(
          Owner, {.Key = u"销售报表明细"_s,
                  .ModuleName = u"销售报表"_s,
                  .GroupFields = u"BillType"_s,
                  .SortFields = u"BillDate"_s,
                  .SumFields = u"Quantity;FirstInTotal;InTotal;OutTotal;FirstInProfitTotal;InProfitTotal"_s,
                  .Commands = rcOpen | rcSort | rcExport,
                  .UserQuery = true,
                  .LocateField = u"UniqueCode"_s,
                  .FuchsiaBillTypes = {u"零售退货入库单"_s, u"批发退货入库单"_s},
                  .CostFields = {u"FirstInPrice"_s, u"FirstInTotal"_s, u"FirstInProfitTotal"_s},
                  .AssessFields = {u"InPrice"_s, u"InTotal"_s, u"InProfitTotal"_s}}) {
    // Field names are the link to the source: InnerBuildResult fills a field when the module's
    // rows have one of the same name, and a misspelt name would just stay blank. The second list
    // gives the column order and leaves out the hidden NodeId.
    DeclareResult({{u"NodeName", u"门店", ftWideString, 60},
                   {u"DepotName", u"仓库", ftWideString, 30},
                   {u"BillType", u"单据类别", ftWideString, 30},
                   {u"BillDate", u"单据日期", ftDate, 0, 0, Day},
                   {u"ShopProductName", u"商品全称", ftWideString, 100},
                   {u"ProductBrand", u"商品品牌", ftWideString, 30},
                   {u"ProductName", u"商品型号", ftWideString, 60},
                   {u"UniqueCode", u"唯一码", ftWideString, 30},
                   {u"AuxCode", u"附加码", ftWideString, 30},
                   {u"Quantity", u"数量", ftInteger},
                   Amount(u"FirstInPrice", u"成本价"),
                   Amount(u"InPrice", u"考核价"),
                   Amount(u"FirstInTotal", u"成本金额"),
                   Amount(u"InTotal", u"考核金额"),
                   Amount(u"OutPrice", u"销售价"),
                   Amount(u"OutTotal", u"销售金额"),
                   Amount(u"FirstInProfitTotal", u"成本毛利金额"),
                   Amount(u"InProfitTotal", u"考核毛利金额"),
                   {u"SerialNo", u"单据编号", ftWideString, 30},
                   {u"Handler", u"经手人", ftWideString, 30},
                   {u"PartnerName", u"下游批发商", ftWideString, 60},
                   {u"PartnerSubType", u"客户性质", ftWideString, 30},
                   {u"PartnerArea", u"区域", ftWideString, 30},
                   {u"FirstPartnerName", u"上游供货商", ftWideString, 60},
                   {u"FirstInBillDate", u"总部入库日期", ftDate, 0, 0, Day},
                   {u"FirstSalePeriod", u"总部销售周期", ftInteger, 0, 0, DaysFormat, DaysFormat},
                   {u"InBillDate", u"门店入库日期", ftDate, 0, 0, Day},
                   {u"SalePeriod", u"门店销售周期", ftInteger, 0, 0, DaysFormat, DaysFormat},
                   {u"ProductType", u"商品类别", ftWideString, 30},
                   {u"ProductSubType", u"商品子类别", ftWideString, 30},
                   {u"ProductCode", u"商品编码", ftWideString, 30},
                   {u"ProductEquip", u"商品规格", ftWideString, 60},
                   {u"ProductUnit", u"单位", ftWideString, 10},
                   {u"NodeId", u"", ftGuid, 38, fsHidden},
                   {u"Note", u"备注", ftWideString, 300},
                   {u"Remark", u"明细摘要", ftWideString, 300},
                   {u"AppendTime", u"审核日期", ftDate, 0, 0, Day},
                   {u"Mobile", u"会员手机号", ftWideString, 20},
                   {u"MemberName", u"顾客姓名", ftWideString, 60}},
                  {u"NodeName",
                   u"DepotName",
                   u"BillType",
                   u"BillDate",
                   u"ProductType",
                   u"ProductBrand",
                   u"ShopProductName",
                   u"UniqueCode",
                   u"AuxCode",
                   u"Quantity",
                   u"FirstInPrice",
                   u"FirstInTotal",
                   u"InPrice",
                   u"InTotal",
                   u"OutPrice",
                   u"OutTotal",
                   u"FirstInProfitTotal",
                   u"InProfitTotal",
                   u"SerialNo",
                   u"Handler",
                   u"PartnerName",
                   u"PartnerSubType",
                   u"PartnerArea",
                   u"Mobile",
                   u"MemberName",
                   u"FirstPartnerName",
                   u"FirstInBillDate",
                   u"FirstSalePeriod",
                   u"InBillDate",
                   u"SalePeriod",
                   u"ProductCode",
                   u"ProductName",
                   u"ProductEquip",
                   u"ProductUnit",
                   u"ProductSubType",
                   u"Note",
                   u"Remark",
                   u"AppendTime"});
    if (TField* f = CdsResult()->FindField(u"SerialNo"_s)) f->setAlignment(taCenter);
    if (TField* f = CdsResult()->FindField(u"ProductCode"_s)) f->setAlignment(taCenter);
}

// The module is stored before Build because InnerBuildResult reads its rows through m_dmSales.
void TFrameSalesDetail::SetDmSales(TDmSales* Module) {
    m_dmSales = Module;
    Build(Module);
}

void TFrameSalesDetail::InnerBuildResult() {
    RestartResult();
    TClientDataSet* lines = m_dmSales->CdsSalesStock();
    TClientDataSet* result = CdsResult();
    // Pairs of result field and source field, looked up once so that the row loop does no search
    // by name. Result fields without a counterpart in the source are not paired and stay null
    // unless set below.
    std::vector<std::pair<TField*, const TField*>> copied;
    for (TField* f : *result->Fields())
        if (const TField* from = lines->FindField(f->FieldName())) copied.emplace_back(f, from);
    const TField* billDate = lines->FieldByName(u"BillDate"_s);
    const TField* firstInDate = lines->FieldByName(u"FirstInBillDate"_s);
    const TField* inDate = lines->FieldByName(u"InBillDate"_s);
    TField* firstPeriod = result->FieldByName(u"FirstSalePeriod"_s);
    TField* period = result->FieldByName(u"SalePeriod"_s);
    for (lines->First(); !lines->Eof(); lines->Next()) {
        result->Append();
        for (const auto& [to, from] : copied) {
            // A new row starts out null, so skipping keeps a missing value blank instead of
            // turning it into 0 or an empty text.
            if (from->IsNull()) continue;
            // Drops the time of day: an AppendTime of 5 March 14:20 is stored as 5 March. The flow
            // charts read the time from the module's rows, not from here.
            if (to->DataType() == ftDate)
                to->setAsDate(from->AsDateTime().date());
            else
                to->setValue(from->Value());
        }
        // Whole days from the receipt to the sale; a line without an in-date has no period (the
        // calendar's first day would make it some seven hundred thousand days).
        const QDate sold = billDate->AsDateTime().date();
        // daysTo is signed, and abs makes the period positive whichever date comes first. Received
        // on 1 March and sold on 11 March gives 10, and so do the two dates swapped. These values
        // are set after the copying, so they win over a source field of the same name.
        if (!firstInDate->IsNull())
            firstPeriod->setAsInteger(int(std::abs(firstInDate->AsDateTime().date().daysTo(sold))));
        if (!inDate->IsNull()) period->setAsInteger(int(std::abs(inDate->AsDateTime().date().daysTo(sold))));
        result->Post();
    }
    // The walk moved the cursor of the module's own dataset, which other pages read as well, so it
    // is put back to the first row.
    lines->First();
    FillCustomNames();
}

// A retail bill without member made out to a name: the name goes on the bill's first line.
void TFrameSalesDetail::FillCustomNames() {
    TClientDataSet* result = CdsResult();
    // Without rows there is no first or last date to ask the server for.
    if (result->IsEmpty()) return;
    // Sorted by date, the first and last rows hold the ends of the period, so no separate search
    // for the smallest and largest date is needed.
    result->setIndexFieldNames(u"BillDate"_s);
    result->First();
    const QString d1 = result->FieldByName(u"BillDate"_s)->AsDateTime().toString(u"yyyy-MM-dd"_s);
    result->Last();
    const QString d2 = result->FieldByName(u"BillDate"_s)->AsDateTime().toString(u"yyyy-MM-dd"_s);
    TDmGlobal& g = Global();
    TClientDataSet names;
    // Asks for the payment records of that period that have a name but no member, and only for
    // their serial number and name. The condition knows nothing of the report's other filters, so
    // bills may come back that the result does not hold.
    names.setData(UnpackVariant(g.RIOErpWeb()->GetPay(g.LoginId(),
                                                      u"(BillDate >= '%1') and (BillDate <= '%2') and "
                                                      "(MemberId Is Null) and (CustomName <> '') and "
                                                      "(CustomName Is Not Null)"_s.arg(d1, d2),
                                                      u"SerialNo;CustomName"_s))
                      .toByteArray());
    // FindKey searches by the current index, so this has to change from BillDate to SerialNo
    // before the lookups start, and only after both dates were read.
    result->setIndexFieldNames(u"SerialNo"_s);
    TField* memberName = result->FieldByName(u"MemberName"_s);
    for (names.First(); !names.Eof(); names.Next()) {
        // Lands on the first row with that serial number, so a bill of three lines gets its name
        // once. A bill that is not in the result is passed over.
        if (!result->FindKey({names.FieldByName(u"SerialNo"_s)->AsString()})) continue;
        // MemberName is not part of the index, so posting the change does not move the row.
        result->Edit();
        memberName->setAsString(names.FieldByName(u"CustomName"_s)->AsString());
        result->Post();
    }
    // Drops the index that served the lookups and leaves the cursor on the first row instead of
    // the last bill named.
    result->setIndexFieldNames(QString());
    result->First();
}
