// The orders on the stand-in server through raw SOAP calls that keep none of the client's rules:
// the executed quantities are the server's alone, each executing bill's approval counts into its
// order and its withdrawal takes exactly that back, bills delivering one order line at once never
// pass what was ordered, transfer orders ask their rights on the shop the caller stands for, and
// retail orders start unpaid whatever the client says.

#include "tests/server/DemoServerFixture.h"

#include "server/DemoMembers.h"
#include "tests/server/BillClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <map>
#include <set>
#include <thread>

using namespace Qt::StringLiterals;

using namespace kvo;
namespace dc = kvo::server::demo_company;
namespace dm = kvo::server::demo_members;
using test::BillLine;
using test::MainDepotId;

namespace {

// Compared with what test::faultText returns for a call that went through, so it has to stay the
// same text the helper uses. If the two drift apart, the race test counts no approval and takes
// its successes for refusals.
const QString OrderNoFault = u"<no fault>"_s;
using test::Fields;
using test::SaveBill;

// The fixture's tests write their own orders and bills, so the demo history is switched off here.
// OrderDemo at the end needs that history and sets its own number of days instead.
server::ServerOptions orderServerOptions() {
    server::ServerOptions o = test::demoServerOptions();
    o.demoHistoryDays = 0;
    return o;
}

// Builds the packet SetPermission takes: one row per module with the seven flags all true. A
// module left out of the list simply has no row, which is how a test keeps a right from a user.
QVariant rights(const QStringList& modules) {
    TClientDataSet cds;
    cds.FieldDefs()->Add(u"ModuleName"_s, ftWideString, 50);
    // One list feeds both the field definitions and the values below, so a flag added here is
    // defined and set together.
    const char* flags[] = {"CanBrowse", "CanModify",  "CanDelete",   "CanPrint",
                           "CanExport", "CanApprove", "CanUnApprove"};
    for (const char* f : flags)
        cds.FieldDefs()->Add(QString::fromLatin1(f), ftBoolean);
    // The field definitions have to be complete before this call, since it creates the fields that
    // FieldByName looks up afterwards.
    cds.CreateDataSet();
    for (const QString& m : modules) {
        cds.Append();
        cds.FieldByName(u"ModuleName"_s)->setAsString(m);
        for (const char* f : flags)
            cds.FieldByName(QString::fromLatin1(f))->setAsBoolean(true);
        cds.Post();
    }
    // Sends the whole data, not a Delta as the edits of stored bills do, because the rows are
    // built from nothing here.
    return PackVariant(cds.Data());
}

} // namespace

// Each test gets a new fixture and with it its own server, an administrator's client, a supplier,
// a wholesale customer and one product in stock. The helpers come in two sorts: executed and state
// read the tables directly, so they show what was stored and not what a call reports, while the
// others write orders and bills through the raw calls and return their serial numbers.
class OrderBills : public ::testing::Test {
protected:
    // Receives 40 of the part at 7 into the main depot. That is more than any test here asks for,
    // even the four bills of 6 that make 24, so a refused approval comes from the order and not
    // from a lack of stock.
    OrderBills() : server(orderServerOptions()), admin(*server, dc::Admin, test::AdminPassword) {
        vendor = admin.AddPartner(u"上游供货商"_s, u"订单供货商"_s);
        custom = admin.AddPartner(u"下游批发商"_s, u"订单批发商"_s);
        part = admin.AccessoryId();
        admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, vendor, {{part, QString(), 40, u"7"_s}});
    }
    // Joins the executed quantities of the order's lines with commas, so an order of one line
    // gives a plain "6". An order without lines gives an empty text, which cannot pass for "0".
    // The table name is put into the text because a placeholder can stand only for a value.
    QString executed(const QString& table, const QString& order) {
        return server->db()
            .scalar(u"SELECT group_concat(ExecuteQuantity) FROM %1 WHERE SerialNo = ?"_s.arg(table), {order})
            .toString();
    }
    // Works for any table with SerialNo and State, so the last test also uses it for the bills
    // themselves. A number that is not there gives an empty text, which matches none of the
    // states.
    QString state(const QString& table, const QString& order) {
        return server->db()
            .scalar(u"SELECT State FROM %1 WHERE SerialNo = ?"_s.arg(table), {order})
            .toString();
    }
    // Saves a one-line order at the head office and approves it, so a delivery can execute it. The
    // line claims to be fully executed already: with 10 ordered the client sends an
    // ExecuteQuantity of 10, and a server that believed it would have nothing left to deliver.
    QString wholesaleOrder(int quantity) {
        const QString no = SaveBill(admin.c.erp.GetB2BIndent(admin.id, QString()), u"AdsB2BIndentDtl"_s,
                                    {{u"BillType"_s, u"批发订单"_s},
                                     {u"NodeId"_s, dc::RootNodeId},
                                     {u"DepotId"_s, MainDepotId},
                                     {u"PartnerId"_s, custom},
                                     {u"Handler"_s, dc::Admin}},
                                    {{{u"ProductId"_s, part},
                                      {u"Quantity"_s, QString::number(quantity)},
                                      {u"ExecuteQuantity"_s, QString::number(quantity)},
                                      {u"Price"_s, u"9"_s}}},
                                    [&](const QVariant& d) { return admin.c.erp.SetB2BIndent(admin.id, d); });
        admin.c.erp.ApproveB2BIndent(admin.id, no);
        return no;
    }
    // Saves a delivery against the order but does not approve it, so the order's executed quantity
    // has not moved when this returns. Several such bills may together exceed the order, since the
    // limit tested here is applied at approval.
    QString delivery(const QString& order, int quantity) {
        auto bill = admin.NewInOut(u"批发出库单"_s, dc::RootNodeId, MainDepotId, custom,
                                   {{part, QString(), quantity, u"9"_s}});
        // The order number goes onto the head in an edit of its own, between building the bill and
        // saving it, because the arguments of NewInOut carry no order.
        bill->Edit();
        test::BillClient::Set(*bill, u"IndentSerialNo"_s, order);
        bill->Post();
        return admin.SaveInOut(*bill);
    }
    // Saves a transfer order as the given client and leaves it unapproved. Whatever the quantity,
    // the client claims the state 已完成 and 5 executed, so a test that finds 未审核 and 0 afterwards
    // knows that the server set both.
    QString moveOrder(test::BillClient& b, const QString& from, const QString& to, int quantity) {
        return SaveBill(b.c.erp.GetMoveIndent(b.id, QString()), u"AdsMoveIndentDtl"_s,
                        {{u"BillType"_s, u"调拨订单"_s},
                         {u"FromNodeId"_s, from},
                         {u"ToNodeId"_s, to},
                         {u"Handler"_s, u"李明"_s},
                         {u"State"_s, u"已完成"_s}},
                        {{{u"ProductId"_s, part},
                          {u"Quantity"_s, QString::number(quantity)},
                          {u"ExecuteQuantity"_s, u"5"_s}}},
                        [&](const QVariant& d) { return b.c.erp.SetMoveIndent(b.id, d); });
    }
    // Saves a transfer that leaves the head office's main depot against the order; the caller
    // approves it with ApproveMoveFrom. A receiving shop the order does not name is refused while
    // saving, so the fault comes out of this helper and not out of the approval.
    QString transfer(const QString& order, const QString& to, int quantity) {
        return SaveBill(admin.c.erp.GetMove(admin.id, QString()), u"AdsMoveDtl"_s,
                        {{u"BillType"_s, u"外部调拨单"_s},
                         {u"FromNodeId"_s, dc::RootNodeId},
                         {u"FromDepotId"_s, MainDepotId},
                         {u"ToNodeId"_s, to},
                         {u"Handler"_s, dc::Admin},
                         {u"IndentSerialNo"_s, order}},
                        {{{u"ProductId"_s, part}, {u"Quantity"_s, QString::number(quantity)}}},
                        [&](const QVariant& d) { return admin.c.erp.SetMove(admin.id, d); });
    }

    // Declared before admin, because members are built in this order and admin signs in to the
    // running server. On the way out the client goes first and the server last.
    test::DemoServer server;
    test::BillClient admin;
    // The ids the constructor fills in: the supplier, the wholesale customer and the product that
    // the orders and bills here are about.
    QString vendor, custom, part;
};

// Four bills of 6 compete for an order of 10. Any one of them fits, but a second would make 12, so
// exactly one approval may go through, whichever thread is first. The test does not care which
// bill wins, only that the sums hold afterwards.
TEST_F(OrderBills, TwoDeliveriesOfOneOrderLineApprovedAtOnceNeverPassWhatWasOrdered) {
    const QString order = wholesaleOrder(10);
    // The executed quantity the client claimed is not taken.
    EXPECT_EQ(executed(u"B2BIndentDtl"_s, order), u"0"_s);
    constexpr int Bills = 4;
    std::vector<QString> bills;
    for (int i = 0; i < Bills; ++i)
        bills.push_back(delivery(order, 6));
    // Counted from several threads, hence atomic. The refusals need no lock: the vector has its
    // full size before the threads start and each thread writes only the slot of its own number.
    std::atomic<int> approved = 0;
    std::vector<QString> refusals(Bills);
    {
        // Each client signs in before it waits here, so the approvals set off together and are not
        // spread out by the time signing in takes. The count must equal the number of threads, or
        // they would wait for ever.
        std::latch start(Bills);
        std::vector<std::thread> clients;
        for (int t = 0; t < Bills; ++t)
            clients.emplace_back([&, t] {
                // A client of its own for each thread, so the approvals reach the server as
                // separate callers.
                test::BillClient c(*server, dc::Admin, test::AdminPassword);
                start.arrive_and_wait();
                // faultText turns a refusal into text inside the thread. A fault that left the
                // thread function as an exception would end the whole test program.
                refusals[size_t(t)] = test::faultText([&] { c.c.erp.ApproveInout(c.id, bills[size_t(t)]); });
                if (refusals[size_t(t)] == OrderNoFault) ++approved;
            });
        // Joined before the latch goes out of scope and before the refusals are read below.
        for (std::thread& t : clients)
            t.join();
    }
    EXPECT_EQ(approved.load(), 1);
    // The server's message names the product by its code, while the test holds its id, so the code
    // is looked up to build the expected text.
    const QString code =
        server->db().scalar(u"SELECT ProductCode FROM Product WHERE ProductId = ?"_s, {part}).toString();
    for (const QString& r : refusals)
        if (r != OrderNoFault) {
            // The losers must fail for the right reason: their quantity is above the 4 still
            // undelivered. A lock or database fault in its place would fail here.
            EXPECT_EQ(r, u"商品 %1 的数量超过了订单 %2 的未发货数量"_s.arg(code, order));
        }
    // The three refused bills leave no trace: 6 executed is the one approved bill, and one row of
    // issued stock names the order. With 4 still to come the order stays open.
    EXPECT_EQ(executed(u"B2BIndentDtl"_s, order), u"6"_s);
    EXPECT_EQ(admin.OutStock(u"IndentSerialNo = '%1'"_s.arg(order))->RecordCount(), 1);
    EXPECT_EQ(state(u"B2BIndent"_s, order), u"未执行"_s);

    // The rest delivered exactly completes the order; taking a bill back reopens it.
    const QString rest = delivery(order, 4);
    // 6 and 4 make exactly the 10 ordered, so the limit lets a delivery reach the ordered quantity
    // and refuses only what goes beyond it.
    admin.c.erp.ApproveInout(admin.id, rest);
    EXPECT_EQ(executed(u"B2BIndentDtl"_s, order), u"10"_s);
    EXPECT_EQ(state(u"B2BIndent"_s, order), u"已完成"_s);
    // Takes back the 4 of this bill and leaves the 6 of the earlier one.
    admin.c.erp.UnApproveInout(admin.id, rest);
    EXPECT_EQ(executed(u"B2BIndentDtl"_s, order), u"6"_s);
    EXPECT_EQ(state(u"B2BIndent"_s, order), u"未执行"_s);
}

// An order's note is written with the order by whoever may edit it, while it is unapproved; an
// approved order's note changes only through its note call. Every kind the walk-street clerk
// orders: a wholesale order, a transfer order from the head office, a member's retail order.
TEST_F(OrderBills, AnOrdersNoteIsStoredWithItWhileUnapprovedThenOnlyByTheNoteCall) {
    // The walk-street clerk gets the right on all three order kinds. The other shop's clerk is
    // given none in this test, which the refused change below relies on.
    admin.c.erp.SetPermission(admin.id, dc::ShopAssistant,
                              rights({u"批发订单"_s, u"调拨订单"_s, u"零售订单"_s}));
    test::BillClient walk(*server, dc::ShopAssistant, test::ShopPassword);
    test::BillClient seg(*server, dc::SegAssistant, test::SegPassword);
    // The calls that read, approve and add the note go through the walk-street clerk. Only the
    // saving call takes its client as an argument, so the same change can also be sent by the
    // other shop's clerk.
    IKvoErpWeb& erp = walk.c.erp;
    const Fields priced{{u"ProductId"_s, part}, {u"Quantity"_s, u"2"_s}, {u"Price"_s, u"9"_s}};
    // One order kind as data, so the loop below runs the same steps for each. The table is where
    // the note is read back, lineField is the nested line data of the packet, and the functions
    // hide that each kind has its own set of calls.
    struct Kind {
        const char* what;
        QString table;
        QString lineField;
        Fields head;
        Fields line;
        std::function<QVariant(const QString&)> get;
        std::function<QString(test::BillClient&, const QVariant&)> set;
        std::function<void(const QString&)> approve;
        std::function<void(const QString&, const QString&)> updateNote;
    };
    // The kinds differ in what their head names. The wholesale order has a depot and a partner,
    // the retail order a member and a way of delivery. The transfer order has two shops, with the
    // clerk's own as the receiver, and its line carries no price.
    const Kind kinds[] = {
        {"批发订单",
         u"B2BIndent"_s,
         u"AdsB2BIndentDtl"_s,
         {{u"BillType"_s, u"批发订单"_s},
          {u"NodeId"_s, dc::WalkNodeId},
          {u"DepotId"_s, test::WalkDepotId},
          {u"PartnerId"_s, custom},
          {u"Handler"_s, dc::ShopAssistant}},
         priced,
         [&](const QString& s) { return erp.GetB2BIndent(walk.id, s); },
         [](test::BillClient& b, const QVariant& d) { return b.c.erp.SetB2BIndent(b.id, d); },
         [&](const QString& s) { erp.ApproveB2BIndent(walk.id, s); },
         [&](const QString& s, const QString& n) { erp.UpdateB2BIndentNote(walk.id, s, n); }},
        {"调拨订单",
         u"MoveIndent"_s,
         u"AdsMoveIndentDtl"_s,
         {{u"BillType"_s, u"调拨订单"_s},
          {u"FromNodeId"_s, dc::RootNodeId},
          {u"ToNodeId"_s, dc::WalkNodeId},
          {u"Handler"_s, dc::ShopAssistant}},
         {{u"ProductId"_s, part}, {u"Quantity"_s, u"2"_s}},
         [&](const QString& s) { return erp.GetMoveIndent(walk.id, s); },
         [](test::BillClient& b, const QVariant& d) { return b.c.erp.SetMoveIndent(b.id, d); },
         [&](const QString& s) { erp.ApproveMoveIndent(walk.id, s); },
         [&](const QString& s, const QString& n) { erp.UpdateMoveIndentNote(walk.id, s, n); }},
        {"零售订单",
         u"O2OIndent"_s,
         u"AdsO2OIndentDtl"_s,
         {{u"BillType"_s, u"零售订单"_s},
          {u"NodeId"_s, dc::WalkNodeId},
          {u"MemberId"_s, dm::KnownMemberId},
          {u"Handler"_s, dc::ShopAssistant},
          {u"DeliverMode"_s, u"到店取货"_s}},
         priced,
         [&](const QString& s) { return erp.GetO2OIndent(walk.id, s); },
         [](test::BillClient& b, const QVariant& d) { return b.c.erp.SetO2OIndent(b.id, d); },
         [&](const QString& s) { erp.ApproveO2OIndent(walk.id, s); },
         [&](const QString& s, const QString& n) { erp.UpdateO2OIndentNote(walk.id, s, n); }},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.what);
        Fields head = k.head;
        // Set on a copy, since the kinds are constant; the note is part of the very first save.
        head[u"Note"_s] = u"整箱发货"_s;
        const QString order = SaveBill(k.get(QString()), k.lineField, head, {k.line},
                                       [&](const QVariant& d) { return k.set(walk, d); });
        // Reads the stored note from the table anew at each call, so the checks do not depend on
        // what the Get calls return.
        const auto note = [&] {
            return server->db()
                .scalar(u"SELECT Note FROM %1 WHERE SerialNo = ?"_s.arg(k.table), {order})
                .toString();
        };
        EXPECT_EQ(note(), u"整箱发货"_s);
        // A change of the note alone as the order was read, sent as any caller sends it.
        const auto changeNote = [&](test::BillClient& b, const QString& text) {
            // The order is read again for each attempt, so the change starts from what is stored
            // now. The walk-street clerk does the reading even when the other clerk sends the
            // change, so it is the saving that gets tested.
            return test::faultText([&] {
                auto cds = test::openPacket(k.get(order));
                cds->Edit();
                test::BillClient::Set(*cds, u"Note"_s, text);
                cds->Post();
                // The Delta carries just the edited record, which makes this a change of the note
                // and not a second save of the whole order.
                k.set(b, PackVariant(cds->Delta()));
            });
        };
        EXPECT_EQ(changeNote(walk, u"拆箱发货"_s), OrderNoFault);
        EXPECT_EQ(note(), u"拆箱发货"_s);
        // Another shop's clerk without the right on the order changes nothing.
        EXPECT_NE(changeNote(seg, u"赛格改的"_s), OrderNoFault);
        EXPECT_EQ(note(), u"拆箱发货"_s);

        // The same clerk made the same kind of change a moment ago, so the refusal that follows is
        // due to the approval and not to a missing right.
        k.approve(order);
        EXPECT_EQ(changeNote(walk, u"审核后改的"_s),
                  u"不能编辑已审核的单据，如要附加备注信息，请点击添加备注"_s);
        EXPECT_EQ(note(), u"拆箱发货"_s);
        // The note call replaces the text: afterwards the note is exactly the new one, with
        // nothing of 拆箱发货 left in front of it.
        k.updateNote(order, u"审核后补充"_s);
        EXPECT_EQ(note(), u"审核后补充"_s);
    }
}

TEST_F(OrderBills, ATransferOrderIsDeliveredByTheTransfersLeavingTheSendingShopAndTakenBackWithThem) {
    // Both clerks hold the right on transfer orders, so where one is refused below it is because
    // of the shop and not because of the module.
    admin.c.erp.SetPermission(admin.id, dc::ShopAssistant, rights({u"调拨订单"_s}));
    admin.c.erp.SetPermission(admin.id, dc::SegAssistant, rights({u"调拨订单"_s}));
    // Comes before the third shop's clerk signs in and before a transfer names that shop, which
    // the demo has closed.
    test::OpenSegShop(*server);
    test::BillClient walk(*server, dc::ShopAssistant, test::ShopPassword);
    test::BillClient seg(*server, dc::SegAssistant, test::SegPassword);
    // An order from a shop to itself is refused on saving, even for the administrator.
    EXPECT_EQ(test::faultText([&] { moveOrder(admin, dc::WalkNodeId, dc::WalkNodeId, 3); }),
              u"调入门店和调出门店不能相同"_s);

    // The shop orders from the head office; state and executed quantity are the server's.
    const QString order = moveOrder(walk, dc::RootNodeId, dc::WalkNodeId, 8);
    EXPECT_TRUE(order.startsWith(u"DBDD"_s)) << order.toStdString();
    // moveOrder claimed 已完成 and 5 executed; neither was taken.
    EXPECT_EQ(state(u"MoveIndent"_s, order), u"未审核"_s);
    EXPECT_EQ(executed(u"MoveIndentDtl"_s, order), u"0"_s);
    // Its rights are asked on the ordering shop: another shop's user may not approve it, its own may.
    EXPECT_EQ(test::faultText([&] { seg.c.erp.ApproveMoveIndent(seg.id, order); }),
              u"不能操作其它门店的数据"_s);
    // The approval turns 未审核 into 未执行, the state in which transfers can execute the order.
    walk.c.erp.ApproveMoveIndent(walk.id, order);
    EXPECT_EQ(state(u"MoveIndent"_s, order), u"未执行"_s);
    // Ending an order by hand asks for the same shop as approving it does.
    EXPECT_EQ(test::faultText([&] { seg.c.erp.TerminateMoveIndent(seg.id, order); }),
              u"不能操作其它门店的数据"_s);

    // A transfer to another shop does not execute it.
    EXPECT_EQ(test::faultText([&] { transfer(order, dc::SegNodeId, 3); }),
              u"没有找到调拨订单：%1"_s.arg(order));
    // 5 of the 8 ordered. Approving the sending side is enough to count them: nothing here has
    // been received yet.
    const QString first = transfer(order, dc::WalkNodeId, 5);
    admin.c.erp.ApproveMoveFrom(admin.id, first);
    EXPECT_EQ(executed(u"MoveIndentDtl"_s, order), u"5"_s);
    // Refused even to the shop that owns the order, because 5 of it are already delivered. The
    // transfers would have to be taken back first.
    EXPECT_EQ(test::faultText([&] { walk.c.erp.UnApproveMoveIndent(walk.id, order); }),
              u"订单已经有发货的单据，不能反审核"_s);
    // The 3 that remain: 5 and 3 make the 8 ordered, and the order completes by itself.
    const QString second = transfer(order, dc::WalkNodeId, 3);
    admin.c.erp.ApproveMoveFrom(admin.id, second);
    EXPECT_EQ(state(u"MoveIndent"_s, order), u"已完成"_s);

    // Only this transfer's 3 go back, so 5 stay executed and the order is open again.
    admin.c.erp.UnApproveMoveFrom(admin.id, second);
    EXPECT_EQ(executed(u"MoveIndentDtl"_s, order), u"5"_s);
    EXPECT_EQ(state(u"MoveIndent"_s, order), u"未执行"_s);
    // Completes the order by hand with 3 still undelivered.
    walk.c.erp.TerminateMoveIndent(walk.id, order);
    EXPECT_EQ(state(u"MoveIndent"_s, order), u"已完成"_s);
    // This transfer is unapproved again and its 3 would still fit the order, so the quantity is
    // not the reason for the refusal. An order ended by hand takes no more deliveries.
    EXPECT_EQ(test::faultText([&] { admin.c.erp.ApproveMoveFrom(admin.id, second); }),
              u"订单 %1 不是未执行的订单"_s.arg(order));
}

TEST_F(OrderBills, ARetailOrderStartsUnpaidAndTheTillsSaleOfItsMemberExecutesIt) {
    // Two different members, picked in a fixed order so that both queries count through the same
    // list: the first one owns the order, the second tries to use it.
    const QString member =
        server->db().scalar(u"SELECT MemberId FROM Member ORDER BY Mobile LIMIT 1"_s).toString();
    const QString other =
        server->db().scalar(u"SELECT MemberId FROM Member ORDER BY Mobile LIMIT 1 OFFSET 1"_s).toString();
    // Saves a retail order that claims to be paid already and to cost 1, for the way of delivery
    // given. The checks below show that the server takes neither claim.
    auto save = [&](const QString& mode) {
        return SaveBill(admin.c.erp.GetO2OIndent(admin.id, QString()), u"AdsO2OIndentDtl"_s,
                        {{u"BillType"_s, u"零售订单"_s},
                         {u"NodeId"_s, dc::RootNodeId},
                         {u"MemberId"_s, member},
                         {u"Handler"_s, dc::Admin},
                         {u"DeliverMode"_s, mode},
                         {u"PayState"_s, u"已支付"_s},
                         {u"Total"_s, u"1"_s}},
                        {{{u"ProductId"_s, part}, {u"Quantity"_s, u"4"_s}, {u"Price"_s, u"25"_s}}},
                        [&](const QVariant& d) { return admin.c.erp.SetO2OIndent(admin.id, d); });
    };
    // A way of delivery the server does not know is refused on saving, so no order comes of it.
    EXPECT_EQ(test::faultText([&] { save(u"飞鸽传书"_s); }), u"交付方式 不正确"_s);
    const QString order = save(u"到店取货"_s);
    auto stored = test::openPacket(admin.c.erp.GetO2OIndent(admin.id, order));
    EXPECT_EQ(stored->FieldByName(u"PayState"_s)->AsString(), u"未支付"_s);
    EXPECT_EQ(stored->FieldByName(u"DeliverMode"_s)->AsString(), u"到店取货"_s);
    // Worked out from the lines: 4 at 25 make 100, in place of the 1 the client sent.
    EXPECT_EQ(stored->FieldByName(u"Total"_s)->AsCurrency(), Currency::fromInt(100));
    admin.c.erp.ApproveO2OIndent(admin.id, order);

    // Saves a till sale of the whole order for the given member. The 100 in cash cover 4 at 25
    // with no debt, so the payment gives no cause for a refusal.
    auto sale = [&](const QString& who) {
        return SaveBill(admin.c.erp.GetRetail(admin.id, QString()), u"AdsRetailDtl"_s,
                        {{u"BillType"_s, u"零售出库单"_s},
                         {u"NodeId"_s, dc::RootNodeId},
                         {u"MemberId"_s, who},
                         {u"Handler"_s, dc::Admin},
                         {u"Debt"_s, u"0"_s},
                         {u"IndentSerialNo"_s, order}},
                        {{{u"ProductId"_s, part},
                          {u"DepotId"_s, MainDepotId},
                          {u"Quantity"_s, u"4"_s},
                          {u"Price"_s, u"25"_s}}},
                        [&](const QVariant& d) { return admin.c.erp.SetRetail(admin.id, d); },
                        {{u"AdsRetailPay"_s, {{{u"PayType"_s, u"现金"_s}, {u"PayTotal"_s, u"100"_s}}}}});
    };
    // Everything but the member fits the order. The server refuses when the sale is saved, before
    // any approval.
    EXPECT_EQ(test::faultText([&] { sale(other); }), u"没有找到该往来单位的零售订单：%1"_s.arg(order));
    const QString bill = sale(member);
    // One sale of all 4 completes the order, and its withdrawal below brings the executed quantity
    // back to 0 and opens the order again.
    admin.c.erp.ApproveRetail(admin.id, bill);
    EXPECT_EQ(executed(u"O2OIndentDtl"_s, order), u"4"_s);
    EXPECT_EQ(state(u"O2OIndent"_s, order), u"已完成"_s);
    admin.c.erp.UnApproveRetail(admin.id, bill);
    EXPECT_EQ(executed(u"O2OIndentDtl"_s, order), u"0"_s);
    EXPECT_EQ(state(u"O2OIndent"_s, order), u"未执行"_s);
}

// Checks the orders the demo itself writes, so it does without the fixture, whose options leave
// the history out.
TEST(OrderDemo, EveryOrderKindIsThereInEveryState) {
    server::ServerOptions o = test::demoServerOptions();
    o.demoHistoryDays = 2;
    test::DemoServer server(o);
    test::BillClient admin(*server, dc::Admin, test::AdminPassword);
    auto rows = test::openPacket(admin.c.erp.GetIndentBill(admin.id, QString(), QString()));
    // Collects which states occur for each kind; repeated states fall together in the set.
    std::map<QString, std::set<QString>> states;
    for (rows->First(); !rows->Eof(); rows->Next())
        states[rows->FieldByName(u"BillType"_s)->AsString()].insert(
            rows->FieldByName(u"State"_s)->AsString());
    const std::set<QString> all{u"未审核"_s, u"未执行"_s, u"已完成"_s};
    for (const QString& kind : {u"采购订单"_s, u"批发订单"_s, u"调拨订单"_s, u"零售订单"_s}) {
        // A copy, so that adding the partner kind's states below leaves the map as it was read. A
        // kind with no orders at all gives an empty set here and fails the comparison with its
        // name printed.
        std::set<QString> seen = states[kind];
        if (kind == u"采购订单" || kind == u"批发订单") {
            // The purchase order is open or not approved, the wholesale order open or done: together all.
            const std::set<QString>& other = states[kind == u"采购订单" ? u"批发订单"_s : u"采购订单"_s];
            seen.insert(other.begin(), other.end());
        }
        EXPECT_EQ(seen, all) << kind.toStdString();
    }
    // A completed demo order is one completed by hand, so no bill's withdrawal reopens it.
    EXPECT_EQ(server->db()
                  .scalar(u"SELECT COUNT(*) FROM MoveIndent WHERE State = '已完成' AND Terminated = 0"_s)
                  .toInt(),
              0);
}

// A bill executes its order as the order stands when the bill is approved, not as it stood when
// the bill was saved: an order taken back, given to another partner (member, sending shop) and
// approved again is not executed by a bill of the first, in every family that executes orders.
// Nothing is delivered, the stock stays and the bill stays unapproved.
TEST_F(OrderBills, ABillExecutesItsOrderOnlyWhileTheOrderStillNamesWhatTheBillNames) {
    using Call = std::function<void(const QString&)>;
    IKvoErpWeb& erp = admin.c.erp;
    // A second partner of each kind, and below a second member, for the orders to be given to
    // after the bill has been saved.
    const QString vendor2 = admin.AddPartner(u"上游供货商"_s, u"订单供货商乙"_s);
    const QString custom2 = admin.AddPartner(u"下游批发商"_s, u"订单批发商乙"_s);
    // A transfer order is given to the third shop, which the demo has closed: no order goes to a
    // closed shop, so it is open again here.
    server->db().exec(u"UPDATE AddressBook SET State = '启用' WHERE AddressBookId = ?"_s, {dc::SegNodeId});
    const QString member =
        server->db().scalar(u"SELECT MemberId FROM Member ORDER BY Mobile LIMIT 1"_s).toString();
    const QString member2 =
        server->db().scalar(u"SELECT MemberId FROM Member ORDER BY Mobile LIMIT 1 OFFSET 1"_s).toString();
    // The part is a gift, and both members hold bonus enough.
    auto gifts = test::openPacket(erp.GetGift(admin.id, u"Gift.ProductId = '%1'"_s.arg(part)));
    gifts->Append();
    test::BillClient::Set(*gifts, u"ProductId"_s, part);
    test::BillClient::Set(*gifts, u"Bonuse"_s, u"2"_s);
    gifts->Post();
    erp.SetGift(admin.id, PackVariant(gifts->Delta()));
    for (const QString& m : {member, member2})
        server->db().exec(u"INSERT INTO MemberBonuse (CompanyCode, MemberId, BillType, SerialNo, BillDate, "
                          "Bonuse) VALUES (?, ?, '奖励金调整单', 'JLTZ-ORDER', '2026-01-01 00:00:00.000', "
                          "1000000)"_s,
                          {dc::CompanyCode, m});

    // 5 ordered here and 3 on the bill below: the bill always fits, so a refusal cannot come from
    // the quantity.
    const std::vector<Fields> orderLine{
        {{u"ProductId"_s, part}, {u"Quantity"_s, u"5"_s}, {u"Price"_s, u"9"_s}}};
    const std::vector<Fields> billLine{
        {{u"ProductId"_s, part}, {u"Quantity"_s, u"3"_s}, {u"Price"_s, u"9"_s}}};
    // Purchase and wholesale orders share the same calls and differ only in the bill type and the
    // partner.
    auto b2bOrder = [&](const QString& kind, const QString& partner) {
        return SaveBill(erp.GetB2BIndent(admin.id, QString()), u"AdsB2BIndentDtl"_s,
                        {{u"BillType"_s, kind},
                         {u"NodeId"_s, dc::RootNodeId},
                         {u"DepotId"_s, MainDepotId},
                         {u"PartnerId"_s, partner},
                         {u"Handler"_s, dc::Admin}},
                        orderLine, [&](const QVariant& d) { return erp.SetB2BIndent(admin.id, d); });
    };
    auto inOut = [&](const QString& kind, const QString& partner) {
        // Returns a function that outlives this call, so kind and partner are captured by value;
        // by reference they would be gone when the loop calls it. What remains by reference lives
        // in the test itself, until after the loop.
        return [&, kind, partner](const QString& order) {
            return SaveBill(erp.GetInout(admin.id, QString()), u"AdsInOutDtl"_s,
                            {{u"BillType"_s, kind},
                             {u"NodeId"_s, dc::RootNodeId},
                             {u"DepotId"_s, MainDepotId},
                             {u"PartnerId"_s, partner},
                             {u"Handler"_s, dc::Admin},
                             {u"IndentSerialNo"_s, order}},
                            billLine, [&](const QVariant& d) { return erp.SetInout(admin.id, d); });
        };
    };
    // One pairing of an order with the bill that executes it. The functions take serial numbers,
    // so the loop needs to know nothing about the calls of a family; field and otherValue say
    // which part of the order's head is changed behind the bill's back.
    struct Family {
        const char* what;
        std::function<QString()> order;              // saved, not yet approved
        std::function<QString(const QString&)> bill; // saved against the order
        std::function<QVariant(const QString&)> get;
        std::function<void(const QVariant&)> set;
        Call approveOrder, unapproveOrder, approveBill;
        QString field, otherValue; // what the order is given to
        QString orderLines, billTable;
        QString refusal; // %1: the order
    };
    // Wholesale orders appear twice, because both the ordinary and the channel delivery execute
    // them and each has an approval call of its own.
    const Family families[] = {
        {"采购入库单 of a purchase order", [&] { return b2bOrder(u"采购订单"_s, vendor); },
         inOut(u"采购入库单"_s, vendor), [&](const QString& s) { return erp.GetB2BIndent(admin.id, s); },
         [&](const QVariant& d) { erp.SetB2BIndent(admin.id, d); },
         [&](const QString& s) { erp.ApproveB2BIndent(admin.id, s); },
         [&](const QString& s) { erp.UnApproveB2BIndent(admin.id, s); },
         [&](const QString& s) { erp.ApproveInout(admin.id, s); }, u"PartnerId"_s, vendor2, u"B2BIndentDtl"_s,
         u"InOut"_s, u"没有找到该往来单位的采购订单：%1"_s},
        {"批发出库单 of a wholesale order", [&] { return b2bOrder(u"批发订单"_s, custom); },
         inOut(u"批发出库单"_s, custom), [&](const QString& s) { return erp.GetB2BIndent(admin.id, s); },
         [&](const QVariant& d) { erp.SetB2BIndent(admin.id, d); },
         [&](const QString& s) { erp.ApproveB2BIndent(admin.id, s); },
         [&](const QString& s) { erp.UnApproveB2BIndent(admin.id, s); },
         [&](const QString& s) { erp.ApproveInout(admin.id, s); }, u"PartnerId"_s, custom2, u"B2BIndentDtl"_s,
         u"InOut"_s, u"没有找到该往来单位的批发订单：%1"_s},
        {"渠道出库单 of a wholesale order", [&] { return b2bOrder(u"批发订单"_s, custom); },
         [&](const QString& order) {
             // The channel bill's line names only product and quantity, with no price.
             return SaveBill(erp.GetChannelInout(admin.id, QString()), u"AdsChannelInOutDtl"_s,
                             {{u"BillType"_s, u"渠道出库单"_s},
                              {u"NodeId"_s, dc::RootNodeId},
                              {u"DepotId"_s, MainDepotId},
                              {u"PartnerId"_s, custom},
                              {u"Handler"_s, dc::Admin},
                              {u"IndentSerialNo"_s, order}},
                             {{{u"ProductId"_s, part}, {u"Quantity"_s, u"3"_s}}},
                             [&](const QVariant& d) { return erp.SetChannelInout(admin.id, d); });
         },
         [&](const QString& s) { return erp.GetB2BIndent(admin.id, s); },
         [&](const QVariant& d) { erp.SetB2BIndent(admin.id, d); },
         [&](const QString& s) { erp.ApproveB2BIndent(admin.id, s); },
         [&](const QString& s) { erp.UnApproveB2BIndent(admin.id, s); },
         [&](const QString& s) { erp.ApproveChannelInout(admin.id, s); }, u"PartnerId"_s, custom2,
         u"B2BIndentDtl"_s, u"ChannelInOut"_s, u"没有找到该往来单位的批发订单：%1"_s},
        {"礼品兑换出库单 of a gift order",
         [&] {
             return SaveBill(
                 erp.GetGiftExchangeIndent(admin.id, QString()), u"AdsGiftExchangeIndentDtl"_s,
                 {{u"BillType"_s, u"礼品兑换订单"_s},
                  {u"NodeId"_s, dc::RootNodeId},
                  {u"MemberId"_s, member},
                  {u"Handler"_s, dc::Admin}},
                 {{{u"ProductId"_s, part}, {u"Quantity"_s, u"5"_s}, {u"ExecuteQuantity"_s, u"0"_s}}},
                 [&](const QVariant& d) { return erp.SetGiftExchangeIndent(admin.id, d); });
         },
         [&](const QString& order) {
             // The depot stands on the line here and not on the head, as it does for the retail
             // sale below.
             return SaveBill(erp.GetGiftExchange(admin.id, QString()), u"AdsGiftExchangeDtl"_s,
                             {{u"BillType"_s, u"礼品兑换出库单"_s},
                              {u"NodeId"_s, dc::RootNodeId},
                              {u"MemberId"_s, member},
                              {u"Handler"_s, dc::Admin},
                              {u"IndentSerialNo"_s, order}},
                             {{{u"ProductId"_s, part}, {u"DepotId"_s, MainDepotId}, {u"Quantity"_s, u"3"_s}}},
                             [&](const QVariant& d) { return erp.SetGiftExchange(admin.id, d); });
         },
         [&](const QString& s) { return erp.GetGiftExchangeIndent(admin.id, s); },
         [&](const QVariant& d) { erp.SetGiftExchangeIndent(admin.id, d); },
         [&](const QString& s) { erp.ApproveGiftExchangeIndent(admin.id, s); },
         [&](const QString& s) { erp.UnApproveGiftExchangeIndent(admin.id, s); },
         [&](const QString& s) { erp.ApproveGiftExchange(admin.id, s); }, u"MemberId"_s, member2,
         u"GiftExchangeIndentDtl"_s, u"GiftExchange"_s, u"没有找到该往来单位的礼品兑换订单：%1"_s},
        {"外部调拨单 of a transfer order",
         [&] { return moveOrder(admin, dc::RootNodeId, dc::WalkNodeId, 5); },
         [&](const QString& order) { return transfer(order, dc::WalkNodeId, 3); },
         [&](const QString& s) { return erp.GetMoveIndent(admin.id, s); },
         [&](const QVariant& d) { erp.SetMoveIndent(admin.id, d); },
         [&](const QString& s) { erp.ApproveMoveIndent(admin.id, s); },
         [&](const QString& s) { erp.UnApproveMoveIndent(admin.id, s); },
         [&](const QString& s) { erp.ApproveMoveFrom(admin.id, s); }, u"FromNodeId"_s, dc::SegNodeId,
         u"MoveIndentDtl"_s, u"Move"_s, u"没有找到调拨订单：%1"_s},
        {"零售出库单 of a retail order",
         [&] {
             return SaveBill(erp.GetO2OIndent(admin.id, QString()), u"AdsO2OIndentDtl"_s,
                             {{u"BillType"_s, u"零售订单"_s},
                              {u"NodeId"_s, dc::RootNodeId},
                              {u"MemberId"_s, member},
                              {u"Handler"_s, dc::Admin},
                              {u"DeliverMode"_s, u"到店取货"_s}},
                             orderLine, [&](const QVariant& d) { return erp.SetO2OIndent(admin.id, d); });
         },
         [&](const QString& order) {
             // Paid in full, 3 at 9 being 27 in cash with no debt, so the payment cannot be what
             // stops the approval.
             return SaveBill(erp.GetRetail(admin.id, QString()), u"AdsRetailDtl"_s,
                             {{u"BillType"_s, u"零售出库单"_s},
                              {u"NodeId"_s, dc::RootNodeId},
                              {u"MemberId"_s, member},
                              {u"Handler"_s, dc::Admin},
                              {u"Debt"_s, u"0"_s},
                              {u"IndentSerialNo"_s, order}},
                             {{{u"ProductId"_s, part},
                               {u"DepotId"_s, MainDepotId},
                               {u"Quantity"_s, u"3"_s},
                               {u"Price"_s, u"9"_s}}},
                             [&](const QVariant& d) { return erp.SetRetail(admin.id, d); },
                             {{u"AdsRetailPay"_s, {{{u"PayType"_s, u"现金"_s}, {u"PayTotal"_s, u"27"_s}}}}});
         },
         [&](const QString& s) { return erp.GetO2OIndent(admin.id, s); },
         [&](const QVariant& d) { erp.SetO2OIndent(admin.id, d); },
         [&](const QString& s) { erp.ApproveO2OIndent(admin.id, s); },
         [&](const QString& s) { erp.UnApproveO2OIndent(admin.id, s); },
         [&](const QString& s) { erp.ApproveRetail(admin.id, s); }, u"MemberId"_s, member2, u"O2OIndentDtl"_s,
         u"Retail"_s, u"没有找到该往来单位的零售订单：%1"_s},
    };
    // What is left of the part in the main depot, over all its receipts. A bill that delivered in
    // spite of the refusal would lower it by 3.
    auto inMain = [&] {
        return server->db()
            .scalar(u"SELECT SUM(InRemainQuantity) FROM StockIn WHERE ProductId = ? AND DepotId = ?"_s,
                    {part, MainDepotId})
            .toLongLong();
    };
    for (const Family& f : families) {
        SCOPED_TRACE(f.what);
        const QString order = f.order();
        f.approveOrder(order);
        // Saved while the order still names the first partner, member or shop. Saved after the
        // change, the bill would be refused at once and the approval would never be tested.
        const QString bill = f.bill(order);
        // Taken back, given to another and approved again.
        f.unapproveOrder(order);
        // Read after the approval was taken back, since an approved order cannot be edited. Taking
        // it back works because nothing has been delivered yet.
        auto stored = test::openPacket(f.get(order));
        stored->Edit();
        test::BillClient::Set(*stored, f.field, f.otherValue);
        stored->Post();
        f.set(PackVariant(stored->Delta()));
        // Without this second approval the bill could be refused merely because the order is not
        // open, and the changed name would prove nothing.
        f.approveOrder(order);
        // Taken anew for each family, just before the approval that must not move it.
        const qint64 before = inMain();
        // The refusal is the one for an order that cannot be found under the bill's own partner,
        // member or shops, although an approved order with that number exists.
        EXPECT_EQ(test::faultText([&] { f.approveBill(bill); }), f.refusal.arg(order));
        EXPECT_EQ(executed(f.orderLines, order), u"0"_s);
        // The refusal undoes the approval as a whole: the bill keeps its state, just as the
        // order's lines and the stock do.
        EXPECT_EQ(state(f.billTable, bill), u"未审核"_s);
        EXPECT_EQ(inMain(), before);
    }
}
