/*
 * Holds the head and line datasets of a depot transfer and ties them to the server calls that
 * load, save, approve and annotate it. The constructor declares both datasets and registers them
 * with the base, which owns the general course of a bill. The overrides below supply the parts
 * that differ: the server methods to call, each with the user's LoginId, and the rule about the
 * two depots. That rule stands in two places, ChecksLast for a dataset being checked and
 * BeforeHeadPost for a save, so a change to one usually belongs in the other.
 */
#include "erp/retail/DmShift.h"

#include "core/KvoErpWeb.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

TDmShift::TDmShift(QObject* Owner) : TDmBillModule(Owner) {
    // Each depot and the shop appear twice, as a Guid and as a name. The names carry fsNotSent and
    // the ids do not, and the depot checks further down compare the ids, so code that sets a name
    // must set the matching id as well.
    TClientDataSet* head =
        DeclareDataSet(this, u"CdsShift"_s,
                       {{u"BillType", u"单据类别", ftWideString, 30, fsRequired},
                        {u"SerialNo", u"单据编号", ftWideString, 30, fsKey},
                        {u"NodeId", u"", ftGuid, 38},
                        {u"BillDate", u"单据日期", ftDateTime, 0, fsRequired, u"yyyy-mm-dd"},
                        {u"ToDepotId", u"", ftGuid, 38},
                        {u"FromDepotId", u"", ftGuid, 38},
                        {u"Note", u"备注", ftWideString, 300},
                        {u"State", u"状态", ftWideString, 10, fsKey | fsRequired},
                        {u"ModifyUser", u"制单人", ftWideString, 30},
                        {u"ModifyTime", u"制单时间", ftDateTime},
                        {u"ApproveUser", u"审核人", ftWideString, 30},
                        {u"Approvetime", u"审核时间", ftDateTime},
                        {u"ToDepotName", u"转入仓库", ftWideString, 30, fsNotSent | fsRequired},
                        {u"FromDepotName", u"转出仓库", ftWideString, 30, fsNotSent | fsRequired},
                        {u"NodeName", u"门店", ftWideString, 60, fsNotSent | fsRequired},
                        {u"Handler", u"经手人", ftWideString, 30, fsRequired},
                        {u"AdsShiftDtl", u"", ftDataSet}});
    // A line is keyed by bill number, product and unique code together. Quantity has two patterns:
    // for 1234567 the first gives 1,234,567 and the second gives 1234567 without separators.
    TClientDataSet* lines =
        DeclareDataSet(this, u"CdsShiftDtl"_s,
                       {{u"ProductType", u"商品类别", ftWideString, 30, fsNotSent},
                        {u"ShopProductName", u"商品全称", ftWideString, 100, fsNotSent},
                        {u"ProductCode", u"商品编码", ftWideString, 30, fsNotSent | fsRequired},
                        {u"ProductUnit", u"单位", ftWideString, 10, fsNotSent},
                        {u"Quantity", u"数量", ftInteger, 0, fsRequired, u"###,###,###,##0", u"###########0"},
                        {u"UniqueCode", u"唯一码", ftWideString, 30, fsKey},
                        {u"SerialNo", u"单据编号", ftWideString, 30, fsKey | fsHidden},
                        {u"ProductId", u"", ftGuid, 38, fsKey | fsHidden},
                        {u"Remark", u"明细摘要", ftWideString, 300}});
    // LineField has to equal the name of the ftDataSet field declared in the head, and
    // LineKeyFields have to be fields of the line dataset. Renaming either one above means
    // renaming it here.
    SetBillDataSets(head, lines,
                    {.LineField = u"AdsShiftDtl"_s,
                     .LineKeyFields = {u"ProductId"_s, u"UniqueCode"_s},
                     .ShopTest = TBillShopTest::EveryUser,
                     .AuxCodeBillTypes = {},
                     .TotalField = QString()});
}

QVariant TDmShift::FetchBill(const QString& SerialNo) {
    return Erp()->GetShift(LoginId(), SerialNo);
}

QString TDmShift::SendDelta(const QVariant& Delta) {
    return Erp()->SetShift(LoginId(), Delta);
}

void TDmShift::SendApprove(const QString& SerialNo) {
    Erp()->ApproveShift(LoginId(), SerialNo);
}

void TDmShift::SendUnApprove(const QString& SerialNo) {
    Erp()->UnApproveShift(LoginId(), SerialNo);
}

void TDmShift::SendNote(const QString& SerialNo, const QString& Note) {
    Erp()->UpdateShiftNote(LoginId(), SerialNo, Note);
}

// Lines pass straight through, as the depots are head fields. An empty source depot is let through
// too, because a comparison of two blanks would report them as the same depot. Ids are compared
// without regard to case, so "ab-1" and "AB-1" count as one depot.
void TDmShift::ChecksLast(TClientDataSet* DataSet) {
    if (DataSet != CdsHead()) return;
    const QString from = DataSet->FieldByName(u"FromDepotId"_s)->AsString();
    if (!from.isEmpty() &&
        from.compare(DataSet->FieldByName(u"ToDepotId"_s)->AsString(), Qt::CaseInsensitive) == 0)
        throw EKvoError(u"转出仓库和转入仓库不能相同"_s);
}

// A save is refused before the head is posted when the depots are the same.
void TDmShift::BeforeHeadPost() {
    TClientDataSet* head = CdsHead();
    if (head->FieldByName(u"FromDepotId"_s)
            ->AsString()
            .compare(head->FieldByName(u"ToDepotId"_s)->AsString(), Qt::CaseInsensitive) == 0)
        throw EKvoError(u"转出仓和转入仓不能相同"_s);
}
