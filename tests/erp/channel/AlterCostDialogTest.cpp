// The price adjustment dialog against the stand-in server: refused without the right to see the
// price; the batch picker hides the bill's records and "全部选择" takes the rest; copying a new
// price or a difference (a negative result becomes 0); approval refused while a line's new price
// equals its old one, that line made current; a change of value saved as the server's total.

#include "tests/erp/workspace/StockFixture.h"

#include "core/KvoSystemWeb.h"
#include "erp/channel/DmAlterCost.h"
#include "erp/channel/FormAlterCostEdit.h"
#include "erp/channel/FormSelectStockDtl.h"
#include "erp/workspace/FormSelectProduct.h"
#include "platform/data/DataSource.h"

#include <QTabWidget>

using namespace Qt::StringLiterals;
using namespace kvo::test;

namespace {

QVariant Rights(const QStringList& modules) {
    TClientDataSet cds;
    cds.FieldDefs()->Add(u"ModuleName"_s, ftWideString, 50);
    const char* flags[] = {"CanBrowse", "CanModify",  "CanDelete",   "CanPrint",
                           "CanExport", "CanApprove", "CanUnApprove"};
    for (const char* f : flags)
        cds.FieldDefs()->Add(QString::fromLatin1(f), ftBoolean);
    cds.CreateDataSet();
    for (const QString& m : modules) {
        cds.Append();
        cds.FieldByName(u"ModuleName"_s)->setAsString(m);
        for (const char* f : flags)
            cds.FieldByName(QString::fromLatin1(f))->setAsBoolean(true);
        cds.Post();
    }
    return PackVariant(cds.Data());
}

} // namespace

class AlterCostDialog : public TStockTest {};

TEST_F(AlterCostDialog, BatchesArePickedPricesCopiedAndAnUnchangedLineRefusesApproval) {
    Receive(MainDepotId, u"总仓"_s, {{Part, QString(), 10, u"甲"_s}});
    Receive(MainDepotId, u"总仓"_s, {{Part, QString(), 4, u"乙"_s}});
    Receive(MainDepotId, u"总仓"_s, {{Part, QString(), 6, u"丙"_s}});

    TFormAlterCostEdit d;
    d.Open(u"成本价调整单"_s, QString());
    // The first batch through the picker, then the others with "全部选择" (the first hidden).
    int shown = -1;
    Dialogs = [&](QDialog& dialog) {
        if (auto* products = dynamic_cast<TFormSelectProduct*>(&dialog)) {
            EXPECT_TRUE(products->CdsResult()->Locate(u"ProductId"_s, PartId, loCaseInsensitive));
            products->BitBtnSelectClick();
            return int(QDialog::Rejected);
        }
        auto& batches = dynamic_cast<TFormSelectStockDtl&>(dialog);
        if (shown < 0) {
            shown = batches.CdsResult()->RecordCount();
            batches.BitBtnSelectClick();
            return int(QDialog::Rejected);
        }
        EXPECT_EQ(batches.CdsResult()->RecordCount(), shown - 1) << "the bill's record is hidden";
        batches.ButtonSelectAllClick();
        return int(QDialog::Accepted);
    };
    d.ToolButtonAppendDtlClick();
    TClientDataSet* lines = d.DmAlterCost()->CdsAlterCostDtl();
    const int first = lines->RecordCount();
    EXPECT_EQ(first, 1);
    d.ToolButtonAppendDtlClick();
    EXPECT_EQ(Errors, QStringList());
    ASSERT_EQ(lines->RecordCount(), shown);
    for (lines->First(); !lines->Eof(); lines->Next())
        EXPECT_EQ(FieldMoney(lines->FieldByName(u"OldPrice"_s)), Currency::fromInt(10));

    // A difference of −30 on an old price of 10 makes 0; then one new price for all.
    lines->First();
    lines->Edit();
    lines->FieldByName(u"NewPrice"_s)->setAsString(u"-20"_s);
    EXPECT_EQ(ErrorOf([&] { lines->Post(); }), u"新单价 不能小于零"_s);
    lines->FieldByName(u"NewPrice"_s)->setAsString(u"100000.01"_s);
    EXPECT_EQ(ErrorOf([&] { lines->Post(); }), u"新单价 数值太大"_s);
    lines->FieldByName(u"NewPrice"_s)->setAsString(u"100000"_s);
    lines->Post();
    lines->Edit();
    lines->FieldByName(u"NewPrice"_s)->setAsString(u"0"_s);
    lines->Post();
    // Difference −10 on old 10: the others become 0 too.
    Dialogs = nullptr;
    Answers = {QMessageBox::Yes, QMessageBox::Yes};
    d.ToolButtonCopyDifferenceClick();
    EXPECT_TRUE(Questions.last().contains(u"的差价都设置为 -10 ?"_s)) << Questions.last().toStdString();
    for (lines->First(); !lines->Eof(); lines->Next())
        EXPECT_EQ(FieldMoney(lines->FieldByName(u"NewPrice"_s)), Currency()) << "never below 0";
    lines->First();
    lines->Edit();
    lines->FieldByName(u"NewPrice"_s)->setAsString(u"12.5"_s);
    lines->Post();
    d.ToolButtonCopyNewPriceClick();
    EXPECT_TRUE(Questions.last().contains(u"的新单价都设置为 12.5 ?"_s)) << Questions.last().toStdString();
    // The last line back to its old price: approval refused with that line current.
    lines->Last();
    lines->Edit();
    lines->FieldByName(u"NewPrice"_s)->setAsString(u"10"_s);
    lines->Post();
    d.ToolButtonSaveClick();
    EXPECT_EQ(Errors, QStringList());
    lines->First();
    EXPECT_EQ(ErrorOf([&] { d.SpeedButtonApproveClick(); }), u"新单价和原单价不能相同"_s);
    EXPECT_EQ(FieldMoney(lines->FieldByName(u"NewPrice"_s)), Currency::fromInt(10));
    EXPECT_EQ(lines->RecNo(), lines->RecordCount());
    lines->Edit();
    lines->FieldByName(u"NewPrice"_s)->setAsString(u"11"_s);
    lines->Post();
    d.ToolButtonSaveClick();
    d.SpeedButtonApproveClick();
    TClientDataSet* head = d.DmAlterCost()->CdsAlterCost();
    EXPECT_EQ(Text(head, u"State"_s), u"已完成"_s);
    EXPECT_TRUE(Text(head, u"SerialNo"_s).startsWith(u"CBTZ"_s));
    // The summary: one row per shop, depot and product.
    d.findChild<QTabWidget*>(u"PageControl1"_s)->setCurrentIndex(1);
    d.PageControl1Change();
    EXPECT_EQ(d.DmAlterCost()->CdsSum()->RecordCount(), 1);
}

TEST_F(AlterCostDialog, WithoutTheRightToSeeThePriceTheDialogDoesNotOpen) {
    IKvoErpWeb* erp = Global->RIOErpWeb();
    erp->SetEmployee(Global->LoginId(), RootNodeId, u"钱芳"_s, u"财务部"_s, QString(), QString(), false,
                     false);
    Global->RIOSystemWeb()->ResetPassword(Global->LoginId(), u"钱芳"_s, u"qf-pw-555"_s);
    erp->SetPermission(Global->LoginId(), u"钱芳"_s,
                       Rights({u"成本价调整单"_s, u"考核价调整单"_s, u"考核价"_s}));
    Global.reset();
    Global = SignIn(u"钱芳"_s, u"qf-pw-555"_s);
    TFormAlterCostEdit cost;
    EXPECT_FALSE(ErrorOf([&] { cost.Open(u"成本价调整单"_s, QString()); }).isEmpty());
    EXPECT_FALSE(cost.DmAlterCost()->CdsAlterCost()->Active() &&
                 !cost.DmAlterCost()->CdsAlterCost()->IsEmpty());
    TFormAlterCostEdit assess;
    assess.Open(u"考核价调整单"_s, QString());
    EXPECT_EQ(Errors, QStringList());
}
