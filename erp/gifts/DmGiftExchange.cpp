/*
 * Holds one gift exchange bill and its lines and connects them to the web service. The constructor
 * declares both data sets and tells the base class which fields are keys, prices and totals; the
 * base class then loads, saves and approves through the small overrides here. ChecksLast resolves
 * the member from the mobile on the head and refuses certain depots on a line. The two free
 * functions read the gift list, and RefreshGiftBonuse uses one of them to bring the bonus on each
 * line up to date.
 */
#include "erp/gifts/DmGiftExchange.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "erp/workspace/MemberByMobile.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "toolkit/FieldSpec.h"

#include <QSet>

using namespace Qt::StringLiterals;

Currency GetGiftBonuse(TDmGlobal& Global, const QString& ProductId) {
    TClientDataSet gift;
    gift.setData(UnpackVariant(Global.RIOErpWeb()->GetGift(Global.LoginId(),
                                                           FilterEquals(u"Gift.ProductId"_s, ProductId)))
                     .toByteArray());
    // A product that is not on the gift list is an error rather than a bonus of zero, which would
    // let it onto a bill for nothing.
    if (gift.IsEmpty()) throw EKvoError(u"没有找到礼品的定义信息"_s);
    // Should the query return several rows, the first one decides.
    gift.First();
    return FieldMoney(gift.FieldByName(u"Bonuse"_s));
}

// The ids are stored in upper case, so a caller must convert its own id before testing for it:
// {ab12} is found only as {AB12}. The empty filter asks for the whole list.
QSet<QString> GiftProductIds(TDmGlobal& Global) {
    TClientDataSet gifts;
    gifts.setData(UnpackVariant(Global.RIOErpWeb()->GetGift(Global.LoginId(), QString())).toByteArray());
    QSet<QString> ids;
    for (gifts.First(); !gifts.Eof(); gifts.Next())
        ids.insert(gifts.FieldByName(u"ProductId"_s)->AsString().toUpper());
    return ids;
}

TDmGiftExchange::TDmGiftExchange(QObject* Owner) : TDmBillModule(Owner) {
    const char16_t* money = u"###,###,###,##0.00";
    const char16_t* moneyEdit = u"###########0.00";
    // Mobile is both required and not sent: the user has to give it, but what goes to the server
    // is MemberId, which ChecksLast derives from it. The last field nests the lines inside the
    // head record.
    TClientDataSet* head =
        DeclareDataSet(this, u"CdsGiftExchange"_s,
                       {{u"MemberId", u"", ftGuid, 38},
                        {u"IndentSerialNo", u"订单编号", ftWideString, 30, fsHidden},
                        {u"SerialNo", u"单据编号", ftWideString, 30, fsKey},
                        {u"BillType", u"单据类别", ftWideString, 30},
                        {u"BillDate", u"单据日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
                        {u"NodeId", u"", ftGuid, 38},
                        {u"Bonuse", u"抵扣奖励金", ftBCD, 4, 0, money, moneyEdit},
                        {u"Handler", u"经手人", ftWideString, 30, fsRequired},
                        {u"Note", u"备注", ftWideString, 300},
                        {u"State", u"状态", ftWideString, 10, fsKey},
                        {u"ModifyTime", u"制单时间", ftDateTime},
                        {u"ModifyUser", u"制单人", ftWideString, 30},
                        {u"ApproveTime", u"审核时间", ftDateTime},
                        {u"ApproveUser", u"审核人", ftWideString, 30},
                        {u"NodeName", u"门店", ftWideString, 60, fsNotSent},
                        {u"Mobile", u"会员手机号", ftWideString, 20, fsNotSent | fsRequired},
                        {u"MemberName", u"会员姓名", ftWideString, 30, fsNotSent},
                        {u"AdsGiftExchangeDtl", u"", ftDataSet}});
    // Address and telephone are calculated fields, filled by the OnCalcFields handler below and
    // not stored with the bill.
    head->AddField(ftWideString, u"NodeAddr"_s, 60, fkCalculated)->setDisplayLabel(u"门店地址"_s);
    head->AddField(ftWideString, u"NodeTel"_s, 30, fkCalculated)->setDisplayLabel(u"门店电话"_s);
    TClientDataSet* lines =
        DeclareDataSet(this, u"CdsGiftExchangeDtl"_s,
                       {{u"ProductType", u"商品类别", ftWideString, 30, fsNotSent},
                        {u"ShopProductName", u"商品全称", ftWideString, 100, fsNotSent},
                        {u"DepotName", u"仓库", ftWideString, 30, fsNotSent | fsRequired},
                        {u"ProductCode", u"商品编码", ftWideString, 30, fsNotSent | fsRequired},
                        {u"ProductUnit", u"单位", ftWideString, 10, fsNotSent},
                        {u"Quantity", u"数量", ftInteger},
                        {u"Bonuse", u"抵扣奖励金", ftBCD, 4, 0, money, moneyEdit},
                        {u"UniqueCode", u"唯一码", ftWideString, 30, fsKey},
                        {u"ProductId", u"", ftGuid, 38, fsKey | fsHidden},
                        {u"DepotId", u"", ftGuid, 38, fsKey | fsHidden},
                        {u"SerialNo", u"", ftWideString, 30, fsKey | fsHidden},
                        {u"Remark", u"明细摘要", ftWideString, 300}});
    TField* total = lines->AddField(ftCurrency, u"TotalBonuse"_s, 0, fkCalculated);
    total->setDisplayLabel(u"合计抵扣奖励金"_s);
    total->setDisplayFormat(QString::fromUtf16(money));
    total->setEditFormat(QString::fromUtf16(moneyEdit));
    // Bonuse means two things: on a line it is the bonus per unit, in the head the sum of the
    // bill. Lines of 2 at 150.00 and 1 at 80.00 have a TotalBonuse of 300.00 and 80.00, and the
    // head gets 380.00. The line key includes depot and unique code, so the same product from two
    // depots makes two different lines.
    SetBillDataSets(head, lines,
                    {.LineField = u"AdsGiftExchangeDtl"_s,
                     .LineKeyFields = {u"ProductId"_s, u"DepotId"_s, u"UniqueCode"_s},
                     .ShopTest = TBillShopTest::EveryUser,
                     .TotalField = u"Bonuse"_s,
                     .PriceField = u"Bonuse"_s,
                     .LineTotalField = u"TotalBonuse"_s});
    // For another bill type the handler does nothing, and the shop's address and telephone stay
    // empty.
    head->OnCalcFields = [this](TDataSet*) {
        if (BillType() == u"礼品兑换出库单") CalcShopContact();
    };
}

// This and the four Send overrides below each make a single service call with the login and leave
// the local data sets alone; what happens before and after is up to the base class.
QVariant TDmGiftExchange::FetchBill(const QString& SerialNo) {
    return Erp()->GetGiftExchange(LoginId(), SerialNo);
}

QString TDmGiftExchange::SendDelta(const QVariant& Delta) {
    return Erp()->SetGiftExchange(LoginId(), Delta);
}

void TDmGiftExchange::SendApprove(const QString& SerialNo) {
    Erp()->ApproveGiftExchange(LoginId(), SerialNo);
}

void TDmGiftExchange::SendUnApprove(const QString& SerialNo) {
    Erp()->UnApproveGiftExchange(LoginId(), SerialNo);
}

void TDmGiftExchange::SendNote(const QString& SerialNo, const QString& Note) {
    Erp()->UpdateGiftExchangeNote(LoginId(), SerialNo, Note);
}

// The leading :: is needed, since inside the class the plain name finds this three-parameter
// method and not the global function.
void TDmGiftExchange::FindMemberByMobile(const QString& Mobile, QString& MemberId, QString& MemberName) {
    ::FindMemberByMobile(this, Mobile, MemberId, MemberName);
}

void TDmGiftExchange::RefreshGiftBonuse() {
    TClientDataSet* lines = CdsLines();
    // Keeps the user's place in the lines while the loop walks through them.
    TQuietScope quiet(lines, qsKeepPosition);
    for (lines->First(); !lines->Eof(); lines->Next()) {
        // Costs one query per line, so 50 lines make 50 calls. A product missing from the gift
        // list throws here and ends the loop; lines already handled keep their new bonus.
        const Currency unit = GetGiftBonuse(Global(), lines->FieldByName(u"ProductId"_s)->AsString());
        // A line whose bonus is already right is skipped, so it is not edited and posted for
        // nothing.
        if (FieldMoney(lines->FieldByName(u"Bonuse"_s)) == unit) continue;
        lines->Edit();
        SetFieldMoney(lines->FieldByName(u"Bonuse"_s), unit);
        lines->Post();
    }
}

// Serves both data sets: the head branch returns early, and what follows it applies to lines.
void TDmGiftExchange::ChecksLast(TClientDataSet* DataSet) {
    if (DataSet == CdsHead()) {
        const QString mobile = DataSet->FieldByName(u"Mobile"_s)->AsString();
        // Without a mobile there is nothing to look up, and the member fields stay as they are.
        if (mobile.isEmpty()) return;
        QString id, name;
        // An unknown or disabled member throws here, before either member field is changed.
        FindMemberByMobile(mobile, id, name);
        // Overwrites whatever was there, so the stored member always follows the mobile on the
        // bill.
        DataSet->FieldByName(u"MemberId"_s)->setAsString(id);
        DataSet->FieldByName(u"MemberName"_s)->setAsString(name);
        return;
    }
    const QString depot = DataSet->FieldByName(u"DepotName"_s)->AsString();
    // Gifts may not come out of the two defective-goods depots. The names are compared exactly, so
    // any other depot name passes.
    if (depot == u"非保坏品仓" || depot == u"保修坏品仓") {
        // Focus moves first because the throw ends the method; the user then stands on the depot
        // field to correct it.
        DataSet->FocusControl(DataSet->FieldByName(u"DepotName"_s));
        throw EKvoError(u"不能选择该仓库的商品: "_s + depot);
    }
}
