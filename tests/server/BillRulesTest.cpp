// The rules every bill family holds on the stand-in server, through raw SOAP calls that keep none
// of the client's rules: a bill is approved by its own shop (the head office's kinds by the head
// office), un-approved by its shop or the head office; a day other than today needs the right
// 单据日期, while a saved bill keeps its day; a closed bank account takes no money, on save or on
// approval; a bill's shop is named only by those its family lets pick it.

#include "tests/server/DemoServerFixture.h"

#include "server/DemoMembers.h"
#include "server/ServerDb.h"
#include "tests/server/BillClient.h"
#include "tests/server/TakingsClient.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

using namespace kvo;
namespace dc = kvo::server::demo_company;
namespace dm = kvo::server::demo_members;
namespace tk = kvo::test::takings;
using test::BillClient;
using test::faultText;
using test::Fields;
using test::MainDepotId;
using test::WalkDepotId;

namespace bill_rules {

// What faultText is compared with when a call is meant to go through. It has to be the very text
// faultText returns for a call without a fault, or every step expected to succeed would fail its
// check.
const QString NoFault = u"<no fault>"_s;
// The refusals are compared as whole texts, so a test also proves which rule refused: a shop's
// user stopped by the wrong rule gets another sentence and fails. A change of the server's wording
// has to be made here as well.
const QString OtherShop = u"不能编辑其它门店的单据"_s;
const QString HeadOfficeOnly = u"只有总部的用户才能审核、反审核此类单据或添加备注"_s;
const QString OtherShopsData = u"不能操作其它门店的数据"_s;
const QString Qian = u"钱芳"_s; // a head-office user who is no administrator
const QString QianPassword = u"qf-pw-123"_s;

// The form in which a bill's day is sent, and also the first ten characters of a stored day:
// "2026-01-01 00:00:00.000" cut with left(10) gives "2026-01-01". The checks on BillDate compare
// the two this way, leaving the time of day out.
QString dayText(const QDate& d) {
    return d.toString(u"yyyy-MM-dd"_s);
}

// What a family's methods are on the ERP proxy.
struct FamilyMethods {
    // Pointers to the proxy's methods, called as (b.c.erp.*m.get)(b.id, serial), so one helper
    // serves every family. With an empty serial the getter supplies the packet a new bill is
    // filled into; with a serial it reads that bill.
    QVariant (IKvoErpWeb::*get)(const QString&, const QString&);
    // Takes the change set of a bill; what it returns is used by the tests as the bill's serial
    // number.
    QString (IKvoErpWeb::*set)(const QString&, const QVariant&);
    // Null, like the next one, in a family that has no single approval step. The helpers approve
    // and unapprove do not look for null, and calling through a null member pointer is undefined,
    // so such a family must not be handed to them.
    void (IKvoErpWeb::*approve)(const QString&, const QString&);
    void (IKvoErpWeb::*unapprove)(const QString&, const QString&);
    // The field of the head that holds the nested lines. It is empty for kinds that consist of a
    // head alone, and their bills are then saved with an empty list of lines.
    QString lineField;
    // The table the server keeps the heads in. It is put into the SQL text by arg, since a table
    // name cannot be a bound value, so it must stay a plain constant of this file.
    QString headTable;
};

// The cases of the tests hold references to these objects, and the handler test recognises the two
// order families by their address. A family therefore has to be passed on as the object itself; a
// copy with equal contents would not be recognised there.
const FamilyMethods InOutFamily{&IKvoErpWeb::GetInout,       &IKvoErpWeb::SetInout, &IKvoErpWeb::ApproveInout,
                                &IKvoErpWeb::UnApproveInout, u"AdsInOutDtl"_s,      u"InOut"_s};
const FamilyMethods RetailFamily{&IKvoErpWeb::GetRetail,     &IKvoErpWeb::SetRetail,
                                 &IKvoErpWeb::ApproveRetail, &IKvoErpWeb::UnApproveRetail,
                                 u"AdsRetailDtl"_s,          u"Retail"_s};
const FamilyMethods ServicesFamily{&IKvoErpWeb::GetVirtualSales,     &IKvoErpWeb::SetVirtualSales,
                                   &IKvoErpWeb::ApproveVirtualSales, &IKvoErpWeb::UnApproveVirtualSales,
                                   u"AdsVirtualSalesDtl"_s,          u"VirtualSales"_s};
const FamilyMethods ExchangeFamily{&IKvoErpWeb::GetGiftExchange,     &IKvoErpWeb::SetGiftExchange,
                                   &IKvoErpWeb::ApproveGiftExchange, &IKvoErpWeb::UnApproveGiftExchange,
                                   u"AdsGiftExchangeDtl"_s,          u"GiftExchange"_s};
const FamilyMethods ChannelFamily{&IKvoErpWeb::GetChannelInout,     &IKvoErpWeb::SetChannelInout,
                                  &IKvoErpWeb::ApproveChannelInout, &IKvoErpWeb::UnApproveChannelInout,
                                  u"AdsChannelInOutDtl"_s,          u"ChannelInOut"_s};
const FamilyMethods SettlementFamily{
    &IKvoErpWeb::GetChannelSettlement,     &IKvoErpWeb::SetChannelSettlement,
    &IKvoErpWeb::ApproveChannelSettlement, &IKvoErpWeb::UnApproveChannelSettlement,
    u"AdsChannelSettlementDtl"_s,          u"ChannelSettlement"_s};
const FamilyMethods FundsFamily{&IKvoErpWeb::GetFundsAdjust,     &IKvoErpWeb::SetFundsAdjust,
                                &IKvoErpWeb::ApproveFundsAdjust, &IKvoErpWeb::UnApproveFundsAdjust,
                                u"AdsFundsAdjustDtl"_s,          u"FundsAdjust"_s};
const FamilyMethods AdjustFamily{&IKvoErpWeb::GetStockAdjust,     &IKvoErpWeb::SetStockAdjust,
                                 &IKvoErpWeb::ApproveStockAdjust, &IKvoErpWeb::UnApproveStockAdjust,
                                 u"AdsStockAdjustDtl"_s,          u"StockAdjust"_s};
const FamilyMethods OrderFamily{&IKvoErpWeb::GetB2BIndent,     &IKvoErpWeb::SetB2BIndent,
                                &IKvoErpWeb::ApproveB2BIndent, &IKvoErpWeb::UnApproveB2BIndent,
                                u"AdsB2BIndentDtl"_s,          u"B2BIndent"_s};
const FamilyMethods MoveOrderFamily{&IKvoErpWeb::GetMoveIndent,     &IKvoErpWeb::SetMoveIndent,
                                    &IKvoErpWeb::ApproveMoveIndent, &IKvoErpWeb::UnApproveMoveIndent,
                                    u"AdsMoveIndentDtl"_s,          u"MoveIndent"_s};
// A transfer between shops is approved in two steps, ApproveMoveFrom by the sending shop and
// ApproveMoveTo by the receiving one, which the tests call by name. Hence the two nulls: approve
// and unapprove are not for this family.
const FamilyMethods MoveFamily{
    &IKvoErpWeb::GetMove, &IKvoErpWeb::SetMove, nullptr, nullptr, u"AdsMoveDtl"_s, u"Move"_s};
const FamilyMethods BankEntryFamily{&IKvoErpWeb::GetBankAdjust,     &IKvoErpWeb::SetBankAdjust,
                                    &IKvoErpWeb::ApproveBankAdjust, &IKvoErpWeb::UnApproveBankAdjust,
                                    u"AdsBankAdjustDtl"_s,          u"BankAdjust"_s};
const FamilyMethods BalanceFamily{&IKvoErpWeb::GetBalanceAdjust,     &IKvoErpWeb::SetBalanceAdjust,
                                  &IKvoErpWeb::ApproveBalanceAdjust, &IKvoErpWeb::UnApproveBalanceAdjust,
                                  u"AdsBalanceAdjustDtl"_s,          u"BalanceAdjust"_s};
const FamilyMethods PaymentFamily{&IKvoErpWeb::GetPayment,     &IKvoErpWeb::SetPayment,
                                  &IKvoErpWeb::ApprovePayment, &IKvoErpWeb::UnApprovePayment,
                                  u"AdsPaymentDtl"_s,          u"Payment"_s};
const FamilyMethods ArriveFamily{&IKvoErpWeb::GetIncomeArrive,     &IKvoErpWeb::SetIncomeArrive,
                                 &IKvoErpWeb::ApproveIncomeArrive, &IKvoErpWeb::UnApproveIncomeArrive,
                                 u"AdsIncomeArriveDtl"_s,          u"IncomeArrive"_s};
// A head without lines: the empty line field goes together with the empty list of lines this kind
// is saved with.
const FamilyMethods MobileChangeFamily{&IKvoErpWeb::GetAlterMemberMobile,
                                       &IKvoErpWeb::SetAlterMemberMobile,
                                       &IKvoErpWeb::ApproveAlterMemberMobile,
                                       &IKvoErpWeb::UnApproveAlterMemberMobile,
                                       QString(),
                                       u"AlterMemberMobile"_s};
const FamilyMethods BankTransferFamily{&IKvoErpWeb::GetTransfer,
                                       &IKvoErpWeb::SetTransfer,
                                       &IKvoErpWeb::ApproveTransfer,
                                       &IKvoErpWeb::UnApproveTransfer,
                                       QString(),
                                       u"BankTransfer"_s};
const FamilyMethods WorkOrderFamily{&IKvoErpWeb::GetCSFromCustom,
                                    &IKvoErpWeb::SetCSFromCustom,
                                    &IKvoErpWeb::ApproveCSFromCustom,
                                    &IKvoErpWeb::UnApproveCSFromCustom,
                                    QString(),
                                    u"CSFromCustom"_s};

// Every bill type the shop users below may write, approve and un-approve.
const QStringList BillModules{u"采购入库单"_s,     u"采购退货出库单"_s, u"批发出库单"_s,   u"零售出库单"_s,
                              u"增值服务销售单"_s, u"礼品兑换出库单"_s, u"渠道出库单"_s,   u"渠道结算单"_s,
                              u"会员缴费单"_s,     u"库存盘盈单"_s,     u"采购订单"_s,     u"调拨订单"_s,
                              u"外部调拨单"_s,     u"银行记账单"_s,     u"应收调账单"_s,   u"预收单"_s,
                              u"售后工单"_s,       u"营业款日结单"_s,   u"营业款入账单"_s, u"付款单"_s};

// The demo company with a vendor and a wholesale customer, accessories received into the shop
// 步行街店 by its own user, a member with bonus to spend on the accessory as a gift, and three
// users besides the administrator who hold every right of the bills but the one on bill dates:
// 李明 of 步行街店, 赵强 of 赛格店 and 钱芳 of the head office.
struct RulesCompany {
    // Builds the company in an order the later steps depend on: the partners and the part come
    // first because the purchase at the end names them, and users have their passwords and rights
    // before they do any work. The default handler is already set here, as default member
    // initializers run before this body, and inOut reads it.
    RulesCompany() : admin(*server, dc::Admin, test::AdminPassword) {
        vendor = admin.AddPartner(u"上游供货商"_s, u"规则供货商"_s);
        custom = admin.AddPartner(u"下游批发商"_s, u"规则批发商"_s);
        // An accessory the shops sell at a price.
        part = server->db()
                   .scalar(u"SELECT p.ProductId FROM Product p JOIN ProductRetailPrice r ON r.CompanyCode = "
                           "p.CompanyCode AND r.ProductId = p.ProductId WHERE p.HasUniqueCode = '无唯一码' "
                           "AND p.State = '启用' AND r.RetailPrice > 0 ORDER BY p.ProductCode LIMIT 1"_s)
                   .toString();
        // Prices are stored as whole ten-thousandths, so a stored 1990000 becomes 199 and, with
        // two decimals, "199.00". The same text serves as the price of a till line and as the cash
        // paid for it, which keeps a sale of one piece fully paid.
        price = QString::number(
            server->db()
                    .scalar(u"SELECT RetailPrice FROM ProductRetailPrice WHERE ProductId = ?"_s, {part})
                    .toLongLong() /
                10000.0,
            'f', 2);
        // The employee is placed at the head office's node, which makes her a head-office user.
        // The last argument is the flag for an employee who has left; the handler test passes true
        // there.
        admin.c.erp.SetEmployee(admin.id, dc::RootNodeId, Qian, u"财务部"_s, QString(), QString(), false,
                                false);
        // Has to follow the creation of the employee and precede her client, which is made with
        // this password.
        admin.c.system.ResetPassword(admin.id, Qian, QianPassword);
        // 单据日期 is not among these modules, so the users start without the right to choose a bill's
        // day; dateRight adds it and takes it away later.
        for (const QString& user : {dc::ShopAssistant, dc::SegAssistant, Qian})
            admin.c.erp.SetPermission(admin.id, user, test::fullRights(BillModules));
        // This client is needed before the end of the constructor: the first purchase of 步行街店 must
        // be written and approved by a user of that shop.
        li = std::make_unique<BillClient>(*server, dc::ShopAssistant, test::ShopPassword);
        test::OpenSegShop(*server);
        zhao = std::make_unique<BillClient>(*server, dc::SegAssistant, test::SegPassword);
        qian = std::make_unique<BillClient>(*server, Qian, QianPassword);
        // Written straight into the member's ledger, so gift exchanges have bonus to spend without
        // an adjustment bill being tested on the way. Its serial number belongs to no bill of the
        // tests, so footprint does not count this row for any of them.
        server->db().exec(u"INSERT INTO MemberBonuse (CompanyCode, MemberId, BillType, SerialNo, BillDate, "
                          "Bonuse) VALUES (?, ?, '奖励金调整单', 'JLTZ-RULES', '2026-01-01 00:00:00.000', "
                          "100000000)"_s,
                          {dc::CompanyCode, dm::WalkMemberId});
        // The filter is true for no row, so the packet brings the fields without any gift. The row
        // appended to it is then the only thing in the change set.
        auto gifts = test::openPacket(admin.c.erp.GetGift(admin.id, u"1 = 0"_s));
        gifts->Append();
        BillClient::Set(*gifts, u"ProductId"_s, part);
        // One piece of the part costs a single point, far below the bonus entered above, so the
        // exchanges in the tests do not run short of it.
        BillClient::Set(*gifts, u"Bonuse"_s, u"1"_s);
        gifts->Post();
        admin.c.erp.SetGift(admin.id, PackVariant(gifts->Delta()));
        // Twenty pieces come into the shop's depot; the returns, sales, exchanges and transfers of
        // the tests draw on them. It needs part and vendor, which is why it stands at the end.
        stocked = inOut(*li, u"采购入库单"_s, dc::WalkNodeId, WalkDepotId, vendor, 20);
        // Approved by the shop's own user, because the administrator would be refused here:
        // approval is what brings the goods into stock, and it belongs to the bill's shop.
        li->c.erp.ApproveInout(li->id, stocked);
    }

    // Sends the same set of rights for this one module either granted or withdrawn. The user's
    // rights on the bills stay as they were: the date test saves bills right after both calls.
    void dateRight(const QString& user, bool granted) {
        admin.c.erp.SetPermission(admin.id, user, test::fullRights({u"单据日期"_s}, granted));
    }

    // A new bill of a family as a raw caller writes it, dated the day given (today by default).
    static QString save(BillClient& b, const FamilyMethods& m, Fields head, const std::vector<Fields>& lines,
                        const QDate& day = QDate::currentDate(), const test::LineSets& more = {}) {
        // The day is overwritten even if the head already has one, so a caller has to choose it
        // through the parameter, not through the fields.
        head[u"BillDate"_s] = dayText(day);
        // emplace adds the state only where the head has none, so a caller could still send a
        // state of its own.
        head.emplace(u"State"_s, u"未审核"_s);
        // Opens the packet of a new bill, has it filled with the head, the lines and any further
        // line sets such as a sale's payments, and sends it through the family's setter. A fault
        // is not caught here: callers that expect one wrap the call in faultText, and elsewhere it
        // ends the test.
        return test::SaveBill((b.c.erp.*m.get)(b.id, QString()), m.lineField, head, lines,
                              [&](const QVariant& d) { return (b.c.erp.*m.set)(b.id, d); }, more);
    }
    // A saved bill changed as the caller reads it; the fault text of the save.
    static QString change(BillClient& b, const FamilyMethods& m, const QString& serial,
                          const std::function<void(TClientDataSet&)>& edit) {
        // The reading is inside faultText as well, so a user who may not read the bill gets that
        // refusal as the result. Reading anew on each call also means that the change set is made
        // against the bill as it stands now, not as an earlier step left it.
        return faultText([&] {
            auto bill = test::openPacket((b.c.erp.*m.get)(b.id, serial));
            // Puts the head into edit before the callback sets its fields; the Post after it is
            // what brings the changes into the change set. The callback therefore only sets values
            // and, for a nested line, does its own Edit and Post.
            bill->Edit();
            edit(*bill);
            bill->Post();
            (b.c.erp.*m.set)(b.id, PackVariant(bill->Delta()));
        });
    }
    // Only for families whose approve pointer is set; a shop transfer has none. The result is
    // NoFault or the whole refusal, ready to be compared.
    static QString approve(BillClient& b, const FamilyMethods& m, const QString& serial) {
        return faultText([&] { (b.c.erp.*m.approve)(b.id, serial); });
    }
    static QString unapprove(BillClient& b, const FamilyMethods& m, const QString& serial) {
        return faultText([&] { (b.c.erp.*m.unapprove)(b.id, serial); });
    }
    // Reads the table directly and not through a user's call, so the answer does not depend on
    // what some user may see.
    QString stateOf(const FamilyMethods& m, const QString& serial) {
        return server->db()
            .scalar(u"SELECT State FROM %1 WHERE SerialNo = ?"_s.arg(m.headTable), {serial})
            .toString();
    }
    // Returns the value as stored, which may differ in form from what was sent: a day comes with
    // its time, and an id may differ in letter case. Callers therefore cut the day to ten
    // characters and compare ids in upper case.
    QString field(const FamilyMethods& m, const QString& serial, const QString& column) {
        return server->db()
            .scalar(u"SELECT %1 FROM %2 WHERE SerialNo = ?"_s.arg(column, m.headTable), {serial})
            .toString();
    }
    // What an approval of the bill booked: stock records, channel stock, member money, open lines,
    // bank bookings.
    qint64 footprint(const QString& serial) {
        // Adds up the number of rows under this serial number in eight ledgers, all bound to the
        // one value through ?1. It counts rows and not amounts: two stock rows and one bank row
        // give 3. The tests ask only for 0, which holds just when none of the ledgers has a row
        // for the bill.
        return server->db()
            .scalar(u"SELECT (SELECT COUNT(*) FROM StockIn WHERE InSerialNo = ?1) + "
                    "(SELECT COUNT(*) FROM StockOut WHERE OutSerialNo = ?1) + "
                    "(SELECT COUNT(*) FROM ChannelStockIn WHERE InSerialNo = ?1) + "
                    "(SELECT COUNT(*) FROM ChannelStockOut WHERE OutSerialNo = ?1) + "
                    "(SELECT COUNT(*) FROM MemberFunds WHERE SerialNo = ?1) + "
                    "(SELECT COUNT(*) FROM MemberBonuse WHERE SerialNo = ?1) + "
                    "(SELECT COUNT(*) FROM IncBalance WHERE IncSerialNo = ?1) + "
                    "(SELECT COUNT(*) FROM BankBook WHERE SerialNo = ?1)"_s,
                    {serial})
            .toLongLong();
    }

    // Serves purchases and purchase returns alike, as they differ only in the bill type. One line
    // at a fixed price of 10, so three pieces come to 30.
    QString inOut(BillClient& b, const QString& billType, const QString& node, const QString& depot,
                  const QString& partner, int quantity, const QDate& day = QDate::currentDate()) {
        return save(
            b, InOutFamily,
            {{u"BillType"_s, billType},
             {u"NodeId"_s, node},
             {u"DepotId"_s, depot},
             {u"PartnerId"_s, partner},
             {u"Handler"_s, handler}},
            {{{u"ProductId"_s, part}, {u"Quantity"_s, QString::number(quantity)}, {u"Price"_s, u"10"_s}}},
            day);
    }
    // The head fields with the member of the bills below when one is set.
    Fields withMember(Fields head) const {
        // With no member set the field is left out of the head altogether, which is not the same
        // as sending it empty. The head is a copy, so the caller's fields stay as they were.
        if (!member.isEmpty()) head[u"MemberId"_s] = member;
        return head;
    }
    QString till(BillClient& b, const QDate& day = QDate::currentDate()) {
        // A sale of one piece at the shop's price, paid in cash with the same amount, so nothing
        // is owed and Debt can be 0. It belongs to 步行街店 whoever the caller is, which lets the
        // tests have a foreign user write it.
        return save(b, RetailFamily,
                    withMember({{u"BillType"_s, u"零售出库单"_s},
                                {u"NodeId"_s, dc::WalkNodeId},
                                {u"Handler"_s, handler},
                                {u"Debt"_s, u"0"_s}}),
                    {{{u"ProductId"_s, part},
                      {u"DepotId"_s, WalkDepotId},
                      {u"Quantity"_s, u"1"_s},
                      {u"Price"_s, price}}},
                    day, {{u"AdsRetailPay"_s, {{{u"PayType"_s, u"现金"_s}, {u"PayTotal"_s, price}}}}});
    }
    QString service(BillClient& b, const QDate& day = QDate::currentDate()) {
        // Takes the first service among the enabled ones, looked up by the administrator so that
        // the lookup does not depend on the rights of the user being tested.
        const QString id =
            test::openPacket(admin.c.erp.GetVirtualProduct(admin.id, u"(State = '启用')"_s, QString()))
                ->FieldByName(u"ProductId"_s)
                ->AsString();
        // One service at 30, paid with 30 in cash: price and payment have to be changed together.
        return save(b, ServicesFamily,
                    withMember({{u"BillType"_s, u"增值服务销售单"_s},
                                {u"NodeId"_s, dc::WalkNodeId},
                                {u"Handler"_s, handler}}),
                    {{{u"ProductId"_s, id}, {u"Quantity"_s, u"1"_s}, {u"Price"_s, u"30"_s}}}, day,
                    {{u"AdsVirtualSalesPay"_s, {{{u"PayType"_s, u"现金"_s}, {u"PayTotal"_s, u"30"_s}}}}});
    }
    QString exchange(BillClient& b) {
        // An exchange cannot do without a member, so the shop's own member stands in where the
        // other bills would simply name none.
        return save(b, ExchangeFamily,
                    {{u"BillType"_s, u"礼品兑换出库单"_s},
                     {u"NodeId"_s, dc::WalkNodeId},
                     {u"MemberId"_s, member.isEmpty() ? dm::WalkMemberId : member},
                     {u"Handler"_s, handler}},
                    {{{u"ProductId"_s, part}, {u"DepotId"_s, WalkDepotId}, {u"Quantity"_s, u"1"_s}}});
    }
    QString channel(BillClient& b, const QString& billType) {
        // Two families share this writer. Goods placed with a customer leave a depot and carry no
        // price here, while a settlement has a price and no depot. A settlement needs goods placed
        // with the same customer and approved beforehand.
        const bool settlement = billType == u"渠道结算单";
        Fields head{{u"BillType"_s, billType},
                    {u"NodeId"_s, dc::WalkNodeId},
                    {u"PartnerId"_s, custom},
                    {u"Handler"_s, handler}};
        Fields line{{u"ProductId"_s, part}, {u"Quantity"_s, u"1"_s}};
        if (settlement)
            line[u"Price"_s] = u"15"_s;
        else
            head[u"DepotId"_s] = WalkDepotId;
        return save(b, settlement ? SettlementFamily : ChannelFamily, head, {line});
    }
    QString deposit(BillClient& b, const QDate& day = QDate::currentDate()) {
        // The member is named in the line and not in the head, so withMember is of no use here.
        // The line takes 步行街店's member unless a test has set one.
        return save(
            b, FundsFamily,
            {{u"BillType"_s, u"会员缴费单"_s}, {u"NodeId"_s, dc::WalkNodeId}, {u"Handler"_s, handler}},
            {{{u"MemberId"_s, member.isEmpty() ? dm::WalkMemberId : member},
              {u"PayType"_s, u"现金"_s},
              {u"Funds"_s, u"100"_s}}},
            day);
    }
    QString gain(BillClient& b, const QString& node, const QString& depot,
                 const QDate& day = QDate::currentDate()) {
        // The two pieces are counted again in the test on a bill's shop, which looks for exactly 2
        // in the depot the bill was moved to.
        return save(b, AdjustFamily,
                    {{u"BillType"_s, u"库存盘盈单"_s},
                     {u"NodeId"_s, node},
                     {u"DepotId"_s, depot},
                     {u"Handler"_s, handler}},
                    {{{u"ProductId"_s, part}, {u"Quantity"_s, u"2"_s}, {u"Price"_s, u"10"_s}}}, day);
    }
    QString order(BillClient& b, const QString& node, const QString& depot,
                  const QDate& day = QDate::currentDate()) {
        // A purchase order, so its partner is the vendor. The family also holds wholesale orders,
        // which name a customer and are written by the test that needs them.
        return save(b, OrderFamily,
                    {{u"BillType"_s, u"采购订单"_s},
                     {u"NodeId"_s, node},
                     {u"DepotId"_s, depot},
                     {u"PartnerId"_s, vendor},
                     {u"Handler"_s, handler}},
                    {{{u"ProductId"_s, part}, {u"Quantity"_s, u"5"_s}, {u"Price"_s, u"10"_s}}}, day);
    }
    QString moveOrder(BillClient& b, const QString& from, const QString& to,
                      const QDate& day = QDate::currentDate()) {
        // Names a sending and a receiving shop instead of one NodeId, and no depot. That is why
        // the rules on choosing a shop are asked separately for the two fields.
        return save(b, MoveOrderFamily,
                    {{u"BillType"_s, u"调拨订单"_s},
                     {u"FromNodeId"_s, from},
                     {u"ToNodeId"_s, to},
                     {u"Handler"_s, handler}},
                    {{{u"ProductId"_s, part}, {u"Quantity"_s, u"3"_s}}}, day);
    }
    QString move(BillClient& b, const QDate& day = QDate::currentDate()) {
        // Goes from 步行街店 to the head office, and its line has no price. Saving it does not send
        // the goods; that is the separate step ApproveMoveFrom.
        return save(b, MoveFamily,
                    {{u"BillType"_s, u"外部调拨单"_s},
                     {u"FromNodeId"_s, dc::WalkNodeId},
                     {u"FromDepotId"_s, WalkDepotId},
                     {u"ToNodeId"_s, dc::RootNodeId},
                     {u"Handler"_s, handler}},
                    {{{u"ProductId"_s, part}, {u"Quantity"_s, u"1"_s}}}, day);
    }
    QString bankId(const QString& name) {
        // Looks the account up by name, which is put into the filter between quotes, so a name
        // with an apostrophe would break the filter.
        return test::openPacket(admin.c.erp.GetBank(admin.id, u"(BankName = '%1')"_s.arg(name)))
            ->FieldByName(u"BankId"_s)
            ->AsString();
    }
    QString category() {
        // Takes whichever category comes first in the list, because a line of a bank entry names
        // one and none of the tests depends on which.
        return test::openPacket(admin.c.erp.GetFinanceCategory(admin.id))
            ->FieldByName(u"Category"_s)
            ->AsString();
    }
    QString bankEntry(BillClient& b, const QString& billType, const QString& node, const QString& bank,
                      const QDate& day = QDate::currentDate()) {
        // The handler is named twice, in the head and in the line, since both are checked. The 25
        // booked here appears in the ledger as 250000, the figure the test on closed accounts
        // expects.
        return save(b, BankEntryFamily,
                    {{u"BillType"_s, billType}, {u"NodeId"_s, node}, {u"Handler"_s, handler}},
                    {{{u"BankId"_s, bank},
                      {u"Category"_s, category()},
                      {u"Handler"_s, handler},
                      {u"Total"_s, u"25"_s}}},
                    day);
    }
    QString balance(BillClient& b, const QString& billType, const QString& bank, const QString& partner,
                    const QDate& day = QDate::currentDate()) {
        // The bill is always the head office's. An account is named only when one is given:
        // advances received or paid move money on it, while a receivable adjustment is written
        // without any.
        Fields head{{u"BillType"_s, billType}, {u"NodeId"_s, dc::RootNodeId}, {u"Handler"_s, handler}};
        if (!bank.isEmpty()) head[u"BankId"_s] = bank;
        return save(b, BalanceFamily, head, {{{u"PartnerId"_s, partner}, {u"Total"_s, u"40"_s}}}, day);
    }
    QString workOrder(BillClient& b, const QDate& day = QDate::currentDate()) {
        // The counter goes up before it is used, so the devices are RULES-1, RULES-2 and so on,
        // and no two work orders of one company name the same device. The bill has no lines.
        return save(b, WorkOrderFamily,
                    withMember({{u"BillType"_s, u"售后工单"_s},
                                {u"NodeId"_s, dc::WalkNodeId},
                                {u"CustomName"_s, u"王芳"_s},
                                {u"CustomTel"_s, u"13912345678"_s},
                                {u"ProductType"_s, u"手机"_s},
                                {u"ProductBrand"_s, u"华为"_s},
                                {u"ProductName"_s, u"Mate 60"_s},
                                {u"UniqueCode"_s, u"RULES-"_s + QString::number(++workOrders)},
                                {u"Guarantee"_s, u"保修"_s},
                                {u"ProcessMode"_s, u"自修"_s}}),
                    {}, day);
    }

    // Declared first because members are constructed in this order and admin is made from the
    // server. They are destroyed in reverse, so the server also outlives the clients.
    test::DemoServer server;
    BillClient admin;
    // Pointers, because these clients can be made only inside the constructor's body, after their
    // users have passwords and rights.
    std::unique_ptr<BillClient> li, zhao, qian;
    QString vendor, custom, part, price, stocked;
    int workOrders = 0;
    // The handler every bill above names, and the member of those that take one (the till, service
    // sale and work order none, the gift exchange and deposit 步行街店's member, unless set).
    QString handler = dc::ShopAssistant;
    QString member;
};

} // namespace bill_rules

// Approving books a shop's stock and money, so it is that shop's own step: the head office's
// administrator approves no shop's purchase, sale, service, gift exchange or channel bill (nothing
// is booked), the shop's own user does; the head office and the shop un-approve it, a third shop
// does neither. The head office's kinds go the other way, and orders are any shop's with the right.
TEST(BillRules, ApprovalIsTheBillsOwnShopsAndUnApprovalAlsoTheHeadOffices) {
    using namespace bill_rules;
    RulesCompany co;
    BillClient& li = *co.li;
    BillClient& zhao = *co.zhao;
    // Goods the shop placed with its customer, for the settlement below.
    const QString placed = co.channel(li, u"渠道出库单"_s);
    // The settlement in the cases settles one piece with this customer, so one piece has to be
    // placed there first and its bill approved.
    li.c.erp.ApproveChannelInout(li.id, placed);
    struct Case {
        const char* what;
        const FamilyMethods& methods;
        // Called inside the loop and not while the table is built, so a bill is written only once
        // the case before it has been approved and un-approved again.
        std::function<QString()> save;
        BillClient& approver;
        BillClient& refused; // approves in vain
        QString refusal;
        // The text for a third shop differs by kind: the shop's own bills, the head office's kinds
        // and the orders are refused by three different rules.
        QString thirdShop; // zhao's un-approval
    } cases[] = {
        {"purchase", InOutFamily,
         [&] { return co.inOut(li, u"采购入库单"_s, dc::WalkNodeId, WalkDepotId, co.vendor, 2); }, li,
         co.admin, OtherShop, OtherShop},
        {"purchase return", InOutFamily,
         [&] { return co.inOut(li, u"采购退货出库单"_s, dc::WalkNodeId, WalkDepotId, co.vendor, 1); }, li,
         co.admin, OtherShop, OtherShop},
        {"till sale", RetailFamily, [&] { return co.till(li); }, li, co.admin, OtherShop, OtherShop},
        {"service sale", ServicesFamily, [&] { return co.service(li); }, li, co.admin, OtherShop, OtherShop},
        {"gift exchange", ExchangeFamily, [&] { return co.exchange(li); }, li, co.admin, OtherShop,
         OtherShop},
        {"goods placed with a customer", ChannelFamily, [&] { return co.channel(li, u"渠道出库单"_s); }, li,
         co.admin, OtherShop, OtherShop},
        {"channel settlement", SettlementFamily, [&] { return co.channel(li, u"渠道结算单"_s); }, li,
         co.admin, OtherShop, OtherShop},
        {"member deposit", FundsFamily, [&] { return co.deposit(li); }, li, co.admin, OtherShop, OtherShop},
        {"stock-take gain: the head office's", AdjustFamily,
         [&] { return co.gain(li, dc::WalkNodeId, WalkDepotId); }, co.admin, li, HeadOfficeOnly,
         HeadOfficeOnly},
        {"purchase order: any shop's with the right", OrderFamily,
         [&] { return co.order(li, dc::WalkNodeId, WalkDepotId); }, co.admin, zhao, OtherShopsData,
         OtherShopsData},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const QString serial = k.save();
        ASSERT_FALSE(serial.isEmpty());
        // The vain attempt comes first, while the bill is still unapproved, so it is refused for
        // who asks and not for the state the bill is in.
        EXPECT_EQ(RulesCompany::approve(k.refused, k.methods, serial), k.refusal);
        EXPECT_EQ(co.stateOf(k.methods, serial), u"未审核"_s);
        // A refusal must come before anything is booked; the state alone would not show stock or
        // money already written.
        EXPECT_EQ(co.footprint(serial), 0);
        EXPECT_EQ(RulesCompany::approve(k.approver, k.methods, serial), NoFault);
        // The state is kept rather than compared with a fixed word. It only has to differ from 未审核
        // here, and the refused un-approval below must leave exactly this value.
        const QString approved = co.stateOf(k.methods, serial);
        EXPECT_NE(approved, u"未审核"_s);
        EXPECT_EQ(RulesCompany::unapprove(zhao, k.methods, serial), k.thirdShop);
        EXPECT_EQ(co.stateOf(k.methods, serial), approved);
        // The administrator may take back an approval that he was refused for the shop's own
        // kinds, which is the difference this test is about.
        EXPECT_EQ(RulesCompany::unapprove(co.admin, k.methods, serial), NoFault);
        EXPECT_EQ(co.stateOf(k.methods, serial), u"未审核"_s);
        // Un-approval has to remove the bookings again. That also gives the next case the stock it
        // counts on: the piece sold or returned by this one is back in the depot.
        EXPECT_EQ(co.footprint(serial), 0);
    }
}

// The head office's steps on a shop's bills are its users', not only its administrators': 钱芳 of
// the head office, no administrator, with every bill right and 步行街店 among her further shops,
// takes on 步行街店's bills the steps each kind gives the head office and no other; 李明 takes his
// own shop's steps; 赵强 of 赛格店 takes none on them. A bank transfer's shop annotates it whatever
// shop it goes to; the head office withdraws the confirmation of a transfer between two shops and
// annotates it, but confirms nothing for the receiving shop.
TEST(BillRules, TheHeadOfficesStepsOnAShopsBillsAreItsUsersNotOnlyItsAdministrators) {
    using namespace bill_rules;
    RulesCompany co;
    BillClient& li = *co.li;
    BillClient& zhao = *co.zhao;
    BillClient& qian = *co.qian;
    BillClient& admin = co.admin;
    const QStringList more{u"售后工单"_s, u"会员手机变更单"_s, u"批发订单"_s, u"银行转账单"_s};
    // The rights are granted again with the kinds this test adds. All three users get the same, so
    // a different outcome in the tables below comes from the user's shop and not from a missing
    // right.
    for (const QString& user : {dc::ShopAssistant, dc::SegAssistant, Qian})
        admin.c.erp.SetPermission(admin.id, user, test::fullRights(BillModules + more));
    admin.c.erp.SetMoreNodePermission(admin.id, Qian, dc::WalkNodeId);
    const QString walkCash = co.bankId(u"步行街店现金"_s);
    const QString rootBank = co.bankId(u"农业银行（尾号611）"_s);
    // Raised before use and padded to four digits, so the first change asks for 1370000 followed
    // by 0001, which is 13700000001, an eleven-digit number. Each new bill thus asks for a number
    // of its own.
    int mobiles = 0;

    const QString ok = NoFault;
    const QString shopPicks = u"只有总部的用户才能选择单据的门店"_s;
    const QString notRoot = u"登录用户不隶属于企业的总部"_s;
    // Close to HeadOfficeOnly, but without the words on notes: on a member's mobile change the
    // shop may still annotate the bill, and only approval is kept from it.
    const QString memberHeadOffice = u"只有总部的用户才能审核、反审核此类单据"_s;
    using Note = void (IKvoErpWeb::*)(const QString&, const QString&, const QString&);
    // What 钱芳, 李明 and 赵强 get; a step a kind does not have is left empty.
    using Outcomes = std::array<QString, 3>;
    // One row of the table of rules: how a bill of the kind is written, who brings it to the state
    // a step needs, and what the three users get for each step.
    struct Kind {
        const char* what;
        const FamilyMethods& methods;
        Note note;
        // A new bill of 步行街店 as the caller writes it.
        std::function<QString(BillClient&)> write;
        BillClient& writer;   // writes the bills the steps take
        BillClient& approver; // approves them
        // The field has to be one the head of this kind really has; the save step writes a
        // person's name into it, which fits a handler as well as the customer's name of a work
        // order.
        QString edited;       // a head field a change sets
        // The three results stand in the order of the users array below: 钱芳, 李明, 赵强. An empty list
        // {} gives three empty texts, and the loop leaves those steps out.
        Outcomes save, pick, approve, unapprove, annotate;
    };
    // Read by position: the first says that only 李明 succeeds, the second that 钱芳 does too. 赵强 is
    // refused by the same text in both.
    const Outcomes shopOnly{OtherShop, ok, OtherShop}, alsoHeadOffice{ok, ok, OtherShop};
    // A kind of its own shop's bills, which the head office also un-approves and annotates.
    const auto shopsOwn = [&](const char* what, const FamilyMethods& methods, Note note,
                              std::function<QString(BillClient&)> write, const QString& edited) {
        // Saving and approving are the shop's alone, while un-approving and annotating are also
        // the head office's. The empty list means that the choice of a shop is not asked for these
        // kinds.
        return Kind{what, methods,  note,           std::move(write), li, li, edited, shopOnly,
                    {},   shopOnly, alsoHeadOffice, alsoHeadOffice};
    };
    // Rights to approve and to annotate do not go together. On a bank entry 钱芳 approves and
    // un-approves but may not annotate, and 李明 may only annotate; on a stock-take gain she does
    // all three and he none of them.
    const Kind kinds[] = {
        shopsOwn(
            "purchase", InOutFamily, &IKvoErpWeb::UpdateInoutNote,
            [&](BillClient& b) {
                return co.inOut(b, u"采购入库单"_s, dc::WalkNodeId, WalkDepotId, co.vendor, 2);
            },
            u"Handler"_s),
        shopsOwn(
            "till sale", RetailFamily, &IKvoErpWeb::UpdateRetailNote,
            [&](BillClient& b) { return co.till(b); }, u"Handler"_s),
        shopsOwn(
            "member deposit", FundsFamily, &IKvoErpWeb::UpdateFundsAdjustNote,
            [&](BillClient& b) { return co.deposit(b); }, u"Handler"_s),
        shopsOwn(
            "work order", WorkOrderFamily, &IKvoErpWeb::UpdateCSFromCustomNote,
            [&](BillClient& b) { return co.workOrder(b); }, u"CustomName"_s),
        {"stock-take gain",
         AdjustFamily,
         &IKvoErpWeb::UpdateStockAdjustNote,
         [&](BillClient& b) { return co.gain(b, dc::WalkNodeId, WalkDepotId); },
         li,
         admin,
         u"Handler"_s,
         {ok, ok, OtherShop},
         {ok, ok, OtherShop},
         {ok, HeadOfficeOnly, HeadOfficeOnly},
         {ok, HeadOfficeOnly, HeadOfficeOnly},
         {ok, HeadOfficeOnly, HeadOfficeOnly}},
        {"bank entry",
         BankEntryFamily,
         &IKvoErpWeb::UpdateBankAdjustNote,
         [&](BillClient& b) { return co.bankEntry(b, u"银行记账单"_s, dc::WalkNodeId, walkCash); },
         li,
         admin,
         u"Handler"_s,
         {ok, ok, OtherShop},
         {ok, ok, OtherShop},
         {ok, HeadOfficeOnly, HeadOfficeOnly},
         {ok, HeadOfficeOnly, HeadOfficeOnly},
         {OtherShop, ok, OtherShop}},
        {"member mobile change",
         MobileChangeFamily,
         &IKvoErpWeb::UpdateAlterMemberMobileNote,
         [&](BillClient& b) {
             return RulesCompany::save(
                 b, MobileChangeFamily,
                 {{u"BillType"_s, u"会员手机变更单"_s},
                  {u"NodeId"_s, dc::WalkNodeId},
                  {u"MemberId"_s, dm::WalkMemberId},
                  {u"NewMobile"_s, u"1370000%1"_s.arg(++mobiles, 4, 10, QLatin1Char('0'))},
                  {u"Handler"_s, dc::ShopAssistant}},
                 {});
         },
         li,
         admin,
         u"Handler"_s,
         {OtherShop, ok, OtherShop},
         {},
         {ok, memberHeadOffice, OtherShop},
         {ok, notRoot, OtherShop},
         {ok, ok, OtherShop}},
        {"wholesale order",
         OrderFamily,
         &IKvoErpWeb::UpdateB2BIndentNote,
         [&](BillClient& b) {
             // Written out here because co.order makes a purchase order; a wholesale order names
             // the customer where that one names the vendor. The shop and the head office both
             // approve it, unlike the shop's own bills.
             return RulesCompany::save(
                 b, OrderFamily,
                 {{u"BillType"_s, u"批发订单"_s},
                  {u"NodeId"_s, dc::WalkNodeId},
                  {u"DepotId"_s, WalkDepotId},
                  {u"PartnerId"_s, co.custom},
                  {u"Handler"_s, dc::ShopAssistant}},
                 {{{u"ProductId"_s, co.part}, {u"Quantity"_s, u"4"_s}, {u"Price"_s, u"12"_s}}});
         },
         li,
         li,
         u"Handler"_s,
         {ok, ok, OtherShopsData},
         {ok, ok, shopPicks},
         {ok, ok, OtherShopsData},
         {ok, ok, OtherShopsData},
         {ok, ok, OtherShopsData}},
        {"bank transfer to the head office",
         BankTransferFamily,
         &IKvoErpWeb::UpdateTransferNote,
         [&](BillClient& b) {
             // The bill names a shop and an account on either side and has no single NodeId, so
             // the step of choosing the shop is left out for it.
             return RulesCompany::save(b, BankTransferFamily,
                                       {{u"BillType"_s, u"银行转账单"_s},
                                        {u"FromNodeId"_s, dc::WalkNodeId},
                                        {u"FromBankId"_s, walkCash},
                                        {u"ToNodeId"_s, dc::RootNodeId},
                                        {u"ToBankId"_s, rootBank},
                                        {u"Total"_s, u"15"_s},
                                        {u"Handler"_s, dc::ShopAssistant}},
                                       {});
         },
         li,
         admin,
         u"Handler"_s,
         {OtherShop, ok, OtherShop},
         {},
         {ok, HeadOfficeOnly, HeadOfficeOnly},
         {ok, HeadOfficeOnly, HeadOfficeOnly},
         {ok, ok, OtherShop}},
    };
    // The position in this array is the index into every Outcomes above, and names has to keep the
    // same order or a failure would be reported for the wrong user.
    BillClient* users[] = {&qian, &li, &zhao};
    const char* names[] = {"钱芳 of the head office", "李明 of the shop", "赵强 of another shop"};
    // An approved bill of the kind, ready for the steps that take one.
    const auto approved = [](const Kind& k) {
        // The approval is checked with EXPECT because this lambda returns a value: gtest's ASSERT
        // macros leave with a plain return and fit only functions that return nothing.
        const QString serial = k.write(k.writer);
        EXPECT_EQ(RulesCompany::approve(k.approver, k.methods, serial), NoFault);
        return serial;
    };
    const struct {
        const char* name;
        // A pointer to the member of Kind that holds this step's expectations, so the loop can
        // pick the right column for a step without a switch.
        Outcomes Kind::*outcomes;
        std::function<QString(const Kind&, BillClient&)> take;
    } steps[] = {
        {"save", &Kind::save,
         [](const Kind& k, BillClient& b) {
             // The bill as its writer reads it (another shop's user reads none), changed by the caller.
             const QString serial = k.write(k.writer);
             // Read in the writer's session and outside faultText, since reading is not what is
             // asked here. A caller who may not read the bill would otherwise fail before the rule
             // on saving is reached.
             auto bill = test::openPacket((k.writer.c.erp.*k.methods.get)(k.writer.id, serial));
             bill->Edit();
             BillClient::Set(*bill, k.edited, Qian);
             bill->Post();
             // The writer's change set is sent in the caller's session, so the server has to judge
             // by who sends it and not by who read the bill.
             return faultText([&] { (b.c.erp.*k.methods.set)(b.id, PackVariant(bill->Delta())); });
         }},
        {"choose the shop", &Kind::pick,
         [](const Kind& k, BillClient& b) { return faultText([&] { k.write(b); }); }},
        {"approve", &Kind::approve,
         [](const Kind& k, BillClient& b) { return RulesCompany::approve(b, k.methods, k.write(k.writer)); }},
        {"un-approve", &Kind::unapprove,
         [&](const Kind& k, BillClient& b) { return RulesCompany::unapprove(b, k.methods, approved(k)); }},
        {"annotate", &Kind::annotate,
         [&](const Kind& k, BillClient& b) {
             // Notes are tried on an approved bill, and the approval is made by the kind's own
             // approver, so the caller's only step is the note itself.
             const QString serial = approved(k);
             return faultText([&] { (b.c.erp.*k.note)(b.id, serial, u"总部备注"_s); });
         }},
    };
    for (const Kind& k : kinds)
        for (const auto& step : steps)
            for (int u = 0; u < 3; ++u) {
                // Two lookups in one: the step selects the list within the kind, and u the user
                // within that list.
                const QString& expected = (k.*step.outcomes)[size_t(u)];
                if (expected.isEmpty()) continue;
                SCOPED_TRACE(std::string(k.what) + ", " + step.name + ", " + names[u]);
                // The step writes its own new bill every time, so no combination finds a bill that
                // an earlier one has approved or changed.
                EXPECT_EQ(step.take(k, *users[u]), expected);
            }

    // A transfer from 步行街店 to 赛格店, sent and confirmed: the head office, neither shop, withdraws
    // the confirmation and annotates the bill, but confirms no transfer for the receiving shop.
    co.server->db().exec(u"UPDATE AddressBook SET State = '启用' WHERE AddressBookId = ?"_s, {dc::SegNodeId});
    const QString segDepot = u"{A1000000-0000-4000-8000-000000000005}"_s;
    // Stops after the sending shop's step: the goods are on their way and the receiving shop has
    // still to confirm, which is the state the next calls need.
    const auto transfer = [&] {
        const QString serial = RulesCompany::save(li, MoveFamily,
                                                  {{u"BillType"_s, u"外部调拨单"_s},
                                                   {u"FromNodeId"_s, dc::WalkNodeId},
                                                   {u"FromDepotId"_s, WalkDepotId},
                                                   {u"ToNodeId"_s, dc::SegNodeId},
                                                   {u"Handler"_s, dc::ShopAssistant}},
                                                  {{{u"ProductId"_s, co.part}, {u"Quantity"_s, u"1"_s}}});
        li.c.erp.ApproveMoveFrom(li.id, serial);
        return serial;
    };
    const QDateTime today(QDate::currentDate(), QTime(0, 0));
    const QString sent = transfer();
    // Asked while the transfer still waits for its confirmation, so the refusal is about the user.
    // 钱芳 belongs to neither of the two shops.
    EXPECT_EQ(faultText([&] { qian.c.erp.ApproveMoveTo(qian.id, sent, segDepot, today); }),
              u"只有调入门店的用户才能确认调入"_s);
    // Called without faultText: it has to succeed, as the note and the withdrawal below are tried
    // on a confirmed transfer.
    zhao.c.erp.ApproveMoveTo(zhao.id, sent, segDepot, today);
    EXPECT_EQ(faultText([&] { qian.c.erp.UpdateMoveNote(qian.id, sent, u"总部备注"_s); }), NoFault);
    EXPECT_EQ(co.field(MoveFamily, sent, u"Note"_s), u"总部备注"_s);
    EXPECT_EQ(faultText([&] { qian.c.erp.UnApproveMoveTo(qian.id, sent); }), NoFault);
    // Withdrawing the confirmation takes back only the second step. The transfer stands at 未确认,
    // sent and waiting again, and not at the state before it was sent.
    EXPECT_EQ(co.stateOf(MoveFamily, sent), u"未确认"_s);
}

// Without 编辑 on 单据日期 a new bill of any family is dated today (the server's), whatever day it
// is sent with (a sale begun before midnight and saved after it is saved, dated today); a bill
// saved earlier keeps its day when it is edited, and any other day it is given becomes today.
// The daily takings are dated by the day they close, whatever the right.
TEST(BillRules, WithoutTheBillDateRightABillIsDatedTodayAndASavedBillKeepsItsDay) {
    using namespace bill_rules;
    RulesCompany co;
    // Read once, so the days sent and the days expected are all counted from the same date.
    const QDate today = QDate::currentDate();
    struct Case {
        const char* what;
        const FamilyMethods& methods;
        BillClient& who;
        // The client does not serve for this: dateRight grants the right by the user's name, so it
        // has to be given next to the session in who.
        QString user;
        std::function<QString(BillClient&, const QDate&)> save;
        // The head field the edit sets. Empty stands for Handler; the work order gives CustomName
        // instead.
        QString handler;
    } cases[] = {
        {"purchase", InOutFamily, *co.li, dc::ShopAssistant,
         [&](BillClient& b, const QDate& d) {
             return co.inOut(b, u"采购入库单"_s, dc::WalkNodeId, WalkDepotId, co.vendor, 1, d);
         }},
        {"till sale", RetailFamily, *co.li, dc::ShopAssistant,
         [&](BillClient& b, const QDate& d) { return co.till(b, d); }},
        {"service sale", ServicesFamily, *co.li, dc::ShopAssistant,
         [&](BillClient& b, const QDate& d) { return co.service(b, d); }},
        {"stock-take gain", AdjustFamily, *co.li, dc::ShopAssistant,
         [&](BillClient& b, const QDate& d) { return co.gain(b, dc::WalkNodeId, WalkDepotId, d); }},
        {"shop transfer", MoveFamily, *co.li, dc::ShopAssistant,
         [&](BillClient& b, const QDate& d) { return co.move(b, d); }},
        {"purchase order", OrderFamily, *co.li, dc::ShopAssistant,
         [&](BillClient& b, const QDate& d) { return co.order(b, dc::WalkNodeId, WalkDepotId, d); }},
        {"transfer order", MoveOrderFamily, *co.li, dc::ShopAssistant,
         [&](BillClient& b, const QDate& d) { return co.moveOrder(b, dc::RootNodeId, dc::WalkNodeId, d); }},
        {"member deposit", FundsFamily, *co.li, dc::ShopAssistant,
         [&](BillClient& b, const QDate& d) { return co.deposit(b, d); }},
        {"bank entry", BankEntryFamily, *co.li, dc::ShopAssistant,
         [&](BillClient& b, const QDate& d) {
             return co.bankEntry(b, u"银行记账单"_s, dc::WalkNodeId, co.bankId(u"步行街店现金"_s), d);
         }},
        {"receivable adjustment", BalanceFamily, *co.qian, Qian,
         [&](BillClient& b, const QDate& d) {
             return co.balance(b, u"应收调账单"_s, QString(), co.custom, d);
         }},
        {"work order", WorkOrderFamily, *co.li, dc::ShopAssistant,
         [&](BillClient& b, const QDate& d) { return co.workOrder(b, d); }, u"CustomName"_s},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const QString& user = k.user;
        // Yesterday, tomorrow and today. All three have to be stored as today, so the day before
        // and the day after are replaced without a refusal.
        for (const int days : {-1, 1, 0}) {
            QString saved;
            EXPECT_EQ(faultText([&] { saved = k.save(k.who, today.addDays(days)); }), NoFault) << days;
            EXPECT_EQ(co.field(k.methods, saved, u"BillDate"_s).left(10), dayText(today)) << days;
        }
        // Only with the right can a bill get a day five days back. The right is withdrawn again
        // before the edit, so what follows shows a bill with an old day in the hands of a user who
        // could not have chosen it.
        co.dateRight(user, true);
        const QString earlier = k.save(k.who, today.addDays(-5));
        co.dateRight(user, false);
        const QString edited = k.handler.isEmpty() ? u"Handler"_s : k.handler;
        EXPECT_EQ(RulesCompany::change(k.who, k.methods, earlier,
                                       [&](TClientDataSet& b) { BillClient::Set(b, edited, Qian); }),
                  NoFault);
        // Shows that the edit was really stored; otherwise the unchanged day on the next line
        // would prove nothing.
        EXPECT_EQ(co.field(k.methods, earlier, edited), Qian);
        EXPECT_EQ(co.field(k.methods, earlier, u"BillDate"_s).left(10), dayText(today.addDays(-5)));
        const auto redate = [&](const QDate& d) {
            return RulesCompany::change(k.who, k.methods, earlier, [&](TClientDataSet& b) {
                // The day goes into the change set as a date value of its own, which makes this an
                // edit that names a day, unlike the one above that leaves BillDate alone.
                b.FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(d, QTime(0, 0)));
            });
        };
        // From five days back to three days back: the save succeeds, yet the bill gets neither of
        // the two days but today's. An old day is kept only as long as it is not touched.
        EXPECT_EQ(redate(today.addDays(-3)), NoFault);
        EXPECT_EQ(co.field(k.methods, earlier, u"BillDate"_s).left(10), dayText(today));
    }
    // The shop forgot to close yesterday's takings: its user closes them without the right.
    BillClient& li = *co.li;
    // The sale has to be dated yesterday, or it would be moved to today and there would be no
    // takings of yesterday to close. Only the sale needs the right; it is gone again before the
    // takings are saved.
    co.dateRight(dc::ShopAssistant, true);
    tk::ServiceSale(li.c.erp, li.id, u"增值服务销售单"_s, dc::WalkNodeId, {{u"现金"_s, u"12"_s}}, QString(),
                    today.addDays(-1));
    co.dateRight(dc::ShopAssistant, false);
    EXPECT_EQ(faultText([&] {
                  // The amount closed is the 12 of the sale above, for the same day and the same
                  // way of paying.
                  tk::SaveDayEnd(li.c.erp, li.id, dc::WalkNodeId, {{u"增值服务销售单"_s, u"现金"_s, u"12"_s}},
                                 today.addDays(-1));
              }),
              NoFault);
}

// Every bill that books a bank account refuses a closed one: when it is saved, and when it is
// approved after the account was closed (nothing booked, the account as it was); opened again,
// the bill is approved and the account moves by it.
TEST(BillRules, AClosedBankAccountTakesNoMoneyFromAnyBill) {
    using namespace bill_rules;
    RulesCompany co;
    BillClient& li = *co.li;
    BillClient& admin = co.admin;
    const QString rootBank = co.bankId(u"农业银行（尾号611）"_s);
    const QString walkBank = co.bankId(u"招商银行（尾号288）"_s);
    // What the payment and the arrival settle: a purchase of the head office owed to its vendor, and
    // the shop's takings of today closed.
    const QString owed = co.inOut(admin, u"采购入库单"_s, dc::RootNodeId, MainDepotId, co.vendor, 3);
    // The approval makes the purchase a debt to the vendor that a payment can settle: three pieces
    // at 10 are 30, of which the payment below pays 20. The administrator may approve it because
    // it is the head office's own bill.
    admin.c.erp.ApproveInout(admin.id, owed);
    tk::ServiceSale(li.c.erp, li.id, u"增值服务销售单"_s, dc::WalkNodeId, {{u"现金"_s, u"60"_s}});
    const QString day =
        tk::SaveDayEnd(li.c.erp, li.id, dc::WalkNodeId, {{u"增值服务销售单"_s, u"现金"_s, u"60"_s}});
    // Takings go to the bank only from a closed and approved day, so sale, closing and approval
    // are made here in that order, all with the same 60.
    li.c.erp.ApproveIncomeDayEnd(li.id, day);
    // Sets the state in the table directly, so an account can be closed between two steps of a
    // case without a bill or a right being involved.
    const auto setState = [&](const QString& bank, const char16_t* state) {
        co.server->db().exec(u"UPDATE Bank SET State = ? WHERE BankId = ?"_s,
                             {QString::fromUtf16(state), bank});
    };
    // The sum of everything booked on the account. An account without bookings would give NULL,
    // which COALESCE turns into 0, so the difference can always be taken.
    const auto booked = [&](const QString& bank) {
        return co.server->db()
            .scalar(u"SELECT COALESCE(SUM(Total), 0) FROM BankBook WHERE BankId = ?"_s, {bank})
            .toLongLong();
    };
    struct Case {
        const char* what;
        const FamilyMethods& methods;
        QString bank, bankName;
        std::function<QString(const QString& bank)> save;
        // Negative where money leaves the account. The 20 of the payment is -200000, the 25 of a
        // bank entry 250000.
        qint64 moves; // what the approval books on the account, in ten-thousandths
    } cases[] = {
        {"payment", PaymentFamily, rootBank, u"农业银行（尾号611）"_s,
         [&](const QString& bank) {
             // The line points at the purchase and the product it pays for, so the purchase has to
             // be approved before this is called.
             return RulesCompany::save(
                 admin, PaymentFamily,
                 {{u"BillType"_s, u"付款单"_s},
                  {u"NodeId"_s, dc::RootNodeId},
                  {u"PartnerId"_s, co.vendor},
                  {u"BankId"_s, bank},
                  {u"Handler"_s, dc::Admin}},
                 {{{u"IncSerialNo"_s, owed}, {u"ProductId"_s, co.part}, {u"DecTotal"_s, u"20"_s}}});
         },
         -200000},
        {"advance received", BalanceFamily, rootBank, u"农业银行（尾号611）"_s,
         [&](const QString& bank) { return co.balance(admin, u"预收单"_s, bank, co.custom); }, 400000},
        {"advance paid", BalanceFamily, rootBank, u"农业银行（尾号611）"_s,
         [&](const QString& bank) { return co.balance(admin, u"预付单"_s, bank, co.vendor); }, -400000},
        {"bank entry of the shop", BankEntryFamily, walkBank, u"招商银行（尾号288）"_s,
         [&](const QString& bank) { return co.bankEntry(li, u"银行记账单"_s, dc::WalkNodeId, bank); },
         250000},
        {"opening balance", BankEntryFamily, rootBank, u"农业银行（尾号611）"_s,
         [&](const QString& bank) { return co.bankEntry(admin, u"银行初始化单"_s, dc::RootNodeId, bank); },
         250000},
        {"takings into the bank", ArriveFamily, rootBank, u"农业银行（尾号611）"_s,
         [&](const QString& bank) {
             return tk::SaveArrive(admin.c.erp, admin.id, bank, {{day, u"现金"_s, u"60"_s}});
         },
         600000},
    };
    // Each case goes through the account closed at saving, open for saving, closed at approval and
    // open for approval. The same bill is used for the last two, which shows that only the
    // account's state stood in its way.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const QString closed = u"银行账户已被禁用：%1"_s.arg(k.bankName);
        setState(k.bank, u"禁用");
        EXPECT_EQ(faultText([&] { k.save(k.bank); }), closed);
        setState(k.bank, u"启用");
        const QString serial = k.save(k.bank);
        setState(k.bank, u"禁用");
        // Taken anew for each case, because five of the six book the same account and its sum
        // carries over from one to the next. The checks therefore compare differences and not
        // fixed sums.
        const qint64 before = booked(k.bank);
        EXPECT_EQ(RulesCompany::approve(admin, k.methods, serial), closed);
        EXPECT_EQ(booked(k.bank), before);
        EXPECT_EQ(co.stateOf(k.methods, serial), u"未审核"_s);
        setState(k.bank, u"启用");
        EXPECT_EQ(RulesCompany::approve(admin, k.methods, serial), NoFault);
        // Exactly this bill's amount has been added: a booking left behind by the refused
        // approval, or a second one, would show here.
        EXPECT_EQ(booked(k.bank), before + k.moves);
    }
}

// A bill's shop is chosen by those its family lets choose it: the head office picks the shop of a
// stock adjustment or an order, also moving one saved already (its depot with it), while a shop's
// user keeps to his own; an in/out bill keeps its shop. A transfer order goes from the head office
// to the shop that orders unless an administrator names other shops; the head office names the
// receiving shop.
TEST(BillRules, ABillsShopIsChosenOnlyByThoseItsFamilyLetsChooseIt) {
    using namespace bill_rules;
    RulesCompany co;
    BillClient& li = *co.li;
    BillClient& admin = co.admin;
    BillClient& qian = *co.qian;
    const auto moveTo = [](const QString& node, const QString& depot) {
        // Captures the ids by value, since the function it returns is called after the arguments
        // of moveTo are gone. The depot moves with the shop because a depot belongs to one shop.
        return [node, depot](TClientDataSet& b) {
            BillClient::Set(b, u"NodeId"_s, node);
            if (!depot.isEmpty()) BillClient::Set(b, u"DepotId"_s, depot);
        };
    };
    // Orders go to the third shop, which the demo has closed: it is open again here.
    co.server->db().exec(u"UPDATE AddressBook SET State = '启用' WHERE AddressBookId = ?"_s, {dc::SegNodeId});
    const QString adjust = co.gain(admin, dc::WalkNodeId, WalkDepotId);
    const QString order = co.order(admin, dc::WalkNodeId, WalkDepotId);
    // The shop gets bills of its own for its attempts, so they do not meet the ones the head
    // office has moved in the meantime.
    const QString shopAdjust = co.gain(li, dc::WalkNodeId, WalkDepotId);
    const QString shopOrder = co.order(li, dc::WalkNodeId, WalkDepotId);
    const QString purchase = co.inOut(admin, u"采购入库单"_s, dc::RootNodeId, MainDepotId, co.vendor, 1);
    const QString ordered = co.moveOrder(li, dc::RootNodeId, dc::WalkNodeId);
    const QString sent = co.moveOrder(qian, dc::RootNodeId, dc::WalkNodeId);
    const auto toShops = [&](const QString& from, const QString& to) {
        // An empty id leaves that side out of the change set altogether. That matters because the
        // rules ask about the shops a change names, and each side has its own rule.
        return [from, to](TClientDataSet& b) {
            if (!from.isEmpty()) BillClient::Set(b, u"FromNodeId"_s, from);
            if (!to.isEmpty()) BillClient::Set(b, u"ToNodeId"_s, to);
        };
    };
    const QString shopPicks = u"只有总部的用户才能选择单据的门店"_s;
    const QString sending = u"只有管理员才能选择调出门店"_s;
    const QString receiving = u"只有总部的用户和管理员才能选择调入门店"_s;
    struct Case {
        const char* what;
        // The calls run in the order of the table, and the last cases build on one another: the
        // transfer order "sent" first gets another receiving shop from 钱芳, then keeps its sending
        // shop when she is refused, and last gets both from the administrator.
        std::function<QString()> call;
        QString result;
    } cases[] = {
        {"the head office moves a saved stock adjustment",
         [&] {
             return RulesCompany::change(admin, AdjustFamily, adjust, moveTo(dc::RootNodeId, MainDepotId));
         },
         NoFault},
        {"the head office moves a saved order",
         [&] { return RulesCompany::change(admin, OrderFamily, order, moveTo(dc::RootNodeId, MainDepotId)); },
         NoFault},
        {"the shop moves its stock adjustment",
         [&] {
             return RulesCompany::change(li, AdjustFamily, shopAdjust, moveTo(dc::RootNodeId, MainDepotId));
         },
         OtherShop},
        {"the shop moves its order",
         [&] {
             return RulesCompany::change(li, OrderFamily, shopOrder, moveTo(dc::RootNodeId, MainDepotId));
         },
         shopPicks},
        {"the shop writes an order of the head office",
         [&] { return faultText([&] { co.order(li, dc::RootNodeId, MainDepotId); }); }, shopPicks},
        {"an in/out bill keeps its shop",
         [&] {
             return RulesCompany::change(admin, InOutFamily, purchase, moveTo(dc::WalkNodeId, WalkDepotId));
         },
         u"单据的门店不能修改"_s},
        {"the shop orders from another shop than the head office",
         [&] { return faultText([&] { co.moveOrder(li, dc::SegNodeId, dc::WalkNodeId); }); }, sending},
        {"the shop orders for another shop",
         [&] { return faultText([&] { co.moveOrder(li, dc::RootNodeId, dc::SegNodeId); }); }, receiving},
        {"the shop changes the sending shop of its order",
         [&] { return RulesCompany::change(li, MoveOrderFamily, ordered, toShops(dc::SegNodeId, {})); },
         sending},
        {"the shop edits its order, naming no shop anew",
         [&] {
             // Sets the handler alone, so it shows that the rules on shops are asked for a shop
             // that changes and not for every save of a transfer order.
             return RulesCompany::change(li, MoveOrderFamily, ordered,
                                         [](TClientDataSet& b) { BillClient::Set(b, u"Handler"_s, Qian); });
         },
         NoFault},
        {"the head office sends to another shop",
         [&] { return RulesCompany::change(qian, MoveOrderFamily, sent, toShops({}, dc::SegNodeId)); },
         NoFault},
        {"the head office names another sending shop",
         [&] { return RulesCompany::change(qian, MoveOrderFamily, sent, toShops(dc::WalkNodeId, {})); },
         sending},
        {"an administrator names both shops",
         [&] {
             return RulesCompany::change(admin, MoveOrderFamily, sent,
                                         toShops(dc::WalkNodeId, dc::RootNodeId));
         },
         NoFault},
    };
    for (const Case& k : cases)
        EXPECT_EQ(k.call(), k.result) << k.what;
    // Read back from the table, as a call without a fault does not yet show what was stored. Ids
    // are compared in upper case because their letter case may differ between the constant and the
    // column.
    EXPECT_EQ(co.field(AdjustFamily, adjust, u"NodeId"_s).toUpper(), dc::RootNodeId.toUpper());
    EXPECT_EQ(co.field(AdjustFamily, adjust, u"DepotId"_s).toUpper(), MainDepotId.toUpper());
    EXPECT_EQ(co.field(OrderFamily, order, u"NodeId"_s).toUpper(), dc::RootNodeId.toUpper());
    // The bills of the refused attempts, this one, the purchase and the shop's own transfer order,
    // must still have the shops they were written with.
    EXPECT_EQ(co.field(AdjustFamily, shopAdjust, u"NodeId"_s).toUpper(), dc::WalkNodeId.toUpper());
    EXPECT_EQ(co.field(InOutFamily, purchase, u"NodeId"_s).toUpper(), dc::RootNodeId.toUpper());
    EXPECT_EQ(co.field(MoveOrderFamily, ordered, u"FromNodeId"_s).toUpper(), dc::RootNodeId.toUpper());
    // The result of the administrator's case, the last one to change this bill: from 步行街店 to the
    // head office, the reverse of how it was written.
    EXPECT_EQ(co.field(MoveOrderFamily, sent, u"FromNodeId"_s).toUpper(), dc::WalkNodeId.toUpper());
    EXPECT_EQ(co.field(MoveOrderFamily, sent, u"ToNodeId"_s).toUpper(), dc::RootNodeId.toUpper());
    // The moved stock adjustment is approved in its new shop's depot.
    admin.c.erp.ApproveStockAdjust(admin.id, adjust);
    // Both pieces of the gain are looked for in the new depot. Had the approval used the depot the
    // bill was first written with, no row would match and the result would not be 2.
    EXPECT_EQ(co.server->db()
                  .scalar(u"SELECT SUM(InQuantity) FROM StockIn WHERE InSerialNo = ? AND DepotId = ?"_s,
                          {adjust, MainDepotId})
                  .toInt(),
              2);
}

// A bill's handler is an enabled employee of the company, in every family that names one (opening
// bills too): a new bill naming an employee who has left, or a name that is no employee of the
// company, is refused, and so is a handler changed to one; a bill saved before its handler left
// keeps him through edits and approval. A till bill's handlers, several joined by ",", are asked
// one by one, those it named before kept; so is a bank entry's handler of a line.
TEST(BillRules, AHandlerIsAnEnabledEmployeeOfTheCompanyAndASavedBillKeepsItsOwn) {
    using namespace bill_rules;
    RulesCompany co;
    BillClient& li = *co.li;
    BillClient& admin = co.admin;
    const QString leaver = u"离职员工"_s, stayer = u"老店员"_s;
    // Both are employees of the shop, but the last argument marks only the first as having left.
    // The second leaves later in the test, after bills have been saved with him.
    for (const QString& name : {leaver, stayer})
        admin.c.erp.SetEmployee(admin.id, dc::WalkNodeId, name, u"销售部"_s, QString(), QString(), false,
                                name == leaver);
    // A name another company has, this one not.
    co.server->db().exec(
        u"INSERT INTO Employee (CompanyCode, EmployeeName, NodeId) VALUES ('20000', '外企员工', ?)"_s,
        {dc::RootNodeId});
    const QString leaverRefused = u"经手人已被禁用：离职员工"_s;
    // The refusal for a name the company does not know. It has to be the same for a name that
    // exists nowhere and for one that only another company has.
    const auto noEmployee = [](const QString& name) { return u"经手人不是本企业的员工："_s + name; };
    const QString walkCash = co.bankId(u"步行街店现金"_s);
    struct Case {
        const char* what;
        const FamilyMethods& methods;
        BillClient& who;
        std::function<QString(BillClient&)> save;
        // Null for the transfer order and the shop transfer; the loop at the end then leaves out
        // the approval and checks only the edit and the kept handler.
        BillClient* approver; // none: approved in steps of its own
    } cases[] = {
        {"purchase", InOutFamily, li,
         [&](BillClient& b) {
             return co.inOut(b, u"采购入库单"_s, dc::WalkNodeId, WalkDepotId, co.vendor, 1);
         },
         &li},
        {"till sale", RetailFamily, li, [&](BillClient& b) { return co.till(b); }, &li},
        {"service sale", ServicesFamily, li, [&](BillClient& b) { return co.service(b); }, &li},
        {"gift exchange", ExchangeFamily, li, [&](BillClient& b) { return co.exchange(b); }, &li},
        {"goods placed with a customer", ChannelFamily, li,
         [&](BillClient& b) { return co.channel(b, u"渠道出库单"_s); }, &li},
        {"member deposit", FundsFamily, li, [&](BillClient& b) { return co.deposit(b); }, &li},
        {"stock-take gain", AdjustFamily, li,
         [&](BillClient& b) { return co.gain(b, dc::WalkNodeId, WalkDepotId); }, &admin},
        {"purchase order", OrderFamily, li,
         [&](BillClient& b) { return co.order(b, dc::WalkNodeId, WalkDepotId); }, &admin},
        {"transfer order", MoveOrderFamily, li,
         [&](BillClient& b) { return co.moveOrder(b, dc::RootNodeId, dc::WalkNodeId); }, nullptr},
        {"shop transfer", MoveFamily, li, [&](BillClient& b) { return co.move(b); }, nullptr},
        {"bank entry", BankEntryFamily, li,
         [&](BillClient& b) { return co.bankEntry(b, u"银行记账单"_s, dc::WalkNodeId, walkCash); }, &admin},
        {"opening bank balance", BankEntryFamily, admin,
         [&](BillClient& b) {
             return co.bankEntry(b, u"银行初始化单"_s, dc::RootNodeId, co.bankId(u"农业银行（尾号611）"_s));
         },
         &admin},
        {"receivable adjustment", BalanceFamily, *co.qian,
         [&](BillClient& b) { return co.balance(b, u"应收调账单"_s, QString(), co.custom); }, &admin},
    };
    std::vector<QString> saved;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const auto saveWith = [&](const QString& handler) {
            // The writers of the bills read this field when they are called, so setting it changes
            // who the next bill names without a further parameter.
            co.handler = handler;
            // A refused save throws before push_back is reached, so the list grows only by bills
            // that were really saved.
            return faultText([&] { saved.push_back(k.save(k.who)); });
        };
        EXPECT_EQ(saveWith(leaver), leaverRefused);
        EXPECT_EQ(saveWith(u"不存在的人"_s), noEmployee(u"不存在的人"_s));
        EXPECT_EQ(saveWith(u"外企员工"_s), noEmployee(u"外企员工"_s));
        // ASSERT, because saved.back() below would be another case's bill, or nothing at all, if
        // this save failed.
        ASSERT_EQ(saveWith(stayer), NoFault);
        const QString serial = saved.back();
        const auto changeTo = [&](const QString& handler) {
            return RulesCompany::change(k.who, k.methods, serial, [&](TClientDataSet& b) {
                BillClient::Set(b, u"Handler"_s, handler);
            });
        };
        EXPECT_EQ(changeTo(leaver), leaverRefused);
        EXPECT_EQ(changeTo(u"不存在的人"_s), noEmployee(u"不存在的人"_s));
        // Neither of the two refused changes may have left its name in the bill.
        EXPECT_EQ(co.field(k.methods, serial, u"Handler"_s), stayer);
    }
    // The loop leaves the last name it tried in this field, and the bills below are meant to name
    // an ordinary handler again.
    co.handler = dc::ShopAssistant;
    // One bill for each case, no more and no fewer: the second loop pairs them by position, and
    // one refused name that got saved would shift every pair after it.
    ASSERT_EQ(saved.size(), std::size(cases));

    // Several handlers of a till bill: each one it adds is asked.
    co.handler = dc::ShopAssistant + u","_s + leaver;
    // One of the two names is in order, so the refusal shows that the text is split at the comma
    // and every name asked for itself.
    EXPECT_EQ(faultText([&] { co.till(li); }), leaverRefused);
    co.handler = dc::ShopAssistant + u",不存在的人"_s;
    EXPECT_EQ(faultText([&] { co.till(li); }), noEmployee(u"不存在的人"_s));
    co.handler = dc::ShopAssistant + u","_s + stayer;
    // Has to be saved while 老店员 is still enabled; the changes further down rest on his being named
    // in it already.
    const QString shared = co.till(li);
    co.handler = dc::ShopAssistant;

    // The handler leaves: what was saved with him keeps him.
    admin.c.erp.SetEmployee(admin.id, dc::WalkNodeId, stayer, u"销售部"_s, QString(), QString(), false, true);
    size_t at = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const QString serial = saved[at++];
        // The change touches only the note, yet the bill goes through the setter with a handler
        // who has left. He must not be asked again, as he was named before.
        EXPECT_EQ(
            RulesCompany::change(k.who, k.methods, serial,
                                 [](TClientDataSet& b) { BillClient::Set(b, u"Note"_s, u"改了备注"_s); }),
            NoFault);
        // An order's note is changed once it is approved, never through the change set.
        if (&k.methods != &OrderFamily && &k.methods != &MoveOrderFamily) {
            EXPECT_EQ(co.field(k.methods, serial, u"Note"_s), u"改了备注"_s);
        }
        if (k.approver) {
            EXPECT_EQ(RulesCompany::approve(*k.approver, k.methods, serial), NoFault);
        }
        // Checked after the edit and the approval together, so neither of the two may replace or
        // drop him.
        EXPECT_EQ(co.field(k.methods, serial, u"Handler"_s), stayer);
    }
    const auto changeShared = [&](const QString& handler) {
        return RulesCompany::change(li, RetailFamily, shared,
                                    [&](TClientDataSet& b) { BillClient::Set(b, u"Handler"_s, handler); });
    };
    // 老店员 is let through because the bill named him before he left; 离职员工 is new to it and is what
    // the refusal names.
    EXPECT_EQ(changeShared(stayer + u","_s + leaver), leaverRefused);
    // Keeps the name the bill already had and swaps the other for an enabled employee, so only the
    // new one needs to pass.
    EXPECT_EQ(changeShared(stayer + u","_s + dc::Assistant), NoFault);
    EXPECT_EQ(co.field(RetailFamily, shared, u"Handler"_s), stayer + u","_s + dc::Assistant);
    EXPECT_EQ(changeShared(dc::ShopAssistant + u","_s + stayer), NoFault);
    EXPECT_EQ(RulesCompany::approve(li, RetailFamily, shared), NoFault);

    // A bank entry's line names its own handler.
    const QString entry = co.bankEntry(li, u"银行记账单"_s, dc::WalkNodeId, walkCash);
    const auto lineHandler = [&](const QString& handler) {
        // Only the line is edited, while the head keeps its handler, so a refusal here can come
        // only from the check on the line.
        return faultText([&] {
            auto bill = test::openPacket(li.c.erp.GetBankAdjust(li.id, entry));
            TClientDataSet* lines = BillClient::Lines(*bill, u"AdsBankAdjustDtl"_s);
            lines->First();
            lines->Edit();
            BillClient::Set(*lines, u"Handler"_s, handler);
            lines->Post();
            li.c.erp.SetBankAdjust(li.id, PackVariant(bill->Delta()));
        });
    };
    EXPECT_EQ(lineHandler(leaver), leaverRefused);
    // The same 老店员 whom saved bills keep is refused here, since this line did not name him before:
    // keeping goes by the line and not by the person.
    EXPECT_EQ(lineHandler(stayer), u"经手人已被禁用：老店员"_s);
    EXPECT_EQ(lineHandler(dc::Assistant), NoFault);
    EXPECT_EQ(
        co.server->db().scalar(u"SELECT Handler FROM BankAdjustDtl WHERE SerialNo = ?"_s, {entry}).toString(),
        dc::Assistant);
}

// A member set to 禁用 is named by no bill of any family that takes one: a new bill naming him is
// refused, and a bill saved while he was enabled is not approved (nothing booked) until he is
// enabled again.
TEST(BillRules, ADisabledMemberIsNamedByNoBillOfAnyFamilyThatTakesOne) {
    using namespace bill_rules;
    RulesCompany co;
    BillClient& li = *co.li;
    BillClient& admin = co.admin;
    // From here on the till, the service sale and the work order name this member too, through
    // withMember; without it they would name none and there would be nothing to refuse.
    co.member = dm::WalkMemberId;
    // Local, because no other test uses these two families. They stand before the cases, which
    // hold references to them.
    const FamilyMethods retailOrders{&IKvoErpWeb::GetO2OIndent,     &IKvoErpWeb::SetO2OIndent,
                                     &IKvoErpWeb::ApproveO2OIndent, &IKvoErpWeb::UnApproveO2OIndent,
                                     u"AdsO2OIndentDtl"_s,          u"O2OIndent"_s};
    const FamilyMethods giftOrders{
        &IKvoErpWeb::GetGiftExchangeIndent,     &IKvoErpWeb::SetGiftExchangeIndent,
        &IKvoErpWeb::ApproveGiftExchangeIndent, &IKvoErpWeb::UnApproveGiftExchangeIndent,
        u"AdsGiftExchangeIndentDtl"_s,          u"GiftExchangeIndent"_s};
    struct Case {
        const char* what;
        const FamilyMethods& methods;
        // The shop's user for its own bills and the administrator for the head office's two
        // orders, so no refusal below comes from a foreign shop.
        BillClient& who; // saves and approves
        std::function<QString()> save;
    } cases[] = {
        {"till sale", RetailFamily, li, [&] { return co.till(li); }},
        {"service sale", ServicesFamily, li, [&] { return co.service(li); }},
        {"gift exchange", ExchangeFamily, li, [&] { return co.exchange(li); }},
        {"member deposit", FundsFamily, li, [&] { return co.deposit(li); }},
        {"work order", WorkOrderFamily, li, [&] { return co.workOrder(li); }},
        {"retail order", retailOrders, admin,
         [&] {
             return RulesCompany::save(
                 admin, retailOrders,
                 {{u"BillType"_s, u"零售订单"_s},
                  {u"NodeId"_s, dc::RootNodeId},
                  {u"MemberId"_s, co.member},
                  {u"Handler"_s, dc::Admin},
                  {u"DeliverMode"_s, u"到店取货"_s}},
                 {{{u"ProductId"_s, co.part}, {u"Quantity"_s, u"1"_s}, {u"Price"_s, u"20"_s}}});
         }},
        {"gift order", giftOrders, admin,
         [&] {
             return RulesCompany::save(admin, giftOrders,
                                       {{u"BillType"_s, u"礼品兑换订单"_s},
                                        {u"NodeId"_s, dc::RootNodeId},
                                        {u"MemberId"_s, co.member},
                                        {u"Handler"_s, dc::Admin},
                                        {u"Bonuse"_s, u"0"_s}},
                                       {{{u"ProductId"_s, co.part},
                                         {u"Quantity"_s, u"1"_s},
                                         {u"ExecuteQuantity"_s, u"0"_s},
                                         {u"Bonuse"_s, u"1"_s}}});
         }},
    };
    std::vector<QString> saved;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Saved while the member is still enabled. The failure is only recorded here; the count
        // after the loop is what stops the test if a bill is missing.
        EXPECT_EQ(faultText([&] { saved.push_back(k.save()); }), NoFault);
    }
    ASSERT_EQ(saved.size(), std::size(cases));
    const auto setState = [&](const char16_t* state) {
        // Changes the member in the table directly, so the saved bills are not touched and only
        // his state differs at approval.
        co.server->db().exec(u"UPDATE Member SET State = ? WHERE MemberId = ?"_s,
                             {QString::fromUtf16(state), dm::WalkMemberId});
    };
    setState(u"禁用");
    size_t at = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const QString serial = saved[at++];
        // A second bill of the same kind is refused, while the one saved before remains and is
        // tried in the next step: the rule is asked both at saving and at approving.
        EXPECT_EQ(faultText([&] { k.save(); }), u"该会员已被禁用"_s);
        EXPECT_EQ(RulesCompany::approve(k.who, k.methods, serial), u"该会员已被禁用"_s);
        EXPECT_EQ(co.stateOf(k.methods, serial), u"未审核"_s);
        EXPECT_EQ(co.footprint(serial), 0);
    }
    setState(u"启用");
    // Starts again at the first bill, since this loop approves the very bills that were refused
    // above. Their success shows that nothing but the member's state had held them back.
    at = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(RulesCompany::approve(k.who, k.methods, saved[at++]), NoFault);
    }
}

// Two head-office users (neither an administrator) read the same unapproved bill; the first saves
// a change of a line, then the second saves his own change of that line: the second is refused as
// a change of the head would be, and the line keeps the first one's change. That holds for every
// family (a line's remark, a quantity and price that keep the total, a pay line, an adjustment's
// amount, an order's and a transfer's quantity) and for a deletion of the line; a change of
// another line of the bill is saved.
TEST(BillRules, TwoUsersChangingOneLineOfABillTheSecondIsRefusedAndTheFirstKept) {
    using namespace bill_rules;
    RulesCompany co;
    const QString Sun = u"孙丽"_s, SunPassword = u"sl-pw-456"_s;
    co.admin.c.erp.SetEmployee(co.admin.id, dc::RootNodeId, Sun, u"财务部"_s, QString(), QString(), false,
                               false);
    co.admin.c.system.ResetPassword(co.admin.id, Sun, SunPassword);
    co.admin.c.erp.SetPermission(co.admin.id, Sun, test::fullRights(BillModules));
    // A second session of her own is the point of this test: both users hold the bill open at the
    // same time. Her password and rights have to be set before.
    BillClient sun(*co.server, Sun, SunPassword);
    BillClient& qian = *co.qian;
    // Another product without unique codes, so a bill can have two lines that are told apart by
    // their ProductId.
    const QString part2 =
        co.admin.Product(u"(HasUniqueCode = '无唯一码') and (ProductId <> '%1')"_s.arg(co.part));
    ASSERT_FALSE(part2.isEmpty());
    // Thirty of each go into the head office's depot, as the till sales and the transfer below are
    // written against that depot and not the shop's.
    co.admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, co.vendor,
                   {{co.part, QString(), 30, u"10"_s}, {part2, QString(), 30, u"10"_s}});
    // Four and one at 10 make 50, the cash paid in saveTill. The case that keeps the total changes
    // the first line to two at 20, still 40, so the conflict cannot be noticed from the bill's
    // sum.
    const std::vector<Fields> twoParts{
        {{u"ProductId"_s, co.part}, {u"Quantity"_s, u"4"_s}, {u"Price"_s, u"10"_s}},
        {{u"ProductId"_s, part2}, {u"Quantity"_s, u"1"_s}, {u"Price"_s, u"10"_s}}};
    // Works on a copy and adds the depot to each line, because a till sale names it there and not
    // in the head.
    const auto withDepot = [](std::vector<Fields> lines) {
        for (Fields& l : lines)
            l[u"DepotId"_s] = MainDepotId;
        return lines;
    };
    // A transfer's lines carry no price, so it is taken out of the copies.
    const auto quantities = [](std::vector<Fields> lines) {
        for (Fields& l : lines)
            l.erase(u"Price"_s);
        return lines;
    };
    const Fields headOffice{{u"NodeId"_s, dc::RootNodeId}, {u"Handler"_s, Qian}};
    const auto head = [&](Fields more) {
        // insert does not replace a field that is already there, so a value given by the caller
        // wins over the one from headOffice.
        more.insert(headOffice.begin(), headOffice.end());
        return more;
    };
    // The two bills more than one case changes: a purchase and a till sale, both of twoParts.
    const auto savePurchase = [&] {
        return RulesCompany::save(
            qian, InOutFamily,
            head(
                {{u"BillType"_s, u"采购入库单"_s}, {u"DepotId"_s, MainDepotId}, {u"PartnerId"_s, co.vendor}}),
            twoParts);
    };
    const auto saveTill = [&] {
        return RulesCompany::save(
            qian, RetailFamily, head({{u"BillType"_s, u"零售出库单"_s}, {u"Debt"_s, u"0"_s}}),
            withDepot(twoParts), QDate::currentDate(),
            {{u"AdsRetailPay"_s, {{{u"PayType"_s, u"现金"_s}, {u"PayTotal"_s, u"50"_s}}}}});
    };
    struct Case {
        const char* what;
        const FamilyMethods& methods;
        std::function<QString()> save; // by 钱芳
        // The same line is found twice by these: in the packet through linesField and in the
        // database through table, both times by keyField and key.
        QString linesField, table, keyField, key;
        // The two need not set the same field. In the second case 钱芳 changes quantity and price
        // and 孙丽 only the remark, and she is still refused: a conflict is judged by line and not
        // by column.
        Fields first, second; // 钱芳's change and 孙丽's
        QString checked;      // the column that keeps 钱芳's change
    };
    const Case cases[] = {
        {"a purchase line's remark",
         InOutFamily,
         savePurchase,
         InOutFamily.lineField,
         u"InOutDtl"_s,
         u"ProductId"_s,
         co.part,
         {{u"Remark"_s, u"钱芳的摘要"_s}},
         {{u"Remark"_s, u"孙丽的摘要"_s}},
         u"Remark"_s},
        {"a quantity and price that keep the total",
         InOutFamily,
         savePurchase,
         InOutFamily.lineField,
         u"InOutDtl"_s,
         u"ProductId"_s,
         co.part,
         {{u"Quantity"_s, u"2"_s}, {u"Price"_s, u"20"_s}},
         {{u"Remark"_s, u"孙丽的摘要"_s}},
         u"Quantity"_s},
        {"a till line's remark",
         RetailFamily,
         saveTill,
         RetailFamily.lineField,
         u"RetailDtl"_s,
         u"ProductId"_s,
         co.part,
         {{u"Remark"_s, u"钱芳的摘要"_s}},
         {{u"Remark"_s, u"孙丽的摘要"_s}},
         u"Remark"_s},
        {"a till's pay line",
         RetailFamily,
         saveTill,
         u"AdsRetailPay"_s,
         u"RetailPay"_s,
         u"PayType"_s,
         u"现金"_s,
         {{u"PayTotal"_s, u"30"_s}},
         {{u"PayTotal"_s, u"40"_s}},
         u"PayTotal"_s},
        {"a stock-take gain's line",
         AdjustFamily,
         [&] {
             return RulesCompany::save(qian, AdjustFamily,
                                       head({{u"BillType"_s, u"库存盘盈单"_s}, {u"DepotId"_s, MainDepotId}}),
                                       twoParts);
         },
         AdjustFamily.lineField,
         u"StockAdjustDtl"_s,
         u"ProductId"_s,
         co.part,
         {{u"Remark"_s, u"钱芳的摘要"_s}},
         {{u"Remark"_s, u"孙丽的摘要"_s}},
         u"Remark"_s},
        {"an adjustment's amount",
         BalanceFamily,
         [&] {
             // Two partners, so that the line to change can be found by its PartnerId. The second
             // one is created as the bill is written.
             return RulesCompany::save(
                 qian, BalanceFamily, head({{u"BillType"_s, u"应收调账单"_s}}),
                 {{{u"PartnerId"_s, co.custom}, {u"Total"_s, u"40"_s}},
                  {{u"PartnerId"_s, co.admin.AddPartner(u"下游批发商"_s, u"另一批发商"_s)},
                   {u"Total"_s, u"10"_s}}});
         },
         BalanceFamily.lineField,
         u"BalanceAdjustDtl"_s,
         u"PartnerId"_s,
         co.custom,
         {{u"Total"_s, u"50"_s}},
         {{u"Total"_s, u"60"_s}},
         u"Total"_s},
        {"an order's quantity",
         OrderFamily,
         [&] {
             return RulesCompany::save(qian, OrderFamily,
                                       head({{u"BillType"_s, u"采购订单"_s},
                                             {u"DepotId"_s, MainDepotId},
                                             {u"PartnerId"_s, co.vendor}}),
                                       twoParts);
         },
         OrderFamily.lineField,
         u"B2BIndentDtl"_s,
         u"ProductId"_s,
         co.part,
         {{u"Quantity"_s, u"6"_s}},
         {{u"Quantity"_s, u"7"_s}},
         u"Quantity"_s},
        {"a shop transfer's quantity",
         MoveFamily,
         [&] {
             // Does not use head(), since a transfer names two shops and has no NodeId.
             return RulesCompany::save(qian, MoveFamily,
                                       {{u"BillType"_s, u"外部调拨单"_s},
                                        {u"FromNodeId"_s, dc::RootNodeId},
                                        {u"FromDepotId"_s, MainDepotId},
                                        {u"ToNodeId"_s, dc::WalkNodeId},
                                        {u"Handler"_s, Qian}},
                                       quantities(twoParts));
         },
         MoveFamily.lineField,
         u"MoveDtl"_s,
         u"ProductId"_s,
         co.part,
         {{u"Quantity"_s, u"2"_s}},
         {{u"Quantity"_s, u"3"_s}},
         u"Quantity"_s},
    };
    // A bill as a user reads it, one line changed by the fields given (none: deleted).
    const auto changed = [](BillClient& b, const Case& k, const QString& serial, const QString& key,
                            const std::optional<Fields>& values) {
        // Returns the changed bill without sending it, so the caller can let several users read
        // the same version first and choose the order of the saves.
        auto bill = test::openPacket((b.c.erp.*k.methods.get)(b.id, serial));
        TClientDataSet* lines = BillClient::Lines(*bill, k.linesField);
        // Without a hit the current line would be some other one, and the change would then be
        // made to the wrong line.
        EXPECT_TRUE(lines->Locate(k.keyField, key));
        bill->Edit();
        // No value at all means deletion; an empty list of fields would still be an edit, one that
        // sets nothing.
        if (values) {
            lines->Edit();
            for (const auto& [name, value] : *values)
                BillClient::Set(*lines, name, value);
            lines->Post();
        } else {
            lines->Delete();
        }
        bill->Post();
        return bill;
    };
    const auto send = [](BillClient& b, const Case& k, TClientDataSet& bill) {
        return faultText([&] { (b.c.erp.*k.methods.set)(b.id, PackVariant(bill.Delta())); });
    };
    const auto stored = [&](const Case& k, const QString& serial, const QString& key) {
        // The key is compared without regard to letter case, since it may be an id written in
        // another case than the stored one.
        return co.server->db()
            .scalar(u"SELECT %1 FROM %2 WHERE SerialNo = ? AND %3 = ? COLLATE NOCASE"_s.arg(
                        k.checked, k.table, k.keyField),
                    {serial, key})
            .toString();
    };
    const QString Conflict = u"数据已被其他用户修改或删除，请重新打开后再保存"_s;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const QString serial = k.save();
        // All three copies are read before anything is sent, which makes them the same version of
        // the bill. Reading one after the first save would give it the new line, and there would
        // be no conflict.
        auto mine = changed(qian, k, serial, k.key, k.first);
        auto his = changed(sun, k, serial, k.key, k.second);
        auto gone = changed(sun, k, serial, k.key, std::nullopt);
        ASSERT_EQ(send(qian, k, *mine), NoFault);
        // Taken from the table after the first save, not from the text that was sent, as the
        // stored form of an amount can differ; a bank line of 25, for one, is booked as 250000. It
        // only has to be the same after the refused attempts.
        const QString kept = stored(k, serial, k.key);
        EXPECT_EQ(send(sun, k, *his), Conflict);
        // A deletion prepared on the old version is refused just like the edit; otherwise it would
        // remove a change its sender has never seen.
        EXPECT_EQ(send(sun, k, *gone), Conflict);
        EXPECT_EQ(stored(k, serial, k.key), kept);
        // Read again, his change goes through.
        EXPECT_EQ(send(sun, k, *changed(sun, k, serial, k.key, k.second)), NoFault);
    }
    // Changes of two different lines of one bill are both kept.
    const Case& purchase = cases[0];
    // A new bill of the first case, which must stay the first in the table: the checks below read
    // its Remark column and expect the texts of its two changes.
    const QString serial = purchase.save();
    auto mine = changed(qian, purchase, serial, co.part, purchase.first);
    auto his = changed(sun, purchase, serial, part2, purchase.second);
    ASSERT_EQ(send(qian, purchase, *mine), NoFault);
    // Sent from the version read before the first save and still accepted: the bill as a whole has
    // changed, but the line this change touches has not.
    EXPECT_EQ(send(sun, purchase, *his), NoFault);
    EXPECT_EQ(stored(purchase, serial, co.part), u"钱芳的摘要"_s);
    EXPECT_EQ(stored(purchase, serial, part2), u"孙丽的摘要"_s);
}

// A required value a raw caller leaves empty never meets the database's refusal: on a new row a
// column with a default takes it (a member's state, a till sale's debt), a change emptying a
// required column is refused naming it, and the row keeps its value.
TEST(BillRules, ARequiredValueLeftEmptyTakesItsDefaultOrIsRefusedInWords) {
    using namespace bill_rules;
    RulesCompany co;
    BillClient& li = *co.li;
    // Adds the right to members, as the shop's user writes a new member here himself.
    co.admin.c.erp.SetPermission(co.admin.id, dc::ShopAssistant,
                                 test::fullRights(BillModules + QStringList{u"会员"_s}));
    const QString NoFault = u"<no fault>"_s;

    auto members = test::openPacket(li.c.erp.GetMember(li.id, u"1 = 0"_s));
    // A fixed id, so the row can be found again in the table after the save.
    const QString memberId = u"{C9000000-0000-4000-8000-000000000001}"_s;
    members->Append();
    BillClient::Set(*members, u"MemberId"_s, memberId);
    BillClient::Set(*members, u"Mobile"_s, u"13912340001"_s);
    BillClient::Set(*members, u"MemberName"_s, u"新会员"_s);
    BillClient::Set(*members, u"NodeId"_s, dc::WalkNodeId);
    // State has not been set on this row. It goes to the server without a value, and the check
    // below shows that it got the column's default.
    members->Post();
    EXPECT_EQ(faultText([&] { li.c.erp.SetMember(li.id, PackVariant(members->Delta())); }), NoFault);
    EXPECT_EQ(co.server->db().scalar(u"SELECT State FROM Member WHERE MemberId = ?"_s, {memberId}).toString(),
              u"启用"_s);

    QString sale;
    EXPECT_EQ(faultText([&] {
                  // Written out instead of using co.till, because that one sends a Debt of 0 and
                  // this sale has to leave the field out. It also has no payment lines.
                  sale = RulesCompany::save(li, RetailFamily,
                                            {{u"BillType"_s, u"零售出库单"_s},
                                             {u"NodeId"_s, dc::WalkNodeId},
                                             {u"Handler"_s, dc::ShopAssistant}},
                                            {{{u"ProductId"_s, co.part},
                                              {u"DepotId"_s, WalkDepotId},
                                              {u"Quantity"_s, u"2"_s},
                                              {u"Price"_s, co.price}}});
              }),
              NoFault);
    // The 0 comes from the column's default, as the bill was sent without a debt.
    EXPECT_EQ(co.field(RetailFamily, sale, u"Debt"_s), u"0"_s);

    const struct {
        const char* what;
        // Empties one field of the saved sale. It runs inside change, which edits and posts the
        // head, so a line has to be edited and posted by the function itself.
        std::function<void(TClientDataSet&)> empty;
        QString refusal;
    } cases[] = {
        {"the debt", [](TClientDataSet& b) { b.FieldByName(u"Debt"_s)->Clear(); }, u"字段 Debt 不能空白"_s},
        {"a line's quantity",
         [](TClientDataSet& b) {
             TClientDataSet* lines = BillClient::Lines(b, u"AdsRetailDtl"_s);
             lines->Edit();
             // Clear makes the field null, which is not the same as a quantity of 0; the rule is
             // about a missing value. The sale has a single line, so no line has to be looked up
             // first.
             lines->FieldByName(u"Quantity"_s)->Clear();
             lines->Post();
         },
         u"字段 Quantity 不能空白"_s},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(RulesCompany::change(li, RetailFamily, sale, k.empty), k.refusal);
    }
    // 0 was stored before the attempt and has to be there still: a change that empties the field
    // is refused and is not filled with the default as on a new row.
    EXPECT_EQ(co.field(RetailFamily, sale, u"Debt"_s), u"0"_s);
    EXPECT_EQ(co.server->db().scalar(u"SELECT Quantity FROM RetailDtl WHERE SerialNo = ?"_s, {sale}).toInt(),
              2);
}
