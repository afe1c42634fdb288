/*
 * Turns a date range and a list of shops into a query filter, loads the matching work orders from
 * the server and adds figures worked out on the client. Open checks the date column, keeps the
 * range and shops in members and passes the filter to the base class. Query then copies the rows
 * in and marks how the order was processed, and AddPartCosts reads the stock-out lines to fill
 * part cost and profit. The members must be set before the base Open, because AddPartCosts builds
 * a second filter from them.
 */
#include "aftersales/DmCSReport.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "erp/workspace/DmStock.h"
#include "erp/workspace/StockFields.h"
#include "platform/base/Currency.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/data/QuietScope.h"

#include <QHash>

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

// The comparison is case sensitive, so "billdate" is refused as well. A new date choice has to be
// added here and must be a column the server query knows.
const QStringList DateFields = {u"BillDate"_s, u"FixDate"_s, u"ToCustomDate"_s};

// Both ends of the range are included. With no shop given, the shop condition is left out
// altogether instead of being sent empty.
QString RangeFilter(const QString& Field, const QDate& From, const QDate& To, const QString& NodeId) {
    QString filter = u"(%1 >= '%2') and (%1 <= '%3')"_s.arg(Field, TDmReport::ConditionDay(From),
                                                            TDmReport::ConditionDay(To));
    if (!NodeId.isEmpty()) filter += u" and "_s + BuildOrFilter(u"NodeId"_s, NodeId);
    return filter;
}

} // namespace

TDmCSReport::TDmCSReport(QObject* Owner) : TDmReport(Owner) {
    // The last five columns are worked out on the client: AddPartCosts fills UsePartCost and
    // UsePartProfit, and Query the three quantities. The field names are looked up as text further
    // down, so a rename here must be carried through there.
    SetRows(DeclareDataSet(this, u"CdsDetail"_s,
                           {Text(u"SerialNo", u"单据编号", 30),
                            Date(u"BillDate", u"受理日期"),
                            Text(u"CustomName", u"顾客姓名", 30),
                            Text(u"CustomTel", u"顾客电话", 60),
                            Text(u"ProductType", u"商品类别", 30),
                            Text(u"ProductBrand", u"商品品牌", 30),
                            Text(u"ProductName", u"商品名称", 60),
                            Text(u"UniqueCode", u"唯一码", 30),
                            Text(u"Guarantee", u"是否保修", 10),
                            Text(u"FromCustomModifyUser", u"受理制单人", 30),
                            Text(u"TestEngineer", u"检测工程师", 30),
                            Text(u"ProcessMode", u"处理方式", 10),
                            Text(u"Progress", u"进度", 10),
                            Id(u"NodeId"),
                            Id(u"SellerId"),
                            Text(u"FaultDiscribe", u"故障描述", 300),
                            Date(u"BuyDate", u"购买日期"),
                            Text(u"FromCustomNote", u"受理备注", 300),
                            Date(u"FixDate", u"维修日期"),
                            Text(u"FixEngineer", u"维修工程师", 30),
                            Money(u"LaborFee", u"人工费用"),
                            Money(u"UsePartFee", u"配件费用"),
                            Text(u"FixDiscribe", u"维修描述", 300),
                            Text(u"FixNote", u"维修备注", 300),
                            Text(u"ToFactorySerialNo", u"返厂单号", 30),
                            Text(u"ToFactoryRemark", u"返厂摘要", 300),
                            Date(u"ToFactoryDate", u"返厂日期"),
                            Id(u"FactoryId"),
                            Text(u"ToFactoryNote", u"返厂备注", 300),
                            Text(u"FreightCompanyName", u"快递公司", 30),
                            Text(u"FreightSerialNo", u"快递单号", 30),
                            Text(u"ToFactoryState", u"返厂状态", 10),
                            Text(u"FromFactorySerialNo", u"返回单号", 30),
                            Money(u"FactoryFee", u"厂家收费"),
                            Text(u"NewUniqueCode", u"新唯一码", 30),
                            Text(u"FromFactoryRemark", u"返回摘要", 300),
                            Date(u"FromFactoryDate", u"返回日期"),
                            Text(u"FromFactoryNote", u"返回备注", 300),
                            Text(u"FromFactoryState", u"返回状态", 10),
                            Date(u"ToCustomDate", u"取机日期"),
                            Money(u"Total", u"合计费用"),
                            Money(u"RealFee", u"实收费用"),
                            Text(u"ToCustomModifyUser", u"取机制单人", 30),
                            Text(u"ToCustomNote", u"取机备注", 300),
                            Text(u"NodeName", u"门店", 60),
                            Text(u"SellerName", u"经销商", 60),
                            Text(u"FactoryName", u"厂家", 60),
                            Money(u"UsePartCost", u"配件成本"),
                            Money(u"UsePartProfit", u"配件利润"),
                            Int(u"FixQuantity", u"自修数量"),
                            Int(u"ToFactoryQuantity", u"返厂数量"),
                            Int(u"FromFactoryQuantity", u"返回数量")}));
}

void TDmCSReport::Open(const QString& DateFieldName, const QDate& FromDate, const QDate& ToDate,
                       const QString& NodeId) {
    // The column goes into the query text: only the three known ones.
    if (!DateFields.contains(DateFieldName)) throw EKvoError(u"未定义的日期"_s);
    // Stored after the column check, so a refused column name leaves the previous range and shops
    // as they were.
    m_dateFieldName = DateFieldName;
    m_fromDate = FromDate;
    m_toDate = ToDate;
    m_nodeId = NodeId;
    TDmReport::Open(RangeFilter(DateFieldName, FromDate, ToDate, NodeId));
}

void TDmCSReport::Query(const QString& Filter) {
    // The callback sets a count to 1 or leaves it unset. An order with mode 返厂 and a return bill
    // number gets ToFactoryQuantity 1 and FromFactoryQuantity 1, with FixQuantity untouched;
    // before the device comes back it has only the first.
    CopyRows(Global().RIOErpWeb()->GetCSBill(Global().LoginId(), Filter, QString()),
             [](TClientDataSet* Rows, const TClientDataSet*) {
                 const QString mode = Rows->FieldByName(u"ProcessMode"_s)->AsString();
                 if (mode == u"自修") Rows->FieldByName(u"FixQuantity"_s)->setAsInteger(1);
                 if (mode == u"返厂") {
                     Rows->FieldByName(u"ToFactoryQuantity"_s)->setAsInteger(1);
                     if (!Rows->FieldByName(u"FromFactorySerialNo"_s)->AsString().isEmpty())
                         Rows->FieldByName(u"FromFactoryQuantity"_s)->setAsInteger(1);
                 }
             });
    AddPartCosts();
    CdsDetail()->setLogChanges(false);
    // The cost pass runs through the rows to the end, so the cursor is put back on the first one
    // for display.
    CdsDetail()->First();
}

void TDmCSReport::AddPartCosts() {
    TClientDataSet* rows = CdsDetail();
    // Without orders there is nothing to match, which saves the stock query.
    if (rows->IsEmpty()) return;
    // An order picked up in the range may have had its parts taken out before it: the out lines
    // are read from the earliest acceptance among the rows.
    QDate start = m_fromDate;
    TField* billDate = rows->FieldByName(u"BillDate"_s);
    // For a pick-up range of 1 to 31 March, a row accepted on 20 February moves start back to 20
    // February. Rows without an acceptance date do not move it, and start is never later than
    // m_fromDate.
    for (rows->First(); !rows->Eof(); rows->Next())
        if (!billDate->IsNull() && billDate->AsDateTime().date() < start)
            start = billDate->AsDateTime().date();
    QString filter =
        u"(OutBillDate >= '%1') and (OutBillDate <= '%2')"_s.arg(ConditionDay(start), ConditionDay(m_toDate));
    if (!m_nodeId.isEmpty()) filter += u" and "_s + BuildOrFilter(u"NodeId"_s, m_nodeId);
    TDmStock stock(this);
    stock.OpenOut(filter);

    TDmErpPermission* rights = Global().DmErpPermission();
    // The cost price right wins: the assessment right is asked for only when the first is refused.
    const bool cost = rights->CheckPermission(u"成本价"_s, u"查看"_s, QString(), false);
    const bool assess = !cost && rights->CheckPermission(u"考核价"_s, u"查看"_s, QString(), false);
    // Shop and number together identify an order, so equal numbers in two shops are not added up.
    // The shop id is upper-cased because its letter case may differ between the two sources; the
    // separator keeps the two parts from running together.
    const auto key = [](const QString& node, const QString& serial) {
        return node.toUpper() + u'\x1f' + serial;
    };
    // The parts of each order: the lines out of its shop under its number.
    QHash<QString, Currency> partCost;
    TClientDataSet* out = stock.CdsOut();
    // A null amount stands for "neither right" in the rest of the method.
    TField* amount = cost     ? out->FieldByName(u"FirstInTotal"_s)
                     : assess ? out->FieldByName(u"InTotal"_s)
                              : nullptr;
    for (out->First(); !out->Eof(); out->Next()) {
        // The entry is created even when no amount can be read. Its presence alone tells the loop
        // below that the order used parts.
        Currency& sum = partCost[key(out->FieldByName(u"NodeId"_s)->AsString(),
                                     out->FieldByName(u"OutSerialNo"_s)->AsString())];
        if (amount && !amount->IsNull()) sum += amount->AsCurrency();
    }
    const TQuietScope quiet(rows);
    TField* fee = rows->FieldByName(u"UsePartFee"_s);
    TField* partCostField = rows->FieldByName(u"UsePartCost"_s);
    TField* profit = rows->FieldByName(u"UsePartProfit"_s);
    for (rows->First(); !rows->Eof(); rows->Next()) {
        // Looked up without inserting. An order with no stock-out lines is skipped, and its cost
        // and profit stay unset.
        const auto it = partCost.constFind(
            key(rows->FieldByName(u"NodeId"_s)->AsString(), rows->FieldByName(u"SerialNo"_s)->AsString()));
        if (it == partCost.constEnd()) continue;
        // With a part fee of 120.00 and out lines of 50.00 and 30.00, cost is 80.00 and profit
        // 40.00. A null fee counts as 0, which gives a profit of -80.00. Without either right, the
        // same order shows cost 120.00 and profit 0.
        const Currency charged = fee->IsNull() ? Currency() : fee->AsCurrency();
        // Without either right the cost stays hidden: the part fee stands in, the profit is 0.
        const Currency spent = amount ? *it : charged;
        rows->Edit();
        partCostField->setAsCurrency(spent);
        profit->setAsCurrency(charged - spent);
        rows->Post();
    }
}
