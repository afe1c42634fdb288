/*
 * Declares the head, the lines and the per-bill summary of a receipt or payment and answers the
 * bill base's hooks with the payment calls of the web service. The line check is where the
 * settling rules live: no open line is settled twice on one bill, and an amount stays between zero
 * and the remainder, on the side its quantity gives. The summary is worked out from the lines on
 * demand and is never part of what is saved, so it has to be built again after the lines change.
 */
#include "erp/finance/DmPayment.h"

#include "core/KvoErpWeb.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/ColumnValues.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

TDmPayment::TDmPayment(QObject* Owner) : TDmBillModule(Owner) {
    const char16_t* money = u"###,###,###,##0.00";
    const char16_t* moneyEdit = u"############0.00";
    TClientDataSet* head =
        DeclareDataSet(this, u"CdsPayment"_s,
                       {{u"SerialNo", u"单据编号", ftWideString, 30, fsKey},
                        {u"BillType", u"单据类别", ftWideString, 30},
                        {u"PartnerId", u"", ftGuid, 38, fsHidden},
                        {u"BillDate", u"单据日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
                        {u"Total", u"金额", ftBCD, 4, 0, money, moneyEdit},
                        {u"Note", u"备注", ftWideString, 300},
                        {u"State", u"状态", ftWideString, 10, fsKey},
                        {u"ModifyUser", u"制单人", ftWideString, 30},
                        {u"ModifyTime", u"制单时间", ftDateTime},
                        {u"ApproveUser", u"审核人", ftWideString, 30},
                        {u"Approvetime", u"审核时间", ftDateTime},
                        {u"PartnerName", u"往来单位", ftWideString, 60, fsNotSent | fsRequired},
                        {u"AdsPaymentDtl", u"", ftDataSet},
                        {u"BankName", u"银行账户", ftWideString, 30, fsNotSent | fsRequired},
                        {u"Handler", u"经手人", ftWideString, 30, fsRequired},
                        {u"NodeId", u"", ftGuid, 38, fsHidden},
                        {u"NodeName", u"门店", ftWideString, 60, fsNotSent | fsRequired},
                        {u"BankId", u"", ftGuid, 38, fsHidden}});
    // The partner's name goes back only to find the head again.
    head->FieldByName(u"PartnerName"_s)->setProviderFlags(TProviderFlags(pfInWhere));
    // IncRemainTotal travels with each line because the line check measures DecTotal against it,
    // without asking the server.
    TClientDataSet* lines =
        DeclareDataSet(this, u"CdsPaymentDtl"_s,
                       {{u"IncBillType", u"结算单据类别", ftWideString, 30},
                        {u"IncSerialNo", u"结算单据编号", ftWideString, 30, fsKey},
                        {u"IncBillDate", u"结算单据日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
                        {u"ShopProductName", u"商品全称", ftWideString, 100, fsNotSent},
                        {u"ProductUnit", u"单位", ftWideString, 10, fsNotSent},
                        {u"IncQuantity", u"数量", ftInteger},
                        {u"IncRemainTotal", u"待结算金额", ftBCD, 4, 0, money, moneyEdit},
                        {u"DecTotal", u"本次结算金额", ftBCD, 4, fsRequired, money, moneyEdit},
                        {u"SerialNo", u"", ftWideString, 30, fsKey | fsHidden},
                        {u"ProductId", u"", ftGuid, 38, fsKey | fsHidden},
                        {u"Remark", u"明细摘要", ftWideString, 300}});
    // The fields are a subset of the line fields under the same names, which lets GetSum copy and
    // add them by name.
    SetSumDataSet(DeclareDataSet(this, u"CdsSum"_s,
                                 {{u"IncBillType", u"结算单据类别", ftWideString, 30},
                                  {u"IncSerialNo", u"结算单据编号", ftWideString, 30},
                                  {u"IncBillDate", u"结算单据日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
                                  {u"IncRemainTotal", u"待结算金额", ftBCD, 4, 0, money, moneyEdit},
                                  {u"DecTotal", u"本次结算金额", ftBCD, 4, fsRequired, money, moneyEdit}}));
    // An open line is known by its source bill and product together, so one source bill may appear
    // on several lines with different products. Editing and deleting have separate shop tests: the
    // head office is let off the first but not the second. OwnSum goes with the GetSum override
    // below.
    SetBillDataSets(head, lines,
                    {.LineField = u"AdsPaymentDtl"_s,
                     .LineKeyFields = {u"IncSerialNo"_s, u"ProductId"_s},
                     .ShopTest = TBillShopTest::ExceptHeadOffice,
                     .DeleteShopTest = TBillShopTest::EveryUser,
                     .LineAmountField = u"DecTotal"_s,
                     .SignedAmounts = true,
                     .OwnSum = true});
}

// Any type other than 收款单, an empty one included, falls to the payable side.
QString TDmPayment::BalanceTypeOf(const QString& BillType) {
    return BillType == u"收款单" ? u"应收账款"_s : u"应付账款"_s;
}

QVariant TDmPayment::FetchBill(const QString& SerialNo) {
    return Erp()->GetPayment(LoginId(), SerialNo);
}

QString TDmPayment::SendDelta(const QVariant& Delta) {
    return Erp()->SetPayment(LoginId(), Delta);
}

void TDmPayment::SendApprove(const QString& SerialNo) {
    Erp()->ApprovePayment(LoginId(), SerialNo);
}

void TDmPayment::SendUnApprove(const QString& SerialNo) {
    Erp()->UnApprovePayment(LoginId(), SerialNo);
}

void TDmPayment::SendNote(const QString& SerialNo, const QString& Note) {
    Erp()->UpdatePaymentNote(LoginId(), SerialNo, Note);
}

// A line: one per open line (source bill and product), its amount on the side of zero its open
// line's quantity is on and never beyond what is left of it.
void TDmPayment::ChecksFirst(TClientDataSet* DataSet) {
    if (DataSet != CdsLines()) return;
    const QString serial = DataSet->FieldByName(u"IncSerialNo"_s)->AsString();
    const QString product = DataSet->FieldByName(u"ProductId"_s)->AsString();
    // The line being checked must not be found as its own duplicate, so its row is skipped. This
    // relies on ReadColumn numbering the rows as CurrentDisplayRow does.
    const int current = DataSet->CurrentDisplayRow();
    const TColumnValues serials = DataSet->ReadColumn(DataSet->FieldByName(u"IncSerialNo"_s));
    const TColumnValues products = DataSet->ReadColumn(DataSet->FieldByName(u"ProductId"_s));
    // Rows without a serial number or product cannot be duplicates and are passed over. Both texts
    // must match, with case ignored: the same product from two source bills is fine, as are two
    // products from one source bill.
    for (size_t row = 0; row < serials.size(); ++row) {
        if (int(row) == current || serials.isNull(row) || products.isNull(row)) continue;
        if (serials.texts[row].compare(serial, Qt::CaseInsensitive) == 0 &&
            products.texts[row].compare(product, Qt::CaseInsensitive) == 0)
            throw EKvoError(u"相同结算单据编号的商品不能重复"_s);
    }
    const qint64 quantity = DataSet->FieldByName(u"IncQuantity"_s)->AsLargeInt();
    const Currency dec = FieldMoney(DataSet->FieldByName(u"DecTotal"_s));
    const Currency remain = FieldMoney(DataSet->FieldByName(u"IncRemainTotal"_s));
    // With quantity 3 and 100 left, amounts from 0.01 to 100 pass, while 0 and 100.01 are refused.
    // With quantity -2 and -80 left the order turns round: -80 and -30 pass, while 0 and -80.01
    // are refused. Settling exactly what is left is allowed on both sides. A quantity of 0 enters
    // neither branch.
    if (quantity >= 1) {
        if (dec <= Currency()) throw EKvoError(u"本次结算金额必须大于零"_s);
        if (dec > remain) throw EKvoError(u"本次结算金额必须小于未结算金额"_s);
    } else if (quantity < 0) {
        if (dec >= Currency()) throw EKvoError(u"本次结算金额必须小于零"_s);
        if (dec < remain) throw EKvoError(u"本次结算金额必须大于或等于未结算金额"_s);
    }
}

void TDmPayment::GetSum() {
    TClientDataSet* sum = CdsSum();
    TClientDataSet* lines = CdsLines();
    // Closing and creating the data set again empties it, so a second call does not add to the
    // totals of the first.
    if (sum->Active()) sum->Close();
    sum->CreateDataSet();
    // These rows are worked out, not entered, so no change log is kept for them.
    sum->setLogChanges(false);
    // A line still being typed is posted first so that its amount is counted. Posting can be
    // refused by the line checks, and it comes before DisableControls so that such a refusal does
    // not leave the summary's controls switched off. The row count below is read afterwards, when
    // a new line is already in.
    if (lines->State() == dsEdit || lines->State() == dsInsert) lines->Post();
    sum->DisableControls();
    const int rows = lines->DisplayRowCount();
    for (int row = 0; row < rows; ++row) {
        lines->WithDisplayRow(row, [&] {
            const QString serial = lines->FieldByName(u"IncSerialNo"_s)->AsString();
            // The first line of a source bill creates its row and supplies the bill type and date;
            // later lines of that bill only add to the amounts. The lines need not be sorted for
            // this, as the row is looked up each time.
            if (sum->Locate(u"IncSerialNo"_s, serial)) {
                sum->Edit();
            } else {
                sum->Append();
                sum->FieldByName(u"IncSerialNo"_s)->setAsString(serial);
                sum->FieldByName(u"IncBillType"_s)
                    ->setAsString(lines->FieldByName(u"IncBillType"_s)->AsString());
                sum->FieldByName(u"IncBillDate"_s)
                    ->setAsVariant(lines->FieldByName(u"IncBillDate"_s)->AsVariant());
            }
            // Runs for new and found rows alike, so a new row starts from its blank amounts, which
            // have to read as zero. Two lines of one source bill settling 30 of 50 and 20 of 20
            // give one row with 50 settled and 70 left; a line with a negative amount lowers both.
            for (const QString& f : {u"DecTotal"_s, u"IncRemainTotal"_s})
                SetFieldMoney(sum->FieldByName(f),
                              FieldMoney(sum->FieldByName(f)) + FieldMoney(lines->FieldByName(f)));
            sum->Post();
        });
    }
    sum->EnableControls();
    // Sorting is set once the rows are complete, and the cursor then goes to the first row in that
    // order.
    sum->setIndexFieldNames(u"IncBillType;IncSerialNo"_s);
    sum->First();
}
