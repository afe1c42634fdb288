// The value-added service sales against the stand-in server: the automatic cash line, pay lines
// that must make up the bill exactly, one line per service, member money, and approval moving
// the member's savings with un-approval giving them back.

#include "tests/erp/retail/TillFixture.h"

#include "erp/finance/DmVirtualSales.h"
#include "erp/finance/FormVirtualSalesEdit.h"
#include "erp/masterdata/DmVirtualProduct.h"
#include "platform/office/DefaultPrintStyles.h"
#include "platform/office/SpreadsheetWorkbook.h"

#include <QFile>

using namespace Qt::StringLiterals;
using namespace kvo::test;

namespace {

class VirtualSales : public TTillTest {
protected:
    void SetUp() override {
        TTillTest::SetUp();
        TClientDataSet* list = Global->DmVirtualProduct()->CdsVirtualProduct();
        for (list->First(); !list->Eof() && Services.size() < 2; list->Next())
            if (Text(list, u"State"_s) == u"启用") Services << Text(list, u"ProductCode"_s);
        ASSERT_EQ(Services.size(), 2);
    }
    void TearDown() override {
        Sales.reset();
        TTillTest::TearDown();
    }
    TDmVirtualSales& NewSale() {
        Sales = std::make_unique<TDmVirtualSales>(Global.get());
        Sales->Open(u"增值服务销售单"_s, QString());
        Sales->CdsVirtualSales()->Append();
        return *Sales;
    }
    void AddService(const QString& code, const QString& price) {
        TClientDataSet* lines = Sales->CdsVirtualSalesDtl();
        lines->Append();
        Set(lines, u"ProductCode"_s, code);
        Set(lines, u"Price"_s, price);
        lines->Post();
    }
    void SetMemberOnSale() {
        TClientDataSet* head = Sales->CdsVirtualSales();
        if (head->State() != dsEdit && head->State() != dsInsert) head->Edit();
        Set(head, u"MemberId"_s, MemberId);
        Set(head, u"Mobile"_s, MemberMobile);
    }
    void Pay(const QString& type, const QString& amount) {
        TClientDataSet* pay = Sales->CdsVirtualSalesPay();
        pay->Append();
        Set(pay, u"PayType"_s, type);
        Set(pay, u"PayTotal"_s, amount);
        pay->Post();
    }
    QMap<QString, QString> Pays() {
        QMap<QString, QString> out;
        TClientDataSet* pay = Sales->CdsVirtualSalesPay();
        for (pay->First(); !pay->Eof(); pay->Next())
            out.insert(Text(pay, u"PayType"_s),
                       pay->FieldByName(u"PayTotal"_s)->AsBCD().toCurrency().toString(2));
        return out;
    }

    std::unique_ptr<TDmVirtualSales> Sales;
    QStringList Services;
};

} // namespace

TEST_F(VirtualSales, PayLinesMustMakeUpTheBillExactlyAndNothingPaidIsCash) {
    struct Case {
        const char* what;
        std::vector<std::pair<QString, QString>> pays;
        bool member;
        QString error;
        QMap<QString, QString> saved;
    } cases[] = {
        {"nothing paid", {}, false, QString(), {{u"现金"_s, u"80.00"_s}}},
        {"short", {{u"刷卡"_s, u"70"_s}}, false, u"支付金额不等于单据金额"_s, {}},
        {"over", {{u"刷卡"_s, u"70"_s}, {u"现金"_s, u"20"_s}}, false, u"支付金额不等于单据金额"_s, {}},
        {"bonus without a member",
         {{u"会员奖励金"_s, u"80"_s}},
         false,
         u"支付方式为会员储蓄金的情况下，必须填写会员手机号"_s,
         {}},
        {"card and savings of a member",
         {{u"刷卡"_s, u"30"_s}, {u"会员储蓄金"_s, u"50"_s}},
         true,
         QString(),
         {{u"刷卡"_s, u"30.00"_s}, {u"会员储蓄金"_s, u"50.00"_s}}},
    };
    for (const Case& k : cases) {
        NewSale();
        AddService(Services[0], u"50"_s);
        AddService(Services[1], u"30"_s);
        if (k.member) SetMemberOnSale();
        for (const auto& [type, amount] : k.pays)
            Pay(type, amount);
        const QString error = ErrorOf([&] { Sales->SetVirtualSales(false); });
        if (!k.error.isEmpty()) {
            EXPECT_EQ(error, k.error) << k.what;
            continue;
        }
        ASSERT_EQ(error, u"<no error>"_s) << k.what;
        EXPECT_TRUE(Sales->SerialNo().startsWith(u"ZZXS"_s)) << k.what;
        EXPECT_EQ(Pays(), k.saved) << k.what;
    }
    // One line per service, typed by its code or imported.
    NewSale();
    AddService(Services[0], u"50"_s);
    EXPECT_EQ(ErrorOf([&] { AddService(Services[0], u"60"_s); }), u"增值服务名称不能重复"_s);
}

TEST_F(VirtualSales, ApprovalSpendsTheMembersSavingsAndUnapprovalGivesThemBack) {
    const Currency funds = MemberFigure(u"Funds"_s);
    NewSale();
    AddService(Services[0], u"120"_s);
    SetMemberOnSale();
    Pay(u"会员储蓄金"_s, u"120"_s);
    Sales->SetVirtualSales(false);
    Sales->ApproveVirtualSales();
    EXPECT_EQ(Text(Sales->CdsVirtualSales(), u"State"_s), u"已完成"_s);
    EXPECT_EQ(MemberFigure(u"Funds"_s), funds - Currency::fromInt(120));
    Sales->UnApproveVirtualSales();
    EXPECT_EQ(MemberFigure(u"Funds"_s), funds);
    // The service list's bill lists show it.
    TClientDataSet list;
    list.setData(
        UnpackVariant(Global->RIOErpWeb()->GetVirtualBill(
                          Global->LoginId(), FilterEquals(u"SerialNo"_s, Sales->SerialNo()), QString()))
            .toByteArray());
    EXPECT_EQ(list.RecordCount(), 1);
}

TEST_F(VirtualSales, TheDialogOpensOnANewSaleWithItsPayPanel) {
    TFormVirtualSalesEdit form;
    form.Open(u"增值服务销售单"_s, QString());
    EXPECT_EQ(form.DmVirtualSales()->CdsVirtualSales()->State(), dsInsert);
    EXPECT_NE(form.findChild<QWidget*>(u"SumDBGridPay"_s), nullptr);
    EXPECT_EQ(ErrorOf([&] { form.ButtonMemberInfoClick(); }), u"会员手机号不能空白"_s);
}

TEST(CounterReceipts, TheDefaultTemplatesOfCounterBillsHaveTheLinesAndThePayLines) {
    QMap<QString, QByteArray> styles;
    for (const auto& [name, data] : DefaultBillPrintStyles())
        styles.insert(name, data);
    const struct {
        const char* name;
        const char* line;
    } receipts[] = {{"零售出库单.xlt", "<明细.商品全称>"},
                    {"零售退货入库单.xlt", "<明细.唯一码>"},
                    {"增值服务销售单.xlt", "<明细.服务全称>"},
                    {"增值服务退货单.xlt", "<明细.服务全称>"}};
    for (const auto& r : receipts) {
        const QString name = QString::fromUtf8(r.name);
        ASSERT_TRUE(styles.contains(name)) << r.name;
        const QString path = makeTempDir() + u"/receipt.xlsx"_s;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(styles.value(name));
        f.close();
        const auto book = TSpreadsheetWorkbook::open(path);
        QString text;
        for (int row = 1; row <= 30; ++row)
            for (int col = 1; col <= 8; ++col)
                text += book->sheet(0).text(row, col) + u'\t';
        for (const QString& cell :
             {QString::fromUtf8(r.line), u"<支付.支付方式>"_s, u"<支付.支付金额>"_s, u"<单据编号>"_s})
            EXPECT_TRUE(text.contains(cell))
                << r.name << " lacks " << cell.toStdString() << " in " << text.toStdString();
    }
}
