// What a user types is what a save keeps, as he types it: a cell double-clicked and typed into,
// left open, then 保存 clicked with the mouse (a button that takes no focus, so the cell never
// loses it). The table-module designer, the combined-report designer and the module order
// dialog store the typed text, as the record form does; 添加列 puts the cursor in the new
// column's name at once. On a saved bill of every family the first
// keystroke in a line cell makes the bill changed: 保存 keeps the value, 审核 waits for a save,
// and closing asks about it.

#include "tests/app/TypeKeys.h"
#include "tests/crm/CrmTestNames.h"
#include "tests/erp/workspace/StockFixture.h"

#include "core/DmModules.h"
#include "crm/data/DmFields.h"
#include "crm/data/DmRecords.h"
#include "crm/designer/CrmDesigner.h"
#include "crm/designer/FormDefineCalculateType.h"
#include "crm/designer/FormDefineModuleSequence.h"
#include "crm/designer/FormNewModule.h"
#include "crm/designer/FrameDesignCenter.h"
#include "crm/designer/FrameDesignModuleR.h"
#include "crm/designer/FrameDesignModuleT.h"
#include "crm/form/ControlType.h"
#include "crm/form/FormEditData.h"
#include "crm/form/FrameControlsCreator.h"
#include "erp/channel/FormChannelInOutEdit.h"
#include "erp/finance/FormBalanceAdjustEdit.h"
#include "erp/gifts/FormGiftExchangeIndentEdit.h"
#include "erp/orders/FormB2BIndentEdit.h"
#include "erp/retail/FormMoveEdit.h"
#include "erp/retail/FormRetailEdit.h"
#include "erp/workspace/FormInOutEdit.h"
#include "erp/workspace/FormStockAdjustEdit.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBEdit.h"
#include "server/DemoMasterData.h"
#include "server/DemoMembers.h"
#include "tests/support/Widgets.h"
#include "toolkit/SumDBGrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace kvo::test;
namespace md = kvo::server::demo_masterdata;
namespace dmem = kvo::server::demo_members;

namespace {

void Click(QWidget* Form, const char* Button) {
    QTest::mouseClick(Child<QAbstractButton>(Form, Button), Qt::LeftButton);
}

} // namespace

class TypedCells : public TStockTest {
protected:
    void SetUp() override {
        TStockTest::SetUp();
        RegisterCrmDesigner();
        m_host.setProperty("DmGlobal", QVariant::fromValue<QObject*>(Global.get()));
        m_host.resize(1300, 700);
    }
    // The page or dialog shown as the user's active window.
    QWidget* Host() { return &m_host; }
    void ShowHost() { ShowActive(&m_host); }

    QString StoredLabel(const QString& Module, const QString& FieldName) {
        TDmFields stored(Global.get());
        stored.Open(Module);
        TClientDataSet* rows = stored.CdsFields();
        for (rows->First(); !rows->Eof(); rows->Next())
            if (rows->FieldByName(u"FieldName"_s)->AsString() == FieldName)
                return rows->FieldByName(u"DisplayLabel"_s)->AsString();
        return u"<none>"_s;
    }

private:
    QWidget m_host;
};

// A designer's cell or a dialog's, typed into and left open: 保存 clicked with the mouse stores
// the text typed.
TEST_F(TypedCells, TextTypedIntoAnOpenCellIsStoredByAClickOnSave) {
    // A table module with one column.
    Global->DmModules()->NewModule(u"T"_s, u"报价单"_s);
    QString column;
    {
        TFrameDesignModuleT designer(Host());
        designer.Open(u"报价单"_s);
        designer.ToolButtonAppendClick();
        TClientDataSet* rows = designer.DmFields()->CdsFields();
        rows->Edit();
        rows->FieldByName(u"DisplayLabel"_s)->setAsString(u"名称"_s);
        rows->Post();
        designer.ToolButtonSaveClick();
        column = rows->FieldByName(u"FieldName"_s)->AsString();
        ASSERT_EQ(StoredLabel(u"报价单"_s, column), u"名称"_s);
    }
    // A combined report over 客户回访 with one calculated column.
    Global->DmModules()->NewModule(u"R"_s, u"回访一览"_s);
    {
        TFrameDesignModuleR report(Host());
        report.Open(u"回访一览"_s);
        report.ComboBoxModuleA()->setCurrentText(Visits);
        report.ComboBoxModuleAChange();
        Dialogs = [](QDialog& d) {
            if (auto* calc = qobject_cast<TFormDefineCalculateType*>(&d)) {
                calc->Select(u"无"_s);
                calc->ButtonOkClick();
            }
            return d.result();
        };
        report.CheckListBoxFieldsA()
            ->findItems(u"满意度"_s, Qt::MatchExactly)
            .first()
            ->setCheckState(Qt::Checked);
        report.ButtonAddCalcFieldClick();
        report.CdsCalcFields()->FieldByName(u"DisplayLabel"_s)->setAsString(u"双倍"_s);
        report.CdsCalcFields()->FieldByName(u"DefaultValue"_s)->setAsString(u"=满意度*2"_s);
        report.CdsCalcFields()->Post();
        report.ToolButtonSaveClick();
        ASSERT_EQ(StoredLabel(u"回访一览"_s, u"CalcField1"_s), u"双倍"_s);
    }

    const struct {
        const char* kind;
        std::function<void()> typeAndSave; // the form made, shown, a cell typed, 保存 clicked
        std::function<QString()> stored;
        QString expected;
    } cases[] = {
        {"table-module designer",
         [&] {
             TFrameDesignCenter centre(Host());
             centre.Open(u"报价单"_s);
             ShowHost();
             TFrameDesignModuleT* designer = centre.FrameDesignModuleT();
             ASSERT_TRUE(designer);
             TypeIntoCell(designer->DBGrid1(), 0, u"DisplayLabel"_s, u"新列名甲"_s);
             Click(designer, "ToolButtonSave");
         },
         [&] { return StoredLabel(u"报价单"_s, column); }, u"新列名甲"_s},
        {"combined-report designer",
         [&] {
             TFrameDesignModuleR report(Host());
             report.Open(u"回访一览"_s);
             ShowHost();
             TypeIntoCell(Child<TSumDBGrid>(&report, "DBGrid1"), 0, u"DisplayLabel"_s, u"三倍"_s);
             Click(&report, "ToolButtonSave");
         },
         [&] { return StoredLabel(u"回访一览"_s, u"CalcField1"_s); }, u"三倍"_s},
        {"module order dialog",
         [&] {
             TFormDefineModuleSequence dialog(Host());
             dialog.SetModuleName(Visits);
             ShowActive(&dialog);
             TypeIntoCell(Child<TSumDBGrid>(&dialog, "DBGrid1"), dialog.CdsSequence()->RecNo() - 1,
                          u"GroupName"_s, u"回访组"_s);
             Click(&dialog, "ToolButtonSave");
         },
         [&] {
             Global->DmModules()->Open();
             TClientDataSet* modules = Global->DmModules()->CdsModules();
             return modules->Locate(u"ModuleName"_s, Visits)
                        ? modules->FieldByName(u"GroupName"_s)->AsString()
                        : u"<none>"_s;
         },
         u"回访组"_s},
        {"record form",
         [&] {
             auto* records = new TDmRecords(Global.get());
             records->Open(Repairs);
             records->GetData(FilterEquals(u"Id"_s, FirstRepair));
             TFormEditData dialog(nullptr);
             dialog.SetDmRecords(records);
             ShowActive(&dialog);
             QWidget* model = dialog.FrameControlsCreator()->ControlOfField(u"F003"_s)->Editor();
             QTest::mouseClick(model, Qt::LeftButton);
             QTest::keyClick(model, Qt::Key_A, Qt::ControlModifier);
             TypeText(model, u"新机型乙"_s);
             Click(&dialog, "ToolButtonSave");
         },
         [&] {
             TDmRecords stored(Global.get());
             stored.Open(Repairs);
             stored.GetData(FilterEquals(u"Id"_s, FirstRepair));
             return stored.CdsRecords()->FieldByName(u"F003"_s)->AsString();
         },
         u"新机型乙"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Errors.clear();
        c.typeAndSave();
        EXPECT_EQ(Errors, QStringList());
        EXPECT_EQ(c.stored(), c.expected);
    }
}

// 添加列 right after a module is made: the cursor waits in the new column's 列名, so the name
// typed at once is the column's.
TEST_F(TypedCells, AddingAColumnPutsTheCursorInItsName) {
    TFrameDesignCenter centre(Host());
    ShowHost();
    Dialogs = [](QDialog& d) {
        if (auto* name = qobject_cast<TFormNewModule*>(&d)) {
            name->EditModuleName()->setText(u"报价"_s);
            name->ButtonOkClick();
        }
        return d.result();
    };
    centre.SpeedButtonNewEmptyModuleClick();
    TFrameDesignModuleT* designer = centre.FrameDesignModuleT();
    ASSERT_TRUE(designer);
    Click(designer, "ToolButtonAppend");
    TSumDBGrid* grid = designer->DBGrid1();
    QWidget* editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && grid->isAncestorOf(editor)) << "a cell is open";
    EXPECT_EQ(grid->currentIndex().column(), grid->FindColumnByName(u"DisplayLabel"_s)->Index());
    EXPECT_EQ(grid->currentIndex().row(), grid->model()->rowCount() - 1);
    TypeText(editor, u"单价"_s);
    Click(designer, "ToolButtonSave");
    EXPECT_EQ(Errors, QStringList());
    EXPECT_EQ(
        StoredLabel(u"报价"_s, designer->DmFields()->CdsFields()->FieldByName(u"FieldName"_s)->AsString()),
        u"单价"_s);
}

namespace {

using TBillCells = std::vector<std::pair<QString, QString>>;

// A family's bill: its head's choices, one line, the line cell typed and what is typed there.
struct TTypedBill {
    QString billType;
    std::function<std::unique_ptr<TFormBillEditBase>()> form;
    TBillCells head;
    TBillCells line;
    QString cell;
    QString typed;
    QString again; // typed on another opening
    // The cell's grid, when not the lines' (a till's pay lines), and the row the bill has there.
    QString grid = u"SumDBGrid1"_s;
    TBillCells gridRow = {};
    // The save's refusal of the typed value (a till paid short): it shows that the value typed is
    // the one the save weighed; the dialog stays open on it.
    QString refusal = {};
};

template <class T> std::function<std::unique_ptr<TFormBillEditBase>()> BillForm() {
    return [] { return std::make_unique<T>(); };
}

TClientDataSet* BillHead(TFormBillEditBase& Bill) {
    return Child<TDBEdit>(&Bill, "DBEditSerialNo")->DataSource()->DataSet();
}

TSumDBGrid* BillLines(TFormBillEditBase& Bill, const QString& Grid = u"SumDBGrid1"_s) {
    return Child<TSumDBGrid>(&Bill, Grid);
}

void SetCells(TClientDataSet* Rows, const TBillCells& Cells) {
    for (const auto& [field, value] : Cells)
        Rows->FieldByName(field)->setAsString(value);
}

} // namespace

class TypedBillCells : public TypedCells {
protected:
    void SetUp() override {
        TypedCells::SetUp();
        // The part is a gift of one point a piece; parts and a phone lie in the main depot.
        (*Server)->db().exec(u"INSERT INTO Gift (CompanyCode, ProductId, Bonuse) VALUES (?, ?, 10000)"_s,
                             {dc::CompanyCode, PartId});
        Receive(MainDepotId, u"总仓"_s, {{Part, QString(), 20}});
    }

    std::vector<TTypedBill> Bills() const {
        const TBillCells depot{{u"DepotId"_s, MainDepotId}, {u"DepotName"_s, u"总仓"_s}};
        const auto join = [](TBillCells a, const TBillCells& b) {
            a.insert(a.end(), b.begin(), b.end());
            return a;
        };
        const TBillCells vendor{{u"PartnerId"_s, Vendor}, {u"PartnerName"_s, u"拣选测试供货商"_s}};
        const TBillCells customer{{u"PartnerId"_s, md::KnownCustomId},
                                  {u"PartnerName"_s, md::KnownCustomName}};
        const TBillCells member{{u"MemberId"_s, dmem::KnownMemberId},
                                {u"Mobile"_s, dmem::KnownMobile},
                                {u"MemberName"_s, dmem::KnownName}};
        const TBillCells part{{u"ProductCode"_s, Part}, {u"Quantity"_s, u"2"_s}};
        const TBillCells priced = join(part, {{u"Price"_s, u"10"_s}});
        return {
            {u"采购入库单"_s, BillForm<TFormInOutEdit>(), join(depot, vendor), priced, u"Quantity"_s, u"7"_s,
             u"6"_s},
            {u"库存盘盈单"_s, BillForm<TFormStockAdjustEdit>(), depot, priced, u"Quantity"_s, u"7"_s, u"6"_s},
            {u"外部调拨单"_s,
             BillForm<TFormMoveEdit>(),
             {{u"FromDepotId"_s, MainDepotId},
              {u"FromDepotName"_s, u"总仓"_s},
              {u"ToNodeId"_s, dc::WalkNodeId},
              {u"ToNodeName"_s, dc::WalkNodeName}},
             part,
             u"Quantity"_s,
             u"3"_s,
             u"4"_s},
            {u"零售出库单"_s,
             BillForm<TFormRetailEdit>(),
             {},
             join(priced, depot),
             u"Remark"_s,
             u"包装完好"_s,
             u"外包装破损"_s},
            {u"零售出库单"_s,
             BillForm<TFormRetailEdit>(),
             {},
             join(priced, depot),
             u"PayTotal"_s,
             u"18"_s,
             u"19"_s,
             u"SumDBGridPay"_s,
             {{u"PayType"_s, u"现金"_s}, {u"PayTotal"_s, u"20"_s}},
             u"支付金额加上赊欠金额不等于单据金额"_s},
            {u"采购订单"_s, BillForm<TFormB2BIndentEdit>(), join(depot, vendor), priced, u"Quantity"_s,
             u"7"_s, u"6"_s},
            {u"礼品兑换订单"_s, BillForm<TFormGiftExchangeIndentEdit>(), member, part, u"Quantity"_s, u"3"_s,
             u"4"_s},
            {u"渠道出库单"_s, BillForm<TFormChannelInOutEdit>(), join(depot, customer), part, u"Quantity"_s,
             u"3"_s, u"4"_s},
            {u"应收调账单"_s,
             BillForm<TFormBalanceAdjustEdit>(),
             {},
             join(customer, {{u"Total"_s, u"100"_s}}),
             u"Total"_s,
             u"250"_s,
             u"260"_s},
        };
    }

    // A saved, unapproved bill of the family; its number.
    QString Saved(const TTypedBill& B) {
        std::unique_ptr<TFormBillEditBase> d = B.form();
        d->Open(B.billType, QString());
        TClientDataSet* head = BillHead(*d);
        if (head->State() == dsBrowse) head->Edit();
        SetCells(head, B.head);
        TClientDataSet* lines = BillLines(*d)->DataSource()->DataSet();
        lines->Append();
        SetCells(lines, B.line);
        lines->Post();
        if (!B.gridRow.empty()) {
            TClientDataSet* rows = BillLines(*d, B.grid)->DataSource()->DataSet();
            rows->Append();
            SetCells(rows, B.gridRow);
            rows->Post();
        }
        d->ToolButtonSaveClick();
        return head->FieldByName(u"SerialNo"_s)->AsString();
    }

    // The bill as the server keeps it: its state and the typed cell of its line.
    std::pair<QString, QString> Stored(const TTypedBill& B, const QString& Serial) {
        std::unique_ptr<TFormBillEditBase> d = B.form();
        d->Open(B.billType, Serial);
        TClientDataSet* rows = BillLines(*d, B.grid)->DataSource()->DataSet();
        return {BillHead(*d)->FieldByName(u"State"_s)->AsString(), rows->FieldByName(B.cell)->AsString()};
    }

    // The saved bill opened and shown, its line's cell typed into and left open.
    std::unique_ptr<TFormBillEditBase> TypedInto(const TTypedBill& B, const QString& Serial,
                                                 const QString& Text) {
        std::unique_ptr<TFormBillEditBase> d = B.form();
        d->Open(B.billType, Serial);
        ShowActive(d.get());
        TypeIntoCell(BillLines(*d, B.grid), 0, B.cell, Text);
        return d;
    }
};

// On a saved bill of each family a line cell typed into and left open makes the bill changed at
// the first key: 保存 F2 and 取消 wake, 审核 F3 greys (neither a click nor F3 approves), closing
// the window asks "是否保存数据？" and saves it on 是, and 保存 clicked stores the value (or weighs
// it: a till paid short is refused with the typed amount on screen).
TEST_F(TypedBillCells, ACellTypedOnASavedBillIsSavedNeverApprovedPast) {
    for (const TTypedBill& b : Bills()) {
        SCOPED_TRACE((b.billType + u' ' + b.cell).toStdString());
        Errors.clear();
        const QString serial = Saved(b);
        ASSERT_FALSE(serial.isEmpty()) << Errors.join(u';').toStdString();
        const QString before = Stored(b, serial).second;
        const auto shown = [&](TFormBillEditBase* d) {
            return BillLines(*d, b.grid)->DataSource()->DataSet()->FieldByName(b.cell)->AsString();
        };
        const QStringList refused = b.refusal.isEmpty() ? QStringList() : QStringList{b.refusal};
        {
            SCOPED_TRACE("审核");
            auto d = TypedInto(b, serial, b.typed);
            EXPECT_TRUE(Child<QAbstractButton>(d.get(), "ToolButtonSave")->isEnabled());
            EXPECT_TRUE(Child<QAbstractButton>(d.get(), "ToolButtonCancel")->isEnabled());
            EXPECT_FALSE(Child<QAbstractButton>(d.get(), "ToolButtonApprove")->isEnabled());
            Click(d.get(), "ToolButtonApprove");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
            EXPECT_EQ(Stored(b, serial), std::pair(u"未审核"_s, before));
            Answers = {QMessageBox::No};
            d->close();
            Answers.clear();
            EXPECT_EQ(Errors, QStringList());
        }
        {
            SCOPED_TRACE("close");
            auto d = TypedInto(b, serial, b.typed);
            Questions.clear();
            Answers = {QMessageBox::Yes};
            d->close();
            Answers.clear();
            EXPECT_EQ(Questions, QStringList{u"是否保存数据？"_s});
            EXPECT_EQ(Errors, refused);
            if (refused.isEmpty()) {
                EXPECT_FALSE(d->isVisible());
                EXPECT_EQ(Stored(b, serial).second, b.typed);
            } else {
                EXPECT_TRUE(d->isVisible());
                EXPECT_EQ(shown(d.get()), b.typed);
                Answers = {QMessageBox::No};
                d->close();
                Answers.clear();
            }
        }
        {
            SCOPED_TRACE("保存");
            Errors.clear();
            auto d = TypedInto(b, serial, b.again);
            Click(d.get(), "ToolButtonSave");
            EXPECT_EQ(Errors, refused);
            EXPECT_EQ(refused.isEmpty() ? Stored(b, serial).second : shown(d.get()), b.again);
            Answers = {QMessageBox::No};
            d->close();
            Answers.clear();
        }
    }
}
