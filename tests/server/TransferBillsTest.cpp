// Transfers and unique-code adjustments on the stand-in server, through raw SOAP calls that keep
// none of the client's rules: stock moves between depots and between shops and comes back
// exactly; a code in transit is in neither shop's stock; each step and its withdrawal only by the
// shop that takes it and only in its state; clients confirming or selling at once never put a
// code in two places; a renamed code keeps its cost and its old name's trail.

#include "tests/server/DemoServerFixture.h"

#include "tests/server/BillClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <map>
#include <thread>

using namespace Qt::StringLiterals;

using namespace kvo;
namespace dc = kvo::server::demo_company;
using test::BillLine;
using test::fullRights;
using test::MainDepotId;
using test::WalkDepotId;

namespace {

// What faultText gives for a call that went through; the concurrent tests compare with it to tell
// the winner from the refused.
const QString NoFault = u"<no fault>"_s;
const QString OutOfWarrantyDepotId = u"{A1000000-0000-4000-8000-000000000003}"_s; // 总部 非保坏品仓
// The bill types whose rights SetUp gives to both shop assistants.
const QStringList TransferTypes{u"内部转仓单"_s, u"外部调拨单"_s, u"唯一码调整单"_s};

using test::Fields;
using test::SaveBill;

// Turns the test's short lines into detail fields for transfers. A price in a BillLine is not
// passed on: a transfer takes its cost from the stock it moves.
std::vector<Fields> StockLines(const std::vector<BillLine>& lines) {
    std::vector<Fields> out;
    for (const BillLine& l : lines)
        out.push_back({{u"ProductId"_s, l.productId},
                       {u"UniqueCode"_s, l.uniqueCode},
                       {u"Quantity"_s, QString::number(l.quantity)}});
    return out;
}

// Saves a transfer between two depots, not yet approved, and returns its number. The bill belongs
// to the head office whatever depots are named, which is how a test can offer another shop's depot
// and see it refused.
QString SaveShift(test::BillClient& b, const QString& from, const QString& to,
                  const std::vector<BillLine>& lines) {
    return SaveBill(b.c.erp.GetShift(b.id, QString()), u"AdsShiftDtl"_s,
                    {{u"BillType"_s, u"内部转仓单"_s},
                     {u"NodeId"_s, dc::RootNodeId},
                     {u"FromDepotId"_s, from},
                     {u"ToDepotId"_s, to},
                     {u"Handler"_s, u"admin"_s},
                     {u"State"_s, u"未审核"_s}},
                    StockLines(lines), [&](const QVariant& d) { return b.c.erp.SetShift(b.id, d); });
}

// Saves a transfer between two shops in state 未审核 and returns its number. No receiving depot is
// set, since that is named on confirmation; a test that wants to send one anyway passes it in the
// extra fields.
QString SaveMove(test::BillClient& b, const QString& fromNode, const QString& fromDepot,
                 const QString& toNode, const std::vector<BillLine>& lines, const Fields& more = {}) {
    Fields head{{u"BillType"_s, u"外部调拨单"_s}, {u"FromNodeId"_s, fromNode}, {u"FromDepotId"_s, fromDepot},
                {u"ToNodeId"_s, toNode},          {u"Handler"_s, u"admin"_s},  {u"State"_s, u"未审核"_s}};
    // Extra fields go in last, so they add to the head or replace a value already there.
    for (const auto& [k, v] : more)
        head[k] = v;
    return SaveBill(b.c.erp.GetMove(b.id, QString()), u"AdsMoveDtl"_s, head, StockLines(lines),
                    [&](const QVariant& d) { return b.c.erp.SetMove(b.id, d); });
}

// Saves a code adjustment of the head office, one line for each pair of old and new code, all for
// the same product, and returns its number without approving it.
QString SaveAlter(test::BillClient& b, const QString& depot,
                  const std::vector<std::pair<QString, QString>>& codes, const QString& productId) {
    std::vector<Fields> lines;
    for (const auto& [oldCode, newCode] : codes)
        lines.push_back(
            {{u"ProductId"_s, productId}, {u"OldUniqueCode"_s, oldCode}, {u"NewUniqueCode"_s, newCode}});
    return SaveBill(b.c.erp.GetAlterUniqueCode(b.id, QString()), u"AdsAlterUniqueCodeDtl"_s,
                    {{u"BillType"_s, u"唯一码调整单"_s},
                     {u"NodeId"_s, dc::RootNodeId},
                     {u"DepotId"_s, depot},
                     {u"Handler"_s, u"admin"_s},
                     {u"State"_s, u"未审核"_s}},
                    lines, [&](const QVariant& d) { return b.c.erp.SetAlterUniqueCode(b.id, d); });
}

} // namespace

// The demo company with a few phones and accessories in the head office's main depot, and the
// shops' assistants holding every right of the transfers.
class Transfers : public ::testing::Test {
protected:
    // Each phone is bought at its own price (1000, 1100, 1200), so a test can tell from the cost
    // alone that a code took its own cost along. The ten accessories have no code and are followed
    // by quantity.
    void SetUp() override {
        phone = admin.PhoneId();
        part = admin.AccessoryId();
        vendor = admin.AddPartner(u"上游供货商"_s, u"调拨供货商"_s);
        custom = admin.AddPartner(u"下游批发商"_s, u"调拨批发商"_s);
        admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, vendor,
                    {{phone, u"TR0001"_s, 1, u"1000"_s},
                     {phone, u"TR0002"_s, 1, u"1100"_s},
                     {phone, u"TR0003"_s, 1, u"1200"_s},
                     {part, QString(), 10, u"7"_s}});
        // With full rights for both assistants, a refusal in the tests comes from the bill's shop
        // or state and not from a missing right.
        admin.c.erp.SetPermission(admin.id, dc::ShopAssistant, fullRights(TransferTypes));
        admin.c.erp.SetPermission(admin.id, dc::SegAssistant, fullRights(TransferTypes));
    }
    QString Text(TClientDataSet& cds, const QString& field) { return cds.FieldByName(field)->AsString(); }
    // Reads the state through the given client, so the call also needs that client to be allowed
    // to read the bill.
    QString State(test::BillClient& b, const QString& serial) {
        auto bill = test::openPacket(b.c.erp.GetMove(b.id, serial));
        return Text(*bill, u"State"_s);
    }
    // Codes in transit that match the pattern, read as the head office and sorted so that they
    // compare with a fixed list. A pattern without a wildcard, as the sale test passes, matches
    // just that code.
    QStringList OnWay(const QString& like = u"TR%"_s) {
        auto cds = test::openPacket(
            admin.c.erp.GetOnWayStock(admin.id, u"(UniqueCode Like '%1')"_s.arg(like), QString()));
        QStringList out = test::columnValues(*cds, u"UniqueCode"_s);
        out.sort();
        return out;
    }
    // Adds up what remains over all stock rows of the product in the depot, because goods without
    // a code can lie in several rows, one for each receipt. No rows give 0.
    qint64 Remain(const QString& depot, const QString& productId) {
        auto cds = admin.InStock(u"(DepotId = '%1') and (ProductId = '%2')"_s.arg(depot, productId));
        qint64 n = 0;
        for (cds->First(); !cds->Eof(); cds->Next())
            n += cds->FieldByName(u"InRemainQuantity"_s)->AsInteger();
        return n;
    }

    // The server is declared before the clients because they are built from it, and members are
    // built in the order of declaration and destroyed in reverse.
    test::DemoServer server;
    test::BillClient admin{*server, dc::Admin, test::AdminPassword};
    test::BillClient walk{*server, dc::ShopAssistant, test::ShopPassword};
    QString phone, part, vendor, custom;
};

// Follows one depot transfer through saving, approval and withdrawal. The stock must end as it
// began, so quantities and codes are checked in both depots after each step.
TEST_F(Transfers, ADepotTransferMovesTheStockWithItsCostAndItsWithdrawalPutsItBack) {
    EXPECT_EQ(test::faultText([&] {
                  SaveShift(admin, MainDepotId, MainDepotId, {{phone, u"TR0001"_s}});
              }),
              u"转出仓库和转入仓库不能相同"_s);
    // The bill is the head office's, so the walk-in shop's depot cannot receive on it; goods go to
    // another shop by the other kind of transfer.
    EXPECT_EQ(test::faultText([&] {
                  SaveShift(admin, MainDepotId, WalkDepotId, {{phone, u"TR0001"_s}});
              }),
              u"仓库必须是单据所属门店的仓库"_s);
    // The code is sent in lower case on purpose: the server must still find TR0001 in stock when
    // the bill is approved.
    const QString shift =
        SaveShift(admin, MainDepotId, OutOfWarrantyDepotId, {{phone, u"tr0001"_s}, {part, QString(), 4}});
    EXPECT_TRUE(shift.startsWith(u"NBZC"_s)) << shift.toStdString();
    // Another shop's user neither approves it nor withdraws it.
    EXPECT_EQ(test::faultText([&] { walk.c.erp.ApproveShift(walk.id, shift); }), u"不能编辑其它门店的单据"_s);

    admin.c.erp.ApproveShift(admin.id, shift);
    // Approval moves the goods at once, with no transit step: 4 of the 10 accessories are in the
    // new depot and 6 stay behind.
    EXPECT_EQ(admin.CodesInStock(OutOfWarrantyDepotId, u"TR%"_s), QStringList{u"TR0001"_s});
    EXPECT_EQ(admin.CodesInStock(MainDepotId, u"TR%"_s), (QStringList{u"TR0002"_s, u"TR0003"_s}));
    EXPECT_EQ(Remain(OutOfWarrantyDepotId, part), 4);
    EXPECT_EQ(Remain(MainDepotId, part), 6);
    // The filter on the remaining quantity picks the row that holds the code now, leaving out any
    // row the code has already left.
    auto moved = admin.InStock(u"(UniqueCode = 'TR0001') and (InRemainQuantity > 0)"_s);
    EXPECT_EQ(moved->FieldByName(u"FirstInPrice"_s)->AsBCD().toCurrency(), Currency::fromInt(1000));
    // Tried while the bill is approved, so its state would allow the withdrawal and the shop is
    // what stops it.
    EXPECT_EQ(test::faultText([&] { walk.c.erp.UnApproveShift(walk.id, shift); }),
              u"不能编辑其它门店的单据"_s);

    admin.c.erp.UnApproveShift(admin.id, shift);
    EXPECT_TRUE(admin.CodesInStock(OutOfWarrantyDepotId, u"TR%"_s).isEmpty());
    EXPECT_EQ(admin.CodesInStock(MainDepotId, u"TR%"_s),
              (QStringList{u"TR0001"_s, u"TR0002"_s, u"TR0003"_s}));
    EXPECT_EQ(Remain(MainDepotId, part), 10);
    EXPECT_EQ(Remain(OutOfWarrantyDepotId, part), 0);
    // A withdrawal takes the issue rows away; it does not leave them standing beside an opposite
    // entry.
    EXPECT_EQ(admin.OutStock(u"(OutSerialNo = '%1')"_s.arg(shift))->RecordCount(), 0);
}

// Walks a transfer from 未审核 (saved) to 未确认 (sent) to 已完成 (received) and back the same way. At each
// stop the steps that belong to another state are tried and must be refused.
TEST_F(Transfers, ACodeInTransitIsInNeitherShopAndEachWithdrawalUndoesExactlyItsOwnStep) {
    EXPECT_EQ(test::faultText([&] {
                  SaveMove(admin, dc::RootNodeId, MainDepotId, dc::RootNodeId, {{phone, u"TR0001"_s}});
              }),
              u"调入门店和调出门店不能相同"_s);
    // The receiving depot is the receiving shop's to name: a sender's choice is not kept.
    // Sent two days ago, it arrives yesterday.
    const QString move = SaveMove(admin, dc::RootNodeId, MainDepotId, dc::WalkNodeId,
                                  {{phone, u"TR0001"_s}, {phone, u"TR0002"_s}, {part, QString(), 3}},
                                  {{u"ToDepotId"_s, WalkDepotId},
                                   {u"BillDate"_s, QDate::currentDate().addDays(-2).toString(Qt::ISODate)}});
    EXPECT_TRUE(move.startsWith(u"WBDB"_s)) << move.toStdString();
    EXPECT_EQ(Text(*test::openPacket(admin.c.erp.GetMove(admin.id, move)), u"ToDepotId"_s), QString());
    // Nothing has been sent yet, so there is no sending to withdraw and nothing to confirm: both
    // calls need the state 未确认, and the bill is still 未审核.
    EXPECT_EQ(test::faultText([&] { admin.c.erp.UnApproveMoveFrom(admin.id, move); }),
              u"只有未确认的单据才能反审核调出"_s);
    EXPECT_EQ(test::faultText([&] {
                  walk.c.erp.ApproveMoveTo(walk.id, move, WalkDepotId, QDateTime::currentDateTime());
              }),
              u"只有未确认的单据才能确认调入"_s);

    admin.c.erp.ApproveMoveFrom(admin.id, move);
    EXPECT_EQ(State(admin, move), u"未确认"_s);
    // Sending empties the two codes and 3 of the 10 accessories out of the main depot, leaving
    // TR0003 and 7, while the receiving depot still has nothing.
    EXPECT_EQ(admin.CodesInStock(MainDepotId, u"TR%"_s), QStringList{u"TR0003"_s});
    EXPECT_TRUE(admin.CodesInStock(WalkDepotId, u"TR%"_s).isEmpty());
    EXPECT_EQ(OnWay(), (QStringList{u"TR0001"_s, u"TR0002"_s}));
    EXPECT_EQ(Remain(MainDepotId, part), 7);
    // The walk shop's stock view shows the goods coming to it.
    auto coming = test::openPacket(
        walk.c.erp.GetOnWayStock(walk.id, u"(NodeId = '%1')"_s.arg(dc::WalkNodeId), QString()));
    // Rows are counted, not units: one for each of the two phones and one for the three
    // accessories.
    EXPECT_EQ(coming->RecordCount(), 3);

    // A confirmation names a depot of the receiving shop.
    EXPECT_EQ(test::faultText([&] {
                  walk.c.erp.ApproveMoveTo(walk.id, move, MainDepotId, QDateTime::currentDateTime());
              }),
              u"调入仓库必须是调入门店的仓库"_s);
    // Yesterday lies between the sending day and today, so it differs from both, and the stock
    // date checked below can only come from the confirmation.
    const QDate arrived = QDate::currentDate().addDays(-1);
    walk.c.erp.ApproveMoveTo(walk.id, move, WalkDepotId, QDateTime(arrived, QTime(15, 30)));
    EXPECT_EQ(State(admin, move), u"已完成"_s);
    EXPECT_TRUE(OnWay().isEmpty());
    EXPECT_EQ(admin.CodesInStock(WalkDepotId, u"TR%"_s), (QStringList{u"TR0001"_s, u"TR0002"_s}));
    EXPECT_EQ(Remain(WalkDepotId, part), 3);
    auto in = admin.InStock(u"(UniqueCode = 'TR0002') and (InRemainQuantity > 0)"_s);
    // The goods enter the shop's stock on the day given in the confirmation, not on the bill's
    // date two days ago. Only the date is compared, as the time of day does not matter here.
    EXPECT_EQ(in->FieldByName(u"InBillDate"_s)->AsDateTime().date(), arrived);
    EXPECT_EQ(in->FieldByName(u"FirstInPrice"_s)->AsBCD().toCurrency(), Currency::fromInt(1100));
    // Once received, the sending cannot be withdrawn directly; the confirmation has to be
    // withdrawn first, or the goods would be back in the main depot while also standing in the
    // shop's.
    EXPECT_EQ(test::faultText([&] { admin.c.erp.UnApproveMoveFrom(admin.id, move); }),
              u"只有未确认的单据才能反审核调出"_s);

    // Undoes the receipt alone: the goods leave the shop's depot and are in transit again, not
    // back with the sender.
    walk.c.erp.UnApproveMoveTo(walk.id, move);
    EXPECT_EQ(State(admin, move), u"未确认"_s);
    EXPECT_TRUE(admin.CodesInStock(WalkDepotId, u"TR%"_s).isEmpty());
    EXPECT_EQ(Remain(WalkDepotId, part), 0);
    EXPECT_EQ(OnWay(), (QStringList{u"TR0001"_s, u"TR0002"_s}));

    // The second withdrawal returns the goods from transit to the depot they left, so the main
    // depot again holds three codes and 10 accessories.
    admin.c.erp.UnApproveMoveFrom(admin.id, move);
    EXPECT_EQ(State(admin, move), u"未审核"_s);
    EXPECT_TRUE(OnWay().isEmpty());
    EXPECT_EQ(admin.CodesInStock(MainDepotId, u"TR%"_s),
              (QStringList{u"TR0001"_s, u"TR0002"_s, u"TR0003"_s}));
    EXPECT_EQ(Remain(MainDepotId, part), 10);
    EXPECT_EQ(admin.OutStock(u"(OutSerialNo = '%1')"_s.arg(move))->RecordCount(), 0);
    // The bill is back at 未审核, so a second withdrawal of the receipt finds no receipt to undo.
    EXPECT_EQ(test::faultText([&] { walk.c.erp.UnApproveMoveTo(walk.id, move); }),
              u"只有已完成的单据才能反审核调入"_s);
}

// Three shops meet here: the head office sends, the walk-in shop receives and a third has no part
// in the bill. SetUp gave both assistants full rights, so up to the last check the refusals rest
// on the shop.
TEST_F(Transfers, EachStepIsAskedOfTheShopThatTakesItWhateverACallerSends) {
    test::OpenSegShop(*server);
    test::BillClient seg(*server, dc::SegAssistant, test::SegPassword);
    // The receiving shop cannot send another shop's goods, nor save a bill in its name.
    EXPECT_EQ(test::faultText([&] {
                  SaveMove(walk, dc::RootNodeId, MainDepotId, dc::WalkNodeId, {{phone, u"TR0001"_s}});
              }),
              u"不能编辑其它门店的单据"_s);
    const QString move = SaveMove(admin, dc::RootNodeId, MainDepotId, dc::WalkNodeId, {{phone, u"TR0001"_s}});
    // The calls are kept as functions and run only in the loops, so each list must be run while
    // the bill is in the state its name tells.
    struct Case {
        const char* what;
        std::function<void()> call;
        QString refusal;
    };
    const QDateTime today = QDateTime::currentDateTime();
    // Run while the bill is 未审核, the state in which the sending shop could approve it.
    const std::vector<Case> beforeSending{
        {"receiving shop sends", [&] { walk.c.erp.ApproveMoveFrom(walk.id, move); },
         u"只有调出门店的用户才能审核或反审核调出"_s},
        {"third shop sends", [&] { seg.c.erp.ApproveMoveFrom(seg.id, move); },
         u"只有调出门店的用户才能审核或反审核调出"_s},
        {"third shop reads", [&] { seg.c.erp.GetMove(seg.id, move); }, u"没有查看其它门店单据的权限"_s},
    };
    for (const Case& c : beforeSending)
        EXPECT_EQ(test::faultText(c.call), c.refusal) << c.what;
    EXPECT_EQ(State(walk, move), u"未审核"_s); // the receiving shop reads it

    admin.c.erp.ApproveMoveFrom(admin.id, move);
    // Run once the bill is 未确认, when both confirming and withdrawing the sending are open to the
    // right shop. The state would let these calls pass, so the refusal must come from the check of
    // the shop.
    const std::vector<Case> onTheWay{
        {"sending shop confirms", [&] { admin.c.erp.ApproveMoveTo(admin.id, move, WalkDepotId, today); },
         u"只有调入门店的用户才能确认调入"_s},
        {"third shop confirms", [&] { seg.c.erp.ApproveMoveTo(seg.id, move, WalkDepotId, today); },
         u"只有调入门店的用户才能确认调入"_s},
        {"receiving shop withdraws the sending", [&] { walk.c.erp.UnApproveMoveFrom(walk.id, move); },
         u"只有调出门店的用户才能审核或反审核调出"_s},
        {"third shop annotates", [&] { seg.c.erp.UpdateMoveNote(seg.id, move, u"x"_s); },
         u"不能编辑其它门店的单据"_s},
    };
    for (const Case& c : onTheWay)
        EXPECT_EQ(test::faultText(c.call), c.refusal) << c.what;
    // Both shops annotate for themselves.
    walk.c.erp.UpdateMoveNote(walk.id, move, u"到货请验"_s);
    admin.c.erp.UpdateMoveNote(admin.id, move, u"已发快递"_s);
    // The bill has one note for both shops: the later text replaces the earlier, and the receiving
    // shop reads what the sender wrote.
    EXPECT_EQ(Text(*test::openPacket(walk.c.erp.GetMove(walk.id, move)), u"Note"_s), u"已发快递"_s);

    walk.c.erp.ApproveMoveTo(walk.id, move, WalkDepotId, today);
    // The third shop is neither the receiver nor the head office, the two that may withdraw a
    // confirmation.
    EXPECT_EQ(test::faultText([&] { seg.c.erp.UnApproveMoveTo(seg.id, move); }),
              u"只有调入门店或总部的用户才能反审核调入"_s);
    // The head office withdraws a confirmation for the receiving shop.
    admin.c.erp.UnApproveMoveTo(admin.id, move);
    EXPECT_EQ(State(admin, move), u"未确认"_s);

    // A user of the receiving shop without the right to confirm is refused by the server too.
    admin.c.erp.SetPermission(admin.id, dc::ShopAssistant, fullRights({u"外部调拨单"_s}, false));
    // Only that some fault comes is checked, not its words; the two lines below show that the bill
    // and the goods stayed as they were.
    EXPECT_NE(test::faultText([&] { walk.c.erp.ApproveMoveTo(walk.id, move, WalkDepotId, today); }), NoFault);
    EXPECT_EQ(State(admin, move), u"未确认"_s);
    EXPECT_EQ(OnWay(), QStringList{u"TR0001"_s});
}

// Several clients of the receiving shop confirm the same sent transfer together. If the state were
// checked and changed in separate steps, two could pass the check and the goods would be received
// twice.
TEST_F(Transfers, TwoClientsConfirmingOneTransferAtOnceReceiveItOnce) {
    const QString move = SaveMove(admin, dc::RootNodeId, MainDepotId, dc::WalkNodeId,
                                  {{phone, u"TR0001"_s}, {part, QString(), 5}});
    admin.c.erp.ApproveMoveFrom(admin.id, move);
    // The latch and the array of refusals both take their size from this number.
    constexpr int Clients = 4;
    std::atomic<int> confirmed = 0;
    // Each thread writes its own slot, so the array needs no lock; the counter is shared and
    // therefore atomic.
    QString refusals[Clients];
    {
        // Holds every client until all have built their connection and signed in, so that the
        // confirmations start together and not one after another.
        std::latch start(Clients);
        std::vector<std::thread> clients;
        for (int t = 0; t < Clients; ++t)
            clients.emplace_back([&, t] {
                test::BillClient c(*server, dc::ShopAssistant, test::ShopPassword);
                start.arrive_and_wait();
                refusals[t] = test::faultText(
                    [&] { c.c.erp.ApproveMoveTo(c.id, move, WalkDepotId, QDateTime::currentDateTime()); });
                if (refusals[t] == NoFault) ++confirmed;
            });
        // The threads use the latch and the results by reference, so they are joined before the
        // latch goes out of scope and before anything is read.
        for (std::thread& t : clients)
            t.join();
    }
    EXPECT_EQ(confirmed.load(), 1);
    for (const QString& r : refusals)
        if (r != NoFault) {
            // The losers are refused for the state, since the winner has already moved the bill on
            // to 已完成; any other fault, such as a busy database, fails the test.
            EXPECT_EQ(r, u"只有未确认的单据才能确认调入"_s);
        }
    EXPECT_EQ(admin.CodesInStock(WalkDepotId, u"TR%"_s), QStringList{u"TR0001"_s});
    EXPECT_EQ(admin.InStock(u"(UniqueCode = 'TR0001') and (InRemainQuantity > 0)"_s)->RecordCount(), 1);
    EXPECT_TRUE(OnWay().isEmpty());
    // A second receipt would show as 10 accessories here, even if the phone's code were protected
    // by its uniqueness.
    EXPECT_EQ(Remain(WalkDepotId, part), 5);
}

// A transfer and a wholesale of the same code are approved at the same moment by two sign-ins of
// the head office. Either may win, so the checks follow from which one did.
TEST_F(Transfers, ASaleOfACodeWhileItsTransferIsApprovedLeavesItInOnePlace) {
    // Each round uses up its own code, TR0001 to TR0003, because the winner takes it out of the
    // depot for good.
    for (int round = 0; round < 3; ++round) {
        const QString code = u"TR000%1"_s.arg(round + 1);
        const QString move = SaveMove(admin, dc::RootNodeId, MainDepotId, dc::WalkNodeId, {{phone, code}});
        // Saved but not approved: the stock is taken on approval, which is left to the seller's
        // thread below.
        const QString sale = admin.InOut(u"批发出库单"_s, dc::RootNodeId, MainDepotId, custom,
                                         {{phone, code, 1, u"1500"_s}}, false);
        QString sent, sold;
        {
            // Both threads sign in first and then wait for each other, so the two approvals
            // overlap as far as possible.
            std::latch start(2);
            std::thread sender([&] {
                test::BillClient c(*server, dc::Admin, test::AdminPassword);
                start.arrive_and_wait();
                sent = test::faultText([&] { c.c.erp.ApproveMoveFrom(c.id, move); });
            });
            std::thread seller([&] {
                test::BillClient c(*server, dc::Admin, test::AdminPassword);
                start.arrive_and_wait();
                sold = test::faultText([&] { c.c.erp.ApproveInout(c.id, sale); });
            });
            sender.join();
            seller.join();
        }
        // Exactly one of them took the code; it is in transit or with the customer, never both,
        // and in no depot.
        EXPECT_NE(sent == NoFault, sold == NoFault) << sent.toStdString() << " / " << sold.toStdString();
        // The refused side must name the code it could not take, in braces, so that the user knows
        // which line failed.
        EXPECT_TRUE((sent == NoFault ? sold : sent).contains(u"{%1}"_s.arg(code)));
        EXPECT_EQ(OnWay(code), sent == NoFault ? QStringList{code} : QStringList());
        // One issue row whoever won: a second would mean that the code had left the depot twice.
        EXPECT_EQ(admin.OutStock(u"(UniqueCode = '%1')"_s.arg(code))->RecordCount(), 1);
        EXPECT_EQ(admin.InStock(u"(UniqueCode = '%1') and (InRemainQuantity > 0)"_s.arg(code))->RecordCount(),
                  0);
    }
}

// Covers the refusals when saving, the refusal when approving, and then one adjustment approved
// and withdrawn.
TEST_F(Transfers, AUniqueCodeAdjustmentRenamesTheCodeInStockAndKeepsTheOldOnesTrail) {
    const auto refusal = [&](const std::vector<std::pair<QString, QString>>& codes) {
        return test::faultText([&] { SaveAlter(admin, MainDepotId, codes, phone); });
    };
    // The two codes differ only in case, which makes them the same code; the message gives it in
    // capitals.
    EXPECT_EQ(refusal({{u"TR0001"_s, u"tr0001"_s}}), u"新唯一码不能和原唯一码相同: {TR0001}"_s);
    EXPECT_EQ(refusal({{u"TR0001"_s, u"TR0009"_s}, {u"TR0002"_s, u"TR0009"_s}}),
              u"唯一码不能重复: {TR0009}"_s);
    // TR0002 would be freed by the second line, but a code may not stand as new in one line and
    // old in another, so such a chain is refused whole.
    EXPECT_EQ(refusal({{u"TR0001"_s, u"TR0002"_s}, {u"TR0002"_s, u"TR0008"_s}}),
              u"唯一码不能重复: {TR0002}"_s);
    // Built without SaveAlter's phone, on the accessory that has no unique code. Only the
    // beginning of the message is compared, as the rest is not fixed here.
    EXPECT_EQ(
        test::faultText([&] {
            SaveBill(admin.c.erp.GetAlterUniqueCode(admin.id, QString()), u"AdsAlterUniqueCodeDtl"_s,
                     {{u"BillType"_s, u"唯一码调整单"_s},
                      {u"NodeId"_s, dc::RootNodeId},
                      {u"DepotId"_s, MainDepotId},
                      {u"Handler"_s, u"admin"_s},
                      {u"State"_s, u"未审核"_s}},
                     {{{u"ProductId"_s, part}, {u"OldUniqueCode"_s, u"X1"_s}, {u"NewUniqueCode"_s, u"X2"_s}}},
                     [&](const QVariant& d) { return admin.c.erp.SetAlterUniqueCode(admin.id, d); });
        }).startsWith(u"商品必须是有唯一码的"_s),
        true);

    // A new code that is in stock already is refused when approved, naming it.
    const QString taken = SaveAlter(admin, MainDepotId, {{u"TR0001"_s, u"TR0003"_s}}, phone);
    // Saving accepts this bill because the lines themselves are in order; whether the new code is
    // free depends on the stock and is asked on approval.
    EXPECT_TRUE(test::faultText([&] {
                    admin.c.erp.ApproveAlterUniqueCode(admin.id, taken);
                }).contains(u"{TR0003}"_s));

    // The new code has spaces around and inside it and lower-case letters. Saved, it must read
    // TR0001新: spaces gone, letters raised, the Chinese character kept.
    const QString alter = SaveAlter(admin, MainDepotId, {{u"tr0001"_s, u" tr 0001新 "_s}}, phone);
    EXPECT_TRUE(alter.startsWith(u"WYTZ"_s)) << alter.toStdString();
    auto line = test::openPacket(admin.c.erp.GetAlterUniqueCode(admin.id, alter));
    TClientDataSet* dtl = test::BillClient::Lines(*line, u"AdsAlterUniqueCodeDtl"_s);
    EXPECT_EQ(Text(*dtl, u"OldUniqueCode"_s), u"TR0001"_s);
    EXPECT_EQ(Text(*dtl, u"NewUniqueCode"_s), u"TR0001新"_s);
    EXPECT_EQ(test::faultText([&] { walk.c.erp.ApproveAlterUniqueCode(walk.id, alter); }),
              u"不能编辑其它门店的单据"_s);

    admin.c.erp.ApproveAlterUniqueCode(admin.id, alter);
    // The renamed phone stays in the same depot and the other two codes are untouched.
    EXPECT_EQ(admin.CodesInStock(MainDepotId, u"TR%"_s),
              (QStringList{u"TR0001新"_s, u"TR0002"_s, u"TR0003"_s}));
    auto renamed = admin.InStock(u"(UniqueCode = 'TR0001新') and (InRemainQuantity > 0)"_s);
    // The phone bought at 1000 keeps that cost under its new code.
    EXPECT_EQ(renamed->FieldByName(u"FirstInPrice"_s)->AsBCD().toCurrency(), Currency::fromInt(1000));
    // The old code's trail ends at the adjustment.
    auto out = admin.OutStock(u"(UniqueCode = 'TR0001')"_s);
    // Asserted, not just expected, because the next line reads the row.
    ASSERT_EQ(out->RecordCount(), 1);
    EXPECT_EQ(Text(*out, u"OutSerialNo"_s), alter);

    // The withdrawal gives the phone its old code back and removes the issue that had ended the
    // old code's trail, so that TR0001 counts as never issued.
    admin.c.erp.UnApproveAlterUniqueCode(admin.id, alter);
    EXPECT_EQ(admin.CodesInStock(MainDepotId, u"TR%"_s),
              (QStringList{u"TR0001"_s, u"TR0002"_s, u"TR0003"_s}));
    EXPECT_EQ(admin.OutStock(u"(UniqueCode = 'TR0001')"_s)->RecordCount(), 0);
}

// Goods arrive no earlier than the day they were sent and no later than today: a confirmation
// dated otherwise is refused and leaves them in transit, in neither shop's stock on any day.
TEST_F(Transfers, AConfirmationIsDatedBetweenTheSendingDayAndToday) {
    // Three days back leaves room on both sides: a day before the sending that is still in the
    // past, and valid days between it and today.
    const QDate sent = QDate::currentDate().addDays(-3);
    const QString move = SaveMove(admin, dc::RootNodeId, MainDepotId, dc::WalkNodeId, {{phone, u"TR0001"_s}},
                                  {{u"BillDate"_s, sent.toString(Qt::ISODate)}});
    admin.c.erp.ApproveMoveFrom(admin.id, move);
    // The refusal quotes the bill's date, the earliest day allowed, and not the day that was sent.
    const QString early = u"调入日期不能早于单据日期：%1"_s.arg(sent.toString(Qt::ISODate));
    // The nearest wrong day on each side checks the bounds exactly; the years 1 and 9999 check
    // that extreme dates get the same plain refusal.
    const struct {
        QDate day;
        QString refusal;
    } cases[] = {
        {sent.addDays(-1), early},
        {QDate(1, 1, 1), early},
        {QDate::currentDate().addDays(1), u"调入日期不能晚于今天"_s},
        {QDate(9999, 12, 31), u"调入日期不能晚于今天"_s},
    };
    // One bill serves all cases. That works because a refusal leaves it at 未确认, which is checked
    // each time, so the next case meets the same state.
    for (const auto& k : cases) {
        EXPECT_EQ(test::faultText([&] {
                      walk.c.erp.ApproveMoveTo(walk.id, move, WalkDepotId, QDateTime(k.day, QTime(9, 0)));
                  }),
                  k.refusal)
            << k.day.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(State(admin, move), u"未确认"_s);
        EXPECT_EQ(OnWay(), QStringList{u"TR0001"_s});
    }
    // The sending day itself and today are both fine.
    walk.c.erp.ApproveMoveTo(walk.id, move, WalkDepotId, QDateTime(sent, QTime(18, 0)));
    EXPECT_EQ(admin.CodesInStock(WalkDepotId, u"TR%"_s), QStringList{u"TR0001"_s});
    // Puts the goods back in transit so that the same bill can be confirmed once more, now at the
    // upper bound.
    walk.c.erp.UnApproveMoveTo(walk.id, move);
    walk.c.erp.ApproveMoveTo(walk.id, move, WalkDepotId, QDateTime::currentDateTime());
    EXPECT_EQ(State(admin, move), u"已完成"_s);
}

// A transfer line carries exactly what left with it, not its average unit price (kept to four
// decimals) times its quantity: 199 units at 10.00 and one at 10.01 leave at 2000.01 (the average
// 10.0000 would make 2000.00), ten at 7.00 and one at 7.01 at 77.01 (7.0009 × 11 = 77.0099). The
// transfer lines, the goods in transit and the issues agree, sent and received; withdrawn, the
// lines carry nothing.
TEST_F(Transfers, ATransferLineCarriesTheExactTotalsThatLeft) {
    // A second product without a code, so that two totals with different rounding travel on one
    // bill.
    const QString other = admin.Product(u"(HasUniqueCode = '无唯一码') and (ProductId <> '%1')"_s.arg(part));
    ASSERT_FALSE(other.isEmpty());
    // 199 at 10 make 1990, and the single unit at 10.01 below brings the product to 2000.01. The
    // accessory already has ten at 7 from SetUp, and one at 7.01 makes 77.01.
    admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, vendor, {{other, QString(), 199, u"10"_s}});
    admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, vendor,
                {{other, QString(), 1, u"10.01"_s}, {part, QString(), 1, u"7.01"_s}});
    // The whole stock of both products is sent, so the expected totals do not depend on which
    // receipt the units are taken from first.
    const QString move = SaveMove(admin, dc::RootNodeId, MainDepotId, dc::WalkNodeId,
                                  {{other, QString(), 200}, {part, QString(), 11}});
    admin.c.erp.ApproveMoveFrom(admin.id, move);

    // Adds up two money columns of one product over all rows of a packet, since one product can be
    // spread over several rows. The columns are named by the caller because each view calls its
    // second total differently; product numbers are compared without regard to case.
    const auto sums = [&](const QVariant& packet, const QString& product, const QString& cost,
                          const QString& assessed) {
        auto cds = test::openPacket(packet);
        Currency c, a;
        for (cds->First(); !cds->Eof(); cds->Next())
            if (cds->FieldByName(u"ProductId"_s)->AsString().compare(product, Qt::CaseInsensitive) == 0) {
                c += cds->FieldByName(cost)->AsBCD().toCurrency();
                a += cds->FieldByName(assessed)->AsBCD().toCurrency();
            }
        return std::pair{c, a};
    };
    const QString ofMove = u"(SerialNo = '%1')"_s.arg(move);
    const struct {
        QString product;
        const char16_t* cost;
    } lines[] = {{other, u"2000.01"}, {part, u"77.01"}};
    // The whole bill is received and withdrawn once for each product. The second pass therefore
    // also checks that the totals in transit came back exact after a withdrawal.
    for (const auto& l : lines) {
        SCOPED_TRACE(QString::fromUtf16(l.cost).toStdString());
        const auto issued =
            sums(admin.c.erp.GetOutStock(admin.id, u"(OutSerialNo = '%1')"_s.arg(move), QString()), l.product,
                 u"FirstInTotal"_s, u"OutTotal"_s);
        // The issue is tied to the known cost first; the transfer lines, the goods in transit and
        // the receipt are then compared with the issue, in both totals.
        EXPECT_EQ(issued.first, *Currency::fromString(l.cost));
        EXPECT_EQ(sums(admin.c.erp.GetMoveStock(admin.id, ofMove, QString()), l.product, u"FirstInTotal"_s,
                       u"Total"_s),
                  issued);
        EXPECT_EQ(sums(admin.c.erp.GetOnWayStock(admin.id, u"(OnWaySerialNo = '%1')"_s.arg(move), QString()),
                       l.product, u"FirstInTotal"_s, u"OnwayTotal"_s),
                  issued);
        walk.c.erp.ApproveMoveTo(walk.id, move, WalkDepotId, QDateTime::currentDateTime());
        EXPECT_EQ(sums(admin.c.erp.GetMoveStock(admin.id, ofMove, QString()), l.product, u"FirstInTotal"_s,
                       u"Total"_s),
                  issued);
        EXPECT_EQ(sums(admin.c.erp.GetInStock(admin.id, u"(InSerialNo = '%1')"_s.arg(move), QString()),
                       l.product, u"FirstInTotal"_s, u"InTotal"_s),
                  issued);
        // Returns the bill to transit, which the next pass needs for its first checks and the
        // withdrawal after the loop needs for its state.
        walk.c.erp.UnApproveMoveTo(walk.id, move);
    }
    admin.c.erp.UnApproveMoveFrom(admin.id, move);
    // With the sending withdrawn the bill is only a plan again, so its lines must show zero for
    // both totals and not what they carried before.
    EXPECT_EQ(
        sums(admin.c.erp.GetMoveStock(admin.id, ofMove, QString()), other, u"FirstInTotal"_s, u"Total"_s),
        (std::pair{Currency(), Currency()}));
}
