// The stock-adjust bills and express tracking on the stand-in server, through raw SOAP calls that
// keep none of the client's rules: opening stock and gains received, losses issued and every
// approval reversed exactly; only the head office approves; another shop's bill only for
// administrators and the shops a user was given; two clients approving losses of one code at
// once move it once. Tracking: the waybill reaches the carrier as typed, the key never leaves.

#include "tests/server/DemoServerFixture.h"

#include "server/FreightTracking.h"
#include "tests/server/BillClient.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

#include <atomic>
#include <latch>
#include <thread>

using namespace Qt::StringLiterals;

using namespace kvo;
namespace dc = kvo::server::demo_company;
using test::BillLine;
using test::fullRights;
using test::MainDepotId;
using test::WalkDepotId;

namespace {

// A stock-adjust bill as any caller could send it; its number.
QString SaveStockAdjust(test::BillClient& b, const QString& billType, const QString& nodeId,
                        const QString& depotId, const std::vector<BillLine>& lines) {
    // The bill is appended to a packet fetched from the server, so its columns and the nested line
    // dataset are the server's own.
    auto cds = test::openPacket(b.c.erp.GetStockAdjust(b.id, QString()));
    cds->Append();
    test::BillClient::Set(*cds, u"BillType"_s, billType);
    test::BillClient::Set(*cds, u"NodeId"_s, nodeId);
    test::BillClient::Set(*cds, u"DepotId"_s, depotId);
    test::BillClient::Set(*cds, u"Handler"_s, u"admin"_s);
    test::BillClient::Set(*cds, u"State"_s, u"未审核"_s);
    cds->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    // The lines live in a dataset nested in the bill's record, which stays in insert state until
    // its own Post below. Each line is posted first, so that one delta carries the bill and its
    // lines together.
    TClientDataSet* dtl = test::BillClient::Lines(*cds, u"AdsStockAdjustDtl"_s);
    for (const BillLine& l : lines) {
        dtl->Append();
        test::BillClient::Set(*dtl, u"ProductId"_s, l.productId);
        test::BillClient::Set(*dtl, u"UniqueCode"_s, l.uniqueCode);
        test::BillClient::Set(*dtl, u"AuxCode"_s, l.auxCode);
        dtl->FieldByName(u"Quantity"_s)->setAsInteger(l.quantity);
        test::BillClient::Set(*dtl, u"Price"_s, l.price);
        dtl->Post();
    }
    cds->Post();
    // Taken after the last Post, since the delta holds posted changes. The server answers with the
    // bill's number, which the approve and un-approve calls need.
    return b.c.erp.SetStockAdjust(b.id, PackVariant(cds->Delta()));
}

// Passed to fullRights, so that users get the rights on all three bill types and a later refusal
// must have another cause.
const QStringList AdjustTypes{u"库存初始化单"_s, u"库存盘盈单"_s, u"库存盘亏单"_s};

} // namespace

TEST(StockAdjustBills, ApprovalMovesStockAndUnApprovalReversesItExactly) {
    test::DemoServer server;
    test::BillClient admin(*server, dc::Admin, test::AdminPassword);
    const QString phone = admin.PhoneId();
    const QString part = admin.AccessoryId();

    // One line of each kind: a phone followed by its unique code and an accessory counted by
    // quantity alone. The code is typed in lower case and is expected in stock in upper case.
    const QString opening =
        SaveStockAdjust(admin, u"库存初始化单"_s, dc::RootNodeId, MainDepotId,
                        {{phone, u"kc0000000001"_s, 1, u"800"_s}, {part, QString(), 3, u"5"_s}});
    EXPECT_TRUE(opening.startsWith(u"KCCS"_s)) << opening.toStdString();
    admin.c.erp.ApproveStockAdjust(admin.id, opening);
    EXPECT_EQ(admin.CodesInStock(MainDepotId, u"KC%"_s), QStringList{u"KC0000000001"_s});
    auto in = admin.InStock(u"(UniqueCode = 'KC0000000001')"_s);
    // The price on the opening line becomes the first purchase price of the code.
    EXPECT_EQ(in->FieldByName(u"FirstInPrice"_s)->AsBCD().toCurrency(), Currency::fromInt(800));

    const QString loss = SaveStockAdjust(admin, u"库存盘亏单"_s, dc::RootNodeId, MainDepotId,
                                         {{phone, u"KC0000000001"_s, 1, u"0"_s}});
    admin.c.erp.ApproveStockAdjust(admin.id, loss);
    EXPECT_TRUE(admin.CodesInStock(MainDepotId, u"KC%"_s).isEmpty());
    // The opening stock is not taken back while its goods are gone.
    EXPECT_NE(test::faultText([&] { admin.c.erp.UnApproveStockAdjust(admin.id, opening); }), u"<no fault>"_s);
    // Approvals are undone newest first: the loss gives the code back, and only then can the
    // opening stock be taken out.
    admin.c.erp.UnApproveStockAdjust(admin.id, loss);
    EXPECT_EQ(admin.CodesInStock(MainDepotId, u"KC%"_s), QStringList{u"KC0000000001"_s});
    admin.c.erp.UnApproveStockAdjust(admin.id, opening);
    EXPECT_TRUE(admin.CodesInStock(MainDepotId, u"KC%"_s).isEmpty());
    // Searched by the bill's number to cover the accessory too, which has no code for CodesInStock
    // to find.
    EXPECT_EQ(admin.InStock(u"(InSerialNo = '%1')"_s.arg(opening))->RecordCount(), 0);

    // The bills are in the bill list with their lines, a loss too.
    auto listed = test::openPacket(admin.c.erp.GetStockBill(
        admin.id, u"(SerialNo = '%1') or (SerialNo = '%2')"_s.arg(opening, loss), QString()));
    // Each line is flattened to type, depot, code and quantity, then sorted, so the order in which
    // the server lists them does not matter. The accessory has no code, hence the two spaces
    // before its 3. Both bills are un-approved by now and still listed.
    QStringList rows;
    for (listed->First(); !listed->Eof(); listed->Next())
        rows << listed->FieldByName(u"BillType"_s)->AsString() + u' ' +
                    listed->FieldByName(u"DepotName"_s)->AsString() + u' ' +
                    listed->FieldByName(u"UniqueCode"_s)->AsString() + u' ' +
                    listed->FieldByName(u"Quantity"_s)->AsString();
    rows.sort();
    EXPECT_EQ(rows, (QStringList{u"库存初始化单 总仓  3"_s, u"库存初始化单 总仓 KC0000000001 1"_s,
                                 u"库存盘亏单 总仓 KC0000000001 1"_s}));

    // A loss of a code the depot does not hold is refused naming the code; additional codes only
    // on opening stock and gains.
    const QString missing = SaveStockAdjust(admin, u"库存盘亏单"_s, dc::RootNodeId, MainDepotId,
                                            {{phone, u"NOTHERE00001"_s, 1, u"0"_s}});
    // Saving this loss went through; the stock is looked at only on approval. The additional code
    // below is refused by the save itself.
    EXPECT_TRUE(test::faultText([&] {
                    admin.c.erp.ApproveStockAdjust(admin.id, missing);
                }).contains(u"{NOTHERE00001}"_s));
    EXPECT_NE(test::faultText([&] {
                  SaveStockAdjust(admin, u"库存盘亏单"_s, dc::RootNodeId, MainDepotId,
                                  {{phone, u"KC0000000009"_s, 1, u"0"_s, u"AUX1"_s}});
              }),
              u"<no fault>"_s);
}

TEST(StockAdjustBills, OnlyTheHeadOfficeApprovesAndOtherShopsNeedTheFurtherShopRight) {
    test::DemoServer server;
    test::BillClient admin(*server, dc::Admin, test::AdminPassword);
    const QString part = admin.AccessoryId();
    // The shop user gets full rights on these bills, so the refusals below come from the
    // head-office and shop checks and not from a missing module right.
    admin.c.erp.SetPermission(admin.id, dc::ShopAssistant, fullRights(AdjustTypes));
    // A head-office user who is no administrator.
    admin.c.erp.SetEmployee(admin.id, dc::RootNodeId, u"钱芳"_s, u"财务部"_s, QString(), QString(), false,
                            false);
    // The password has to be set before this user can log in further down.
    admin.c.system.ResetPassword(admin.id, u"钱芳"_s, u"qf-pw-555"_s);
    admin.c.erp.SetPermission(admin.id, u"钱芳"_s, fullRights(AdjustTypes));

    // The shop saves its own gain, but approves nothing; another shop's bill is not his.
    test::BillClient li(*server, dc::ShopAssistant, test::ShopPassword);
    // A save for his own shop and depot goes through and gives the bill number that the
    // administrator approves at the end.
    const QString gain =
        SaveStockAdjust(li, u"库存盘盈单"_s, dc::WalkNodeId, WalkDepotId, {{part, QString(), 2, u"5"_s}});
    EXPECT_EQ(test::faultText([&] { li.c.erp.ApproveStockAdjust(li.id, gain); }),
              u"只有总部的用户才能审核、反审核此类单据或添加备注"_s);
    EXPECT_EQ(
        test::faultText([&] {
            SaveStockAdjust(li, u"库存盘盈单"_s, dc::RootNodeId, MainDepotId, {{part, QString(), 1, u"5"_s}});
        }),
        u"不能编辑其它门店的单据"_s);

    // The head office's user without the shop among his further shops may not save its bill.
    test::BillClient qian(*server, u"钱芳"_s, u"qf-pw-555"_s);
    EXPECT_EQ(test::faultText([&] {
                  SaveStockAdjust(qian, u"库存初始化单"_s, dc::WalkNodeId, WalkDepotId,
                                  {{part, QString(), 1, u"5"_s}});
              }),
              u"没有查看其它门店单据的权限"_s);
    // Nor delete one: the delete is checked as the save is.
    const QString walkGain =
        SaveStockAdjust(admin, u"库存盘盈单"_s, dc::WalkNodeId, WalkDepotId, {{part, QString(), 1, u"5"_s}});
    // The administrator fetches the bill and packs the delete, and the given user sends it. This
    // way the server's check on the delete is reached even by a user who might not be allowed to
    // read the bill.
    const auto deleteAs = [&](test::BillClient& who, const QString& serial) {
        auto bill = test::openPacket(admin.c.erp.GetStockAdjust(admin.id, serial));
        bill->Delete();
        who.c.erp.SetStockAdjust(who.id, PackVariant(bill->Delta()));
    };
    EXPECT_EQ(test::faultText([&] { deleteAs(qian, walkGain); }), u"没有查看其它门店单据的权限"_s);
    // The refused delete left the bill in place; the same delete sent by the administrator then
    // removes it.
    EXPECT_EQ(test::openPacket(admin.c.erp.GetStockAdjust(admin.id, walkGain))->RecordCount(), 1);
    deleteAs(admin, walkGain);
    EXPECT_EQ(test::openPacket(admin.c.erp.GetStockAdjust(admin.id, walkGain))->RecordCount(), 0);
    // Granted while the user is logged in: the next save, the same as the one refused above, goes
    // through on the old login id.
    admin.c.erp.SetMoreNodePermission(admin.id, u"钱芳"_s, dc::WalkNodeId);
    const QString opening =
        SaveStockAdjust(qian, u"库存初始化单"_s, dc::WalkNodeId, WalkDepotId, {{part, QString(), 1, u"5"_s}});
    EXPECT_FALSE(opening.isEmpty());
    // The administrator approves the shop's gain.
    admin.c.erp.ApproveStockAdjust(admin.id, gain);
    auto walk = admin.InStock(u"(InSerialNo = '%1')"_s.arg(gain));
    // ASSERT, because the next line reads a field and needs a record to read from.
    ASSERT_EQ(walk->RecordCount(), 1);
    // Nothing has been issued since, so the whole quantity of 2 remains.
    EXPECT_EQ(walk->FieldByName(u"InRemainQuantity"_s)->AsInteger(), 2);
}

TEST(StockAdjustBills, TwoClientsApprovingLossesOfOneCodeAtOnceMoveItOnce) {
    test::DemoServer server;
    test::BillClient admin(*server, dc::Admin, test::AdminPassword);
    const QString phone = admin.PhoneId();
    // Puts the one phone in stock that both losses will claim.
    admin.c.erp.ApproveStockAdjust(admin.id,
                                   SaveStockAdjust(admin, u"库存盘盈单"_s, dc::RootNodeId, MainDepotId,
                                                   {{phone, u"SAME00000001"_s, 1, u"900"_s}}));
    constexpr int Clients = 2;
    // Both losses are saved before the threads start. Saving does not reserve the code, so two
    // bills can name the same phone and the conflict is left to the approvals.
    QString losses[Clients];
    for (QString& l : losses)
        l = SaveStockAdjust(admin, u"库存盘亏单"_s, dc::RootNodeId, MainDepotId,
                            {{phone, u"SAME00000001"_s, 1, u"0"_s}});
    // Both threads may count up at once, hence the atomic. Each thread writes only its own slot of
    // refusals, which is read after the joins and needs no lock.
    std::atomic<int> approved = 0;
    QString refusals[Clients];
    {
        // Holds each client until both have logged in, so that the approvals start as close
        // together as possible and the login time does not put them in sequence.
        std::latch start(Clients);
        std::vector<std::thread> clients;
        for (int t = 0; t < Clients; ++t)
            clients.emplace_back([&, t] {
                // Each thread has a client and login of its own, as two separate callers would.
                test::BillClient c(*server, dc::Admin, test::AdminPassword);
                start.arrive_and_wait();
                // Keeping the fault as text lets the main thread judge it later; an exception
                // leaving the thread's function would end the whole program.
                refusals[t] = test::faultText([&] { c.c.erp.ApproveStockAdjust(c.id, losses[t]); });
                if (refusals[t] == u"<no fault>"_s) ++approved;
            });
        // Needed before the vector goes out of scope, as destroying a thread that is still
        // joinable terminates the program.
        for (std::thread& t : clients)
            t.join();
    }
    EXPECT_EQ(approved.load(), 1);
    for (const QString& r : refusals)
        if (r != u"<no fault>"_s) {
            // The loser has to be told which code is gone, so a refusal for some other reason,
            // such as a busy database, fails the test.
            EXPECT_TRUE(r.contains(u"{SAME00000001}"_s)) << r.toStdString();
        }
    // One issue record shows that the code left stock once, whichever client won.
    EXPECT_EQ(admin.OutStock(u"UniqueCode = 'SAME00000001'"_s)->RecordCount(), 1);
    EXPECT_TRUE(admin.CodesInStock(MainDepotId, u"SAME%"_s).isEmpty());
    // Un-approving the winner puts the code back once.
    const QString winner = refusals[0] == u"<no fault>"_s ? losses[0] : losses[1];
    admin.c.erp.UnApproveStockAdjust(admin.id, winner);
    EXPECT_EQ(admin.CodesInStock(MainDepotId, u"SAME%"_s), QStringList{u"SAME00000001"_s});
}

TEST(FreightTracking, TheWaybillReachesTheCarrierAsTypedAndTheKeyStaysWithTheServer) {
    // The query as the tracking service reads it.
    const QUrl q = server::FreightQuery(u"http://api.kuaidi.invalid/query"_s, u"acc"_s, u"0123abcd"_s,
                                        u"shunfeng"_s, u"A&B 1"_s);
    const QUrlQuery items(q);
    // The ampersand and the space are the point of this number: unescaped, the ampersand would end
    // the item and the carrier would read just "A".
    EXPECT_EQ(items.queryItemValue(u"nu"_s, QUrl::FullyDecoded), u"A&B 1"_s);
    EXPECT_EQ(items.queryItemValue(u"type"_s), u"Text"_s);
    // Checks the encoded form as sent, with & as %26 and the space as %20.
    EXPECT_TRUE(q.toString(QUrl::FullyEncoded).endsWith(u"&nu=A%26B%201&type=Text"_s))
        << q.toString(QUrl::FullyEncoded).toStdString();
    // The query was built with a different key from the one the carrier is given here, so it
    // answers with the refusal text.
    EXPECT_EQ(server::SimulatedCarrierAnswer(q, u"acc"_s, u"other"_s), u"授权失败，请检查账号和密钥"_s);

    test::DemoServer server;
    test::BillClient admin(*server, dc::Admin, test::AdminPassword);
    // The caller gives the carrier's display name, and the answer shows that the server turned it
    // into the code shunfeng.
    const QString answer = admin.c.system.GetFreightInfo(admin.id, u"顺丰速运"_s, u"A&B 1"_s);
    EXPECT_TRUE(answer.startsWith(u"运单号：A&B 1（shunfeng）"_s)) << answer.toStdString();
    const QString key =
        server->db().scalar(u"SELECT Value FROM ServerSetting WHERE Key = 'FreightKey'"_s).toString();
    // Makes sure a real key was read, so that the search for it in the answer means something.
    EXPECT_EQ(key.size(), 32);
    EXPECT_FALSE(answer.contains(key));
    // A waybill of one space counts as blank.
    EXPECT_EQ(test::faultText([&] { admin.c.system.GetFreightInfo(admin.id, u"顺丰速运"_s, u" "_s); }),
              u"快递公司和快递单号不能空白"_s);
    EXPECT_NE(
        test::faultText([&] { admin.c.system.GetFreightInfo(u"no-such-login"_s, u"顺丰速运"_s, u"1"_s); }),
        u"<no fault>"_s);
}
