// The till bill module against the stand-in server: the automatic cash line and the rules that
// pay lines and debt make up the bill, approval moving stock and the member's money and
// un-approval giving back exactly that, and the WeChat line that only the payment provider makes.

#include "tests/erp/retail/TillFixture.h"

#include "core/KvoSystemWeb.h"

using namespace Qt::StringLiterals;
using namespace kvo::test;

class DmRetail : public TTillTest {
protected:
    QMap<QString, QString> PaysNow() {
        QMap<QString, QString> out;
        TClientDataSet* pay = Dm->CdsRetailPay();
        for (pay->First(); !pay->Eof(); pay->Next())
            out.insert(Text(pay, u"PayType"_s), MoneyText(pay->FieldByName(u"PayTotal"_s)));
        return out;
    }
};

TEST_F(DmRetail, PayLinesAndDebtMustMakeUpTheBillAndNothingPaidGetsTheCashLine) {
    Receive(MainDepotId, u"总仓"_s, {{Phone, u"R1001"_s}, {Phone, u"R1002"_s}, {Part, QString(), 5}});
    using Pays = QMap<QString, QString>;
    struct Case {
        const char* what;
        QString billType;
        bool member;
        QString debt;
        std::vector<std::pair<QString, QString>> pays;
        QString error; // of the save; empty: it saves
        Pays saved;    // the pay lines as the server keeps them
    } cases[] = {
        {"nothing paid: all in cash",
         u"零售出库单"_s,
         false,
         QString(),
         {},
         QString(),
         {{u"现金"_s, u"100.00"_s}}},
        {"a member's debt: the rest in cash",
         u"零售出库单"_s,
         true,
         u"30"_s,
         {},
         QString(),
         {{u"现金"_s, u"70.00"_s}}},
        {"all on debt: no cash line", u"零售出库单"_s, true, u"100"_s, {}, QString(), {}},
        {"pay lines short of the bill",
         u"零售出库单"_s,
         false,
         QString(),
         {{u"刷卡"_s, u"60"_s}, {u"现金"_s, u"30"_s}},
         u"支付金额加上赊欠金额不等于单据金额"_s,
         {}},
        {"the debt makes up the rest",
         u"零售出库单"_s,
         true,
         u"10"_s,
         {{u"刷卡"_s, u"60"_s}, {u"现金"_s, u"30"_s}},
         QString(),
         {{u"刷卡"_s, u"60.00"_s}, {u"现金"_s, u"30.00"_s}}},
        {"debt without a member",
         u"零售出库单"_s,
         false,
         u"30"_s,
         {},
         u"赊欠金额不为0的情况下，必须填写会员手机号"_s,
         {}},
        {"a return owes nothing",
         u"零售退货入库单"_s,
         true,
         u"30"_s,
         {},
         u"零售退货入库单的赊欠金额必须为0"_s,
         {}},
        {"bonus money without a member",
         u"零售出库单"_s,
         false,
         QString(),
         {{u"会员奖励金"_s, u"100"_s}},
         u"支付方式为会员储蓄金的情况下，必须填写会员手机号"_s,
         {}},
    };
    for (const Case& k : cases) {
        NewBill(k.billType);
        AddLine(Part, QString(), u"20"_s, 5);
        if (k.member) SetMember();
        if (!k.debt.isEmpty()) SetHead(u"Debt"_s, k.debt);
        for (const auto& [type, amount] : k.pays)
            AddPay(type, amount);
        ClearCalls();
        const QString error = ErrorOf([&] { Dm->SetRetail(false); });
        if (!k.error.isEmpty()) {
            EXPECT_EQ(error, k.error) << k.what;
            EXPECT_TRUE(Calls().filter(u"SetRetail"_s).isEmpty()) << k.what;
            // Nothing is lost: the bill keeps every line and change for a corrected save.
            EXPECT_EQ(Dm->CdsRetailDtl()->RecordCount(), 1) << k.what;
            EXPECT_GT(Dm->CdsRetail()->ChangeCount(), 0) << k.what;
            continue;
        }
        ASSERT_EQ(error, u"<no error>"_s) << k.what;
        EXPECT_TRUE(Dm->SerialNo().startsWith(u"LSCK"_s)) << k.what;
        EXPECT_EQ(MoneyText(Dm->CdsRetail()->FieldByName(u"Total"_s)), u"100.00"_s) << k.what;
        EXPECT_EQ(PaysNow(), k.saved) << k.what;
    }

    // A refused bill is mended and saves: the automatic cash line stays out once pay lines exist.
    NewBill();
    AddLine(Part, QString(), u"20"_s, 5);
    AddPay(u"刷卡"_s, u"60"_s);
    EXPECT_EQ(ErrorOf([&] { Dm->SetRetail(false); }), u"支付金额加上赊欠金额不等于单据金额"_s);
    Dm->CdsRetailPay()->Locate(u"PayType"_s, u"刷卡"_s);
    Dm->CdsRetailPay()->Edit();
    Set(Dm->CdsRetailPay(), u"PayTotal"_s, u"100"_s);
    Dm->SetRetail(false);
    EXPECT_EQ(PaysNow(), (QMap<QString, QString>{{u"刷卡"_s, u"100.00"_s}}));
}

TEST_F(DmRetail, ApprovalMovesTheCodesAndTheMembersMoneyAndUnapprovalGivesBackExactlyThat) {
    Receive(MainDepotId, u"总仓"_s, {{Phone, u"R2001"_s}, {Phone, u"R2002"_s}});
    Global->RIOErpWeb()->SetProfitRebate(Global->LoginId(), Currency::fromString(u"0.01"_s).value(),
                                         Currency());
    const Currency bonus = MemberFigure(u"Bonuse"_s);
    const Currency funds = MemberFigure(u"Funds"_s);
    const Currency sales = MemberFigure(u"SalesTotal"_s);

    NewBill();
    AddLine(Phone, u"r2001"_s, u"1500"_s);
    AddLine(Phone, u"R2002"_s, u"1000"_s);
    SetMember();
    SetHead(u"Debt"_s, u"300"_s);
    AddPay(u"会员奖励金"_s, u"200"_s);
    AddPay(u"会员储蓄金"_s, u"500"_s);
    AddPay(u"现金"_s, u"1500"_s);
    const QString serial = Dm->SetRetail(false);
    ASSERT_FALSE(serial.isEmpty());
    Dm->ApproveRetail();
    EXPECT_EQ(Text(Dm->CdsRetail(), u"State"_s), u"已完成"_s);
    EXPECT_TRUE(InStock(u"(UniqueCode Like 'R200%')"_s).isEmpty());
    // Bonus: less what paid, plus one per cent of the assessed profit (2500 of phones assessed at
    // 10.00 each: 2480); savings: less what paid and what is owed.
    EXPECT_EQ(MemberFigure(u"Bonuse"_s), bonus - Currency::fromInt(200) + *Currency::fromString(u"24.80"));
    EXPECT_EQ(MemberFigure(u"Funds"_s), funds - Currency::fromInt(500) - Currency::fromInt(300));
    EXPECT_EQ(MemberFigure(u"SalesTotal"_s), sales + Currency::fromInt(2500));
    // The figures beside the head are the server's, read again after the approval.
    EXPECT_EQ(Dm->CdsRetail()->FieldByName(u"Bonuse"_s)->AsCurrency(), MemberFigure(u"Bonuse"_s));

    Dm->UnApproveRetail();
    EXPECT_EQ(Text(Dm->CdsRetail(), u"State"_s), u"未审核"_s);
    EXPECT_EQ(InStock(u"(UniqueCode Like 'R200%')"_s), (QStringList{u"R2001:1"_s, u"R2002:1"_s}));
    EXPECT_EQ(MemberFigure(u"Bonuse"_s), bonus);
    EXPECT_EQ(MemberFigure(u"Funds"_s), funds);
    EXPECT_EQ(MemberFigure(u"SalesTotal"_s), sales);

    // More bonus money than the member has is refused at approval, and nothing moves.
    Dm->CdsRetailPay()->Locate(u"PayType"_s, u"会员奖励金"_s);
    Dm->CdsRetailPay()->Edit();
    Set(Dm->CdsRetailPay(), u"PayTotal"_s, u"700"_s);
    Dm->CdsRetailPay()->Post();
    Dm->CdsRetailPay()->Locate(u"PayType"_s, u"现金"_s);
    Dm->CdsRetailPay()->Edit();
    Set(Dm->CdsRetailPay(), u"PayTotal"_s, u"1000"_s);
    Dm->SetRetail(false);
    (*Server)->db().exec(u"UPDATE MemberTotal SET Bonuse = 0 WHERE MemberId = ?"_s, {MemberId});
    EXPECT_EQ(ErrorOf([&] { Dm->ApproveRetail(); }), u"会员奖励金余额不足"_s);
    EXPECT_EQ(InStock(u"(UniqueCode Like 'R200%')"_s).size(), 2);
}

TEST_F(DmRetail, AReturnTakesBackWhatWasSoldAtTheSalesCostAndNothingElse) {
    Receive(MainDepotId, u"总仓"_s, {{Phone, u"R3001"_s}, {Phone, u"R3002"_s}});
    NewBill();
    AddLine(Phone, u"R3001"_s, u"999"_s);
    Dm->SetRetail(false);
    Dm->ApproveRetail();

    NewBill(u"零售退货入库单"_s);
    AddLine(Phone, u"R3001"_s, u"999"_s);
    const QString serial = Dm->SetRetail(false);
    EXPECT_TRUE(serial.startsWith(u"LSTH"_s));
    Dm->ApproveRetail();
    EXPECT_EQ(InStock(u"(UniqueCode = 'R3001')"_s), QStringList{u"R3001:1"_s});

    // A code still in stock never left: its return is refused naming it, and its line is current.
    NewBill(u"零售退货入库单"_s);
    AddLine(Phone, u"R3002"_s, u"10"_s);
    AddLine(Part, QString(), u"10"_s);
    Dm->SetRetail(false);
    Dm->CdsRetailDtl()->First();
    const QString refused = ErrorOf([&] { Dm->ApproveRetail(); });
    EXPECT_TRUE(refused.contains(u"{R3002}"_s)) << refused.toStdString();
    EXPECT_EQ(Text(Dm->CdsRetailDtl(), u"UniqueCode"_s), u"R3002"_s);
}

TEST_F(DmRetail, TheWeixinLineIsTheProvidersAndIsNeitherEditedNorDeletedByHand) {
    Receive(MainDepotId, u"总仓"_s, {{Phone, u"R4001"_s}});
    NewBill();
    AddLine(Phone, u"R4001"_s, u"300"_s);
    const QString serial = Dm->SetRetail(false);
    IKvoSystemWeb* sys = Global->RIOSystemWeb();
    // Paid in cash in full, the bill leaves nothing to collect; 200.00 in cash leaves 100.00.
    EXPECT_EQ(ErrorOf([&] {
                  sys->NewPayO2OIndent(Global->LoginId(), u"134567890123456789"_s, u"零售出库单"_s, serial,
                                       QString(), Currency::fromInt(100), QString());
              }),
              u"支付金额不能超过单据尚未支付的金额：0.00"_s);
    ASSERT_TRUE(Dm->LocatePay(u"现金"_s));
    Dm->CdsRetailPay()->Edit();
    Set(Dm->CdsRetailPay(), u"PayTotal"_s, u"200"_s);
    Dm->CdsRetailPay()->Post();
    Dm->SetPaymentsSoFar();
    sys->NewPayO2OIndent(Global->LoginId(), u"134567890123456789"_s, u"零售出库单"_s, serial, QString(),
                         Currency::fromInt(100), QString());
    // A second collection for the bill is refused while the first is open, and after it was paid.
    EXPECT_EQ(ErrorOf([&] {
                  sys->NewPayO2OIndent(Global->LoginId(), u"134567890123456789"_s, u"零售出库单"_s, serial,
                                       QString(), Currency::fromInt(100), QString());
              }),
              u"单据的微信支付正在处理中，请查询支付结果，不能再次收款"_s);
    EXPECT_FALSE(sys->CheckPayO2OIndent(Global->LoginId(), serial));
    ProviderNotice(serial);
    EXPECT_TRUE(sys->CheckPayO2OIndent(Global->LoginId(), serial));
    EXPECT_EQ(ErrorOf([&] {
                  sys->NewPayO2OIndent(Global->LoginId(), u"134567890123456789"_s, u"零售出库单"_s, serial,
                                       QString(), Currency::fromInt(100), QString());
              }),
              u"单据已经使用对公微信收款，不能再次收款"_s);
    EXPECT_EQ(Collections(serial), 1);

    // The provider's line comes in beside the user's pending change of the note.
    Dm->CdsRetail()->Edit();
    Set(Dm->CdsRetail(), u"Note"_s, u"微信付一部分"_s);
    Dm->CdsRetail()->Post();
    Dm->TakeWeixinPayLine();
    EXPECT_EQ(PaysNow(), (QMap<QString, QString>{{u"对公微信"_s, u"100.00"_s}, {u"现金"_s, u"200.00"_s}}));
    Dm->SetRetail(false);
    EXPECT_EQ(PaysNow(), (QMap<QString, QString>{{u"对公微信"_s, u"100.00"_s}, {u"现金"_s, u"200.00"_s}}));

    const QString byHand = u"支付方式为对公微信的记录，由系统在微信支付时自动生成，不能被人工编辑"_s;
    ASSERT_TRUE(Dm->LocatePay(u"对公微信"_s));
    EXPECT_EQ(ErrorOf([&] { Dm->CdsRetailPay()->Edit(); }), byHand);
    EXPECT_EQ(ErrorOf([&] { Dm->CdsRetailPay()->Delete(); }), byHand);
    EXPECT_EQ(ErrorOf([&] { Dm->DeleteRetail(); }), u"单据已经使用对公微信收款，不能删除"_s);
    EXPECT_EQ(Dm->CdsRetailPay()->RecordCount(), 2);
    Dm->ApproveRetail();
    EXPECT_EQ(Text(Dm->CdsRetail(), u"State"_s), u"已完成"_s);
}

// A company registered today has the pay types a till bill takes by itself: its first sale,
// paid with nothing, saves with the automatic cash line and is approved.
TEST_F(DmRetail, ANewCompanysFirstSaleSavesWithTheAutomaticCashLineAndIsApproved) {
    const QString code =
        Global->RIOSystemWeb()->RegisterCompany(u"广东"_s, u"深圳"_s, u"新开通讯"_s, u"王总"_s, u"管理部"_s,
                                                u"wang-pw-1"_s, u"13900000019"_s, QString(), QString());
    Dm.reset();
    Global.reset();
    Global = std::make_unique<TDmGlobal>();
    ASSERT_TRUE(Global->Connect((*Server)->serverIp()));
    Global->Login(code, u"王总"_s, u"wang-pw-1"_s);
    IKvoErpWeb* erp = Global->RIOErpWeb();
    const QString id = Global->LoginId();

    TClientDataSet products;
    products.setData(UnpackVariant(erp->GetProduct(id, u"1 = 0"_s, QString())).toByteArray());
    products.Append();
    for (const auto& [field, value] :
         {std::pair{u"ProductId"_s, QUuid::createUuid().toString(QUuid::WithBraces).toUpper()},
          {u"ProductType"_s, u"配件"_s},
          {u"ProductSubType"_s, u"充电器"_s},
          {u"ProductBrand"_s, u"倍思"_s},
          {u"ProductName"_s, u"20W快充头"_s},
          {u"HasUniqueCode"_s, u"无唯一码"_s},
          {u"HasAuxCode"_s, u"无附加码"_s},
          {u"State"_s, u"启用"_s}})
        Set(&products, field, value);
    products.Post();
    const QString charger = erp->SetProduct(id, PackVariant(products.Delta()));
    TClientDataSet book;
    book.setData(
        UnpackVariant(erp->GetAddressBook(id, u"上游供货商"_s, u"1 = 0"_s, QString())).toByteArray());
    book.Append();
    Vendor = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    Set(&book, u"AddressBookId"_s, Vendor);
    Set(&book, u"AddressBookName"_s, u"拣选测试供货商"_s);
    Set(&book, u"State"_s, u"启用"_s);
    book.Post();
    erp->SetAddressBook(id, u"上游供货商"_s, PackVariant(book.Delta()));
    TClientDataSet depots;
    depots.setData(UnpackVariant(erp->GetDepot(id, QString())).toByteArray());
    ASSERT_TRUE(depots.Locate(u"DepotName"_s, u"总仓"_s, {}));
    const QString depot = Text(&depots, u"DepotId"_s);
    Receive(depot, u"总仓"_s, {{charger, QString(), 3}});

    NewBill();
    TClientDataSet* lines = Dm->CdsRetailDtl();
    lines->Append();
    Set(lines, u"DepotId"_s, depot);
    Set(lines, u"DepotName"_s, u"总仓"_s);
    Set(lines, u"ProductCode"_s, charger);
    lines->FieldByName(u"Quantity"_s)->setAsInteger(2);
    Set(lines, u"Price"_s, u"49"_s);
    lines->Post();
    ASSERT_EQ(ErrorOf([&] { Dm->SetRetail(false); }), u"<no error>"_s);
    EXPECT_EQ(PaysNow(), (QMap<QString, QString>{{u"现金"_s, u"98.00"_s}}));
    ASSERT_EQ(ErrorOf([&] { Dm->ApproveRetail(); }), u"<no error>"_s);
    EXPECT_EQ(Text(Dm->CdsRetail(), u"State"_s), u"已完成"_s);
}
