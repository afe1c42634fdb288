/*
 * Joins two ledgers of the ERP service, the lines that raise a balance and the bills that settle
 * it, into opening balances per partner and signed movements of the period. Settlements are
 * filtered by the bill type that SettlingBillType derives from m_balanceType, so setBalanceType
 * must come before the query. OpenPrior nets the two sums into CdsPrior, and OpenDetail loads the
 * increases and then appends the settlements negated. Both read the period's dates held by the
 * base class, and an opening plus the period's Total column gives the closing balance.
 */
#include "erp/reports/DmBalanceHistory.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "erp/workspace/StockFields.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

TDmBalanceHistory::TDmBalanceHistory(QObject* Owner) : TDmHistoryReport(Owner) {
    SetRows(DeclareDataSet(
        this, u"CdsDetail"_s,
        {Text(u"PartnerName", u"往来单位", 60), Text(u"PartnerSubType", u"客户性质", 30),
         Text(u"Area", u"区域", 30), Text(u"BillType", u"单据类别", 30), Date(u"BillDate", u"单据日期"),
         Text(u"ProductType", u"商品类别", 30), Text(u"ProductSubType", u"商品子类别", 30),
         Text(u"ShopProductName", u"商品全称", 100), Int(u"Quantity", u"数量"), Amount(u"Total", u"金额"),
         Text(u"SerialNo", u"单据编号", 30), Text(u"ProductCode", u"商品编码", 30),
         Text(u"ProductName", u"商品型号", 60, fsHidden), Text(u"ProductBrand", u"商品品牌", 30, fsHidden),
         Text(u"ProductEquip", u"商品规格", 60, fsHidden), Text(u"ProductUnit", u"单位", 10),
         Text(u"Handler", u"经手人", 30), Text(u"Remark", u"明细摘要", 300), Text(u"Note", u"备注", 300)}));
    SetPrior(DeclareDataSet(this, u"CdsPrior"_s,
                            {Text(u"PartnerName", u"往来单位", 60), Text(u"PartnerSubType", u"客户性质", 30),
                             Text(u"Area", u"区域", 30), Money(u"Total", u"金额")}));
}

// The match is exact, so an empty type, as it stands before setBalanceType, throws as well. Both
// OpenPrior and OpenDetail go through here, which keeps opening and period on the same kind of
// settlement.
QString TDmBalanceHistory::SettlingBillType(const QString& BalanceType) {
    if (BalanceType == u"应收账款") return u"收款单"_s;
    if (BalanceType == u"应付账款") return u"付款单"_s;
    throw EKvoError(u"错误的业务类型: "_s + BalanceType);
}

void TDmBalanceHistory::OpenPrior(const QString& Rest) {
    TClientDataSet* prior = CdsPrior();
    if (prior->Active()) prior->Close();
    prior->setIndexFieldNames(QString());
    prior->CreateDataSet();
    prior->setLogChanges(false);
    // FindKey below searches by the index fields, so the partner name must be the index before the
    // settlements are netted.
    prior->setIndexFieldNames(u"PartnerName"_s);
    // The opening ends a day before the period begins: for a start on 2017-03-01 the limit is
    // 2017-02-28, taken inclusively, so no day falls in both queries.
    const QString before = Day(FromDate().addDays(-1));
    const QString settling = SettlingBillType(m_balanceType);
    IKvoErpWeb* erp = Global().RIOErpWeb();
    TClientDataSet incs, decs;
    incs.setData(UnpackVariant(erp->GetIncBalance(Global().LoginId(), m_balanceType,
                                                  u"(IncBillDate <= '%1')"_s.arg(before) + AndRest(Rest),
                                                  u"SUM(IncTotal), PartnerName, PartnerSubType, Area"_s))
                     .toByteArray());
    // Only the settlements the period itself shows count before it: the opening of a period is
    // the end of the one before.
    decs.setData(UnpackVariant(erp->GetDecBalance(
                                   Global().LoginId(), m_balanceType,
                                   u"(DecBillType = '%1') and (DecBillDate <= '%2')"_s.arg(settling, before) +
                                       AndRest(Rest),
                                   u"SUM(DecTotal), PartnerName, PartnerSubType, Area"_s))
                     .toByteArray());
    TField* total = prior->FieldByName(u"Total"_s);
    TQuietScope quiet(prior);
    // Leaves the appended row unposted, so that the caller can still set Total; each use must be
    // followed by Post.
    const auto addRow = [prior](const TClientDataSet& from) {
        prior->Append();
        for (const QString& name : {u"PartnerName"_s, u"PartnerSubType"_s, u"Area"_s})
            prior->FieldByName(name)->setValue(from.FieldByName(name)->Value());
    };
    for (incs.First(); !incs.Eof(); incs.Next()) {
        addRow(incs);
        total->setAsCurrency(incs.FieldByName(u"IncTotal"_s)->AsCurrency());
        prior->Post();
    }
    for (decs.First(); !decs.Eof(); decs.Next()) {
        const Currency dec = decs.FieldByName(u"DecTotal"_s)->AsCurrency();
        // An increase of 500 and a settlement of 200 leave 300 on the partner's row. A partner
        // with settlements alone gets a new row at -200, and as it is posted, a later settlement
        // under the same name finds it and lowers it further.
        if (prior->FindKey({decs.FieldByName(u"PartnerName"_s)->AsString()})) {
            prior->Edit();
            total->setAsCurrency(total->AsCurrency() - dec);
        } else {
            addRow(decs);
            total->setAsCurrency(-dec);
        }
        prior->Post();
    }
    prior->First();
}

void TDmBalanceHistory::OpenDetail(const QString& Rest) {
    const QString from = Day(FromDate()), to = Day(ToDate());
    IKvoErpWeb* erp = Global().RIOErpWeb();
    const QVariant incs = erp->GetIncBalance(
        Global().LoginId(), m_balanceType,
        u"(IncBillDate >= '%1') and (IncBillDate <= '%2')"_s.arg(from, to) + AndRest(Rest), QString());
    // The answer names these columns with the prefix Inc, so they are assigned to the unprefixed
    // columns one by one.
    CopyRowsInto(CdsDetail(), incs, [](TClientDataSet* rows, const TClientDataSet* line) {
        rows->FieldByName(u"BillType"_s)->setValue(line->FieldByName(u"IncBillType"_s)->Value());
        rows->FieldByName(u"BillDate"_s)->setValue(line->FieldByName(u"IncBillDate"_s)->Value());
        rows->FieldByName(u"SerialNo"_s)->setValue(line->FieldByName(u"IncSerialNo"_s)->Value());
        rows->FieldByName(u"Quantity"_s)->setValue(line->FieldByName(u"IncQuantity"_s)->Value());
        rows->FieldByName(u"Total"_s)->setValue(line->FieldByName(u"IncTotal"_s)->Value());
        // A line without goods (an adjustment, an advance) has neither product nor quantity: the
        // remark or bill type the ledger shows in the product's place is no product's name.
        if (line->FieldByName(u"ProductCode"_s)->AsString().isEmpty()) {
            rows->FieldByName(u"ShopProductName"_s)->Clear();
            rows->FieldByName(u"Quantity"_s)->Clear();
        }
    });
    const QString settling = SettlingBillType(m_balanceType);
    TClientDataSet decs;
    decs.setData(UnpackVariant(erp->GetDecBalance(Global().LoginId(), m_balanceType,
                                                  u"(DecBillType = '%1') and (DecBillDate >= '%2') and "
                                                  "(DecBillDate <= '%3')"_s.arg(settling, from, to) +
                                                      AndRest(Rest),
                                                  QString()))
                     .toByteArray());
    // The settlements are added to the rows just loaded, so this part has to stay behind
    // CopyRowsInto.
    TClientDataSet* detail = CdsDetail();
    // The columns both sets share are paired once, ahead of the loop; a column the settlement
    // answer lacks under the same name is left out here.
    std::vector<std::pair<TField*, const TField*>> copied;
    for (TField* f : *detail->Fields())
        if (const TField* fromField = decs.FindField(f->FieldName())) copied.emplace_back(f, fromField);
    TQuietScope quiet(detail);
    for (decs.First(); !decs.Eof(); decs.Next()) {
        detail->Append();
        for (const auto& [toField, fromField] : copied)
            toField->setValue(fromField->Value());
        detail->FieldByName(u"BillType"_s)->setValue(decs.FieldByName(u"DecBillType"_s)->Value());
        detail->FieldByName(u"BillDate"_s)->setValue(decs.FieldByName(u"DecBillDate"_s)->Value());
        detail->FieldByName(u"SerialNo"_s)->setValue(decs.FieldByName(u"DecSerialNo"_s)->Value());
        // Negated so that Total can be summed straight through: an opening of 300, an increase of
        // 100 and a receipt of 150 end at 250.
        detail->FieldByName(u"Total"_s)->setAsCurrency(-decs.FieldByName(u"DecTotal"_s)->AsCurrency());
        // The settlement of a line without goods names no product either.
        if (decs.FieldByName(u"ProductCode"_s)->AsString().isEmpty())
            detail->FieldByName(u"ShopProductName"_s)->Clear();
        detail->Post();
    }
}
