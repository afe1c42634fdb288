/*
 * Keeps the in-shop repair record of a work order: one head with date, engineer and fees, and
 * optional lines for the parts used. Open stores the shop, then lets the base module fetch the
 * record under the order's number; NewHead fills a record that does not exist yet. PostChecks
 * completes a line from the product cache, ChecksLast bars the faulty-goods depots, and
 * BeforeHeadPost limits the coded parts. The Send methods pass each action to the server under the
 * current login, and ApproveCSFix also refreshes the depot cache when needed.
 */
#include "aftersales/DmCSFix.h"

#include "aftersales/DmCSFromCustom.h"
#include "core/DmGlobal.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "erp/masterdata/DmDepot.h"
#include "erp/masterdata/DmProduct.h"
#include "erp/workspace/DmBill.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/ColumnValues.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

namespace {

const char16_t* MoneyEdit = u"###########0.00";

} // namespace

TDmCSFix::TDmCSFix(QObject* Owner) : TDmBillModule(Owner) {
    TClientDataSet* head =
        DeclareDataSet(this, u"CdsCSFix"_s,
                       {{u"NodeId", u"", ftGuid, 38, fsRequired | fsHidden},
                        {u"SerialNo", u"单据编号", ftWideString, 30, fsKey | fsRequired},
                        {u"FixDate", u"维修日期", ftDateTime, 0, fsRequired, u"yyyy-mm-dd"},
                        {u"FixEngineer", u"维修工程师", ftWideString, 30, fsRequired},
                        {u"FixDiscribe", u"维修描述", ftWideString, 300},
                        {u"Note", u"维修备注", ftWideString, 300},
                        {u"LaborFee", u"人工费用", ftBCD, 4, fsRequired, MoneyDisplayFormat, MoneyEdit},
                        {u"UsePartFee", u"配件费用", ftBCD, 4, fsRequired, MoneyDisplayFormat, MoneyEdit},
                        {u"State", u"状态", ftWideString, 10, fsKey | fsRequired},
                        {u"ModifyUser", u"维修制单人", ftWideString, 30},
                        {u"ModifyTime", u"", ftDateTime},
                        {u"ApproveUser", u"", ftWideString, 30},
                        {u"ApproveTime", u"", ftDateTime},
                        {u"AdsCSFixDtl", u"", ftDataSet}});
    TClientDataSet* lines =
        DeclareDataSet(this, u"CdsCSFixDtl"_s,
                       {{u"ProductType", u"商品类别", ftWideString, 30, fsNotSent},
                        {u"ShopProductName", u"商品全称", ftWideString, 100, fsNotSent},
                        {u"ProductCode", u"商品编码", ftWideString, 30, fsNotSent | fsRequired},
                        {u"ProductUnit", u"单位", ftWideString, 10},
                        {u"Quantity", u"数量", ftInteger, 0, fsRequired, u"###,###,###,##0", u"###########0"},
                        {u"Price", u"单价", ftBCD, 4, fsRequired, MoneyDisplayFormat, MoneyEdit},
                        {u"UniqueCode", u"唯一码", ftWideString, 30, fsKey},
                        {u"ProductId", u"", ftGuid, 38, fsKey | fsHidden},
                        {u"SerialNo", u"单据编号", ftWideString, 30, fsKey | fsHidden},
                        {u"ProductEquip", u"商品规格", ftWideString, 60, fsHidden},
                        {u"ProductName", u"商品名称", ftWideString, 60, fsRequired | fsHidden},
                        {u"ProductBrand", u"商品品牌", ftWideString, 30, fsNotSent | fsHidden},
                        {u"DepotId", u"", ftGuid, 38, fsKey | fsHidden},
                        {u"DepotName", u"仓库", ftWideString, 30, fsNotSent | fsRequired},
                        {u"Remark", u"明细摘要", ftWideString, 300}});
    // Unit, size and name only find the line again; the server never takes them.
    for (const QString& f : {u"ProductUnit"_s, u"ProductEquip"_s, u"ProductName"_s})
        lines->FieldByName(f)->setProviderFlags(TProviderFlags(pfInWhere));
    // Total is a calculated field for the line's amount, while the head's sum goes to UsePartFee
    // through TotalField below. A quantity of 2 at 15.00 and of 1 at 8.50 make 30.00 + 8.50 =
    // 38.50.
    TField* total = lines->AddField(ftCurrency, u"Total"_s, 0, fkCalculated);
    total->setDisplayLabel(u"金额"_s);
    total->setDisplayFormat(QString::fromUtf16(MoneyDisplayFormat));
    // A line is identified by product, unique code and depot together, not by the product alone.
    // LinesOptional lets a repair that took only labour be saved without parts.
    SetBillDataSets(head, lines,
                    {.LineField = u"AdsCSFixDtl"_s,
                     .LineKeyFields = {u"ProductId"_s, u"UniqueCode"_s, u"DepotId"_s},
                     .ShopTest = TBillShopTest::EveryUser,
                     .TotalField = u"UsePartFee"_s,
                     .ModifyTimeField = u"ModifyTime"_s,
                     .DateField = u"FixDate"_s,
                     .LinesOptional = true});
    // The repair goes only while no pick-up stands on the order.
    auto baseGuard = head->BeforeDelete;
    // The handler in place after SetBillDataSets is kept and runs first; if it throws, the query
    // is never made. When the query finds no row, or a blank ToCustomDate, the deletion goes
    // ahead.
    head->BeforeDelete = [this, baseGuard](TDataSet* DataSet) {
        baseGuard(DataSet);
        TDmBill bill(this);
        bill.QueryCSBill(FilterEquals(u"SerialNo"_s, SerialNo()));
        if (!bill.CdsCSBill()->IsEmpty() &&
            !bill.CdsCSBill()->FieldByName(u"ToCustomDate"_s)->AsString().trimmed().isEmpty())
            throw EKvoError(u"不能删除维修信息，除非先删除取机信息"_s);
    };
}

// The shop is stored before the base Open runs, because NewHead and OwnShopNodeId read it from
// m_nodeId.
void TDmCSFix::Open(const QString& NodeId, const QString& CSFromCustomSerialNo) {
    m_nodeId = NodeId;
    TDmBillModule::Open(CSWorkOrder, CSFromCustomSerialNo);
}

QVariant TDmCSFix::FetchBill(const QString& SerialNo) {
    return Erp()->GetCSFix(LoginId(), SerialNo);
}

// The repair has no number of its own: a save reopens it under the order's.
QString TDmCSFix::SendDelta(const QVariant& Delta) {
    Erp()->SetCSFix(LoginId(), Delta);
    return SerialNo();
}

void TDmCSFix::SendApprove(const QString& SerialNo) {
    Erp()->ApproveCSFix(LoginId(), SerialNo);
}

void TDmCSFix::SendUnApprove(const QString& SerialNo) {
    Erp()->UnApproveCSFix(LoginId(), SerialNo);
}

void TDmCSFix::SendNote(const QString& SerialNo, const QString& Note) {
    Erp()->UpdateCSFixNote(LoginId(), SerialNo, Note);
}

// The repair date is the server's day at midnight, so 14:30 on the 5th is stored as the 5th at
// 00:00. Both fees get a starting value because they are required fields.
void TDmCSFix::NewHead() {
    TClientDataSet* head = CdsHead();
    head->FieldByName(u"NodeId"_s)->setAsString(m_nodeId);
    head->FieldByName(u"SerialNo"_s)->setAsString(SerialNo());
    head->FieldByName(u"FixDate"_s)->setAsDateTime(QDateTime(Global().RapidServerTime().date(), QTime(0, 0)));
    head->FieldByName(u"LaborFee"_s)->setAsCurrency(Currency());
    head->FieldByName(u"UsePartFee"_s)->setAsCurrency(Currency());
}

// Recognition is by exact name, so these texts must match the depot names character for character.
// ApproveCSFix looks up the same two names.
bool TDmCSFix::IsFaultyDepot(const QString& DepotName) {
    return DepotName == u"保修坏品仓" || DepotName == u"非保坏品仓";
}

// A line named by its code alone is completed from the product cache before the checks read it.
void TDmCSFix::PostChecks(TClientDataSet* DataSet) {
    // Completion happens only while ProductId is empty, so a line that came with its id keeps its
    // values. It has to precede the base call, because ProductName is required and ProductId is
    // part of the line key.
    if (DataSet == CdsLines() && DataSet->FieldByName(u"ProductId"_s)->AsString().isEmpty() &&
        !DataSet->FieldByName(u"ProductCode"_s)->AsString().trimmed().isEmpty()) {
        TDmProduct* products = Global().DmProduct();
        const QString id =
            products->GetProductId(DataSet->FieldByName(u"ProductCode"_s)->AsString().trimmed());
        DataSet->FieldByName(u"ProductId"_s)->setAsString(id);
        for (const auto& [field, value] : {std::pair{u"ProductName"_s, products->GetProductName(id)},
                                           {u"ProductType"_s, products->GetProductType(id)},
                                           {u"ProductBrand"_s, products->GetProductBrand(id)},
                                           {u"ProductEquip"_s, products->GetProductEquip(id)},
                                           {u"ProductUnit"_s, products->GetProductUnit(id)},
                                           {u"ShopProductName"_s, products->GetShopProductName(id)}})
            DataSet->FieldByName(field)->setAsString(value);
    }
    TDmBillModule::PostChecks(DataSet);
}

void TDmCSFix::ChecksLast(TClientDataSet* DataSet) {
    if (DataSet != CdsLines()) return;
    const QString depot = DataSet->FieldByName(u"DepotName"_s)->AsString();
    if (IsFaultyDepot(depot)) {
        // The focus moves before the throw, which ends the method, so the user lands on the depot
        // that must change.
        DataSet->FocusControl(DataSet->FieldByName(u"DepotName"_s));
        throw EKvoError(u"不能选择该仓库的商品: "_s + depot);
    }
}

// Counts over the whole parts list, which a check on a single line could not do. Null and empty
// codes are left out: codes A, none and B count as 2 and pass, while a further code C makes 3 and
// throws. A column that does not come back as text counts as 0.
void TDmCSFix::BeforeHeadPost() {
    TClientDataSet* lines = CdsLines();
    const TColumnValues codes = lines->ReadColumn(lines->FieldByName(u"UniqueCode"_s), TColumnOrder::Any);
    int coded = 0;
    if (codes.kind == TColumnValues::Kind::Text)
        for (size_t row = 0; row < codes.size(); ++row)
            if (!codes.isNull(row) && !codes.texts[row].isEmpty()) ++coded;
    if (coded > 2) throw EKvoError(u"有唯一码的商品不能超过2条"_s);
}

void TDmCSFix::ApproveCSFix() {
    Approve();
    // The server makes the shop's faulty-goods depots when it first needs them.
    TDmGlobal& g = Global();
    TDmDepot* depots = g.DmDepot();
    // The reload is skipped only when both depots already have an id in the cache. An empty id for
    // either, or an EKvoError from the lookup, falls through to the reload; other exceptions reach
    // the caller, with the approval already done.
    try {
        if (!depots->GetDepotId(g.NodeId(), u"非保坏品仓"_s).isEmpty() &&
            !depots->GetDepotId(g.NodeId(), u"保修坏品仓"_s).isEmpty())
            return;
    } catch (const EKvoError&) {
    }
    depots->Reload();
}
