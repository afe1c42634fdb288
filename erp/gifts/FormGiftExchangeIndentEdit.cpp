#include "erp/gifts/FormGiftExchangeIndentEdit.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/KvoCommon.h"
#include "erp/gifts/DmGiftExchange.h"
#include "erp/gifts/DmGiftExchangeIndent.h"
#include "erp/workspace/DmStock.h"
#include "erp/workspace/FormInputQuantity.h"
#include "erp/workspace/FormSelectProduct.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/QuietScope.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "platform/dbctrls/DBMemo.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/FormImportData.h"
#include "toolkit/FormPrint.h"
#include "toolkit/SumDBGrid.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

using namespace Qt::StringLiterals;

TFormGiftExchangeIndentEdit::TFormGiftExchangeIndentEdit(QWidget* Parent)
    : TFormBillEditBase(Parent, {.HeadSource = u"DsGiftExchangeIndent"_s,
                                 .LineSource = u"DsGiftExchangeIndentDtl"_s,
                                 .Buttons = {.Save = TBillNodeRule::Any,
                                             .Approve = TBillNodeRule::Any,
                                             .UnApprove = TBillNodeRule::Any,
                                             .Note = TBillNodeRule::Any,
                                             .Delete = TBillNodeRule::Any},
                                 .BillDateRightOnNode = true,
                                 .ImportKeyFields = u"ProductCode"_s,
                                 .Order = true,
                                 .Alert = false}) {
    setObjectName(u"FormGiftExchangeIndentEdit"_s);
    m_dmGiftExchangeIndent = new TDmGiftExchangeIndent(this);
    BindModule(m_dmGiftExchangeIndent);

    QPushButton* handler = findChild<QPushButton*>(u"ButtonSelectHandler"_s);
    QPushButton* member =
        HeadPicker(u"ButtonSelectMember"_s, u"F7"_s, Qt::Key_F7, [this] { ButtonSelectMemberClick(); });
    QPushButton* card = HeadPicker(u"ButtonMemberBizList"_s, u"会员信息 F8"_s, Qt::Key_F8,
                                   [this] { ButtonMemberBizListClick(); });
    AddHeadField(0, 0, u"单据日期"_s, HeadEdit(u"DBDateTimePickerBillDate"_s, u"BillDate"_s, false));
    AddHeadField(0, 1, u"单据编号"_s, HeadEdit(u"DBEditSerialNo"_s, u"SerialNo"_s, true));
    AddHeadField(0, 2, u"经手人"_s, HeadEdit(u"DBEditHandler"_s, u"Handler"_s, true), handler);
    AddHeadField(1, 0, u"会员手机号"_s, HeadEdit(u"DBEditMobile"_s, u"Mobile"_s, true), member);
    AddHeadField(1, 1, u"会员姓名"_s, HeadEdit(u"DBEditMemberName"_s, u"MemberName"_s, true), card);
    AddHeadField(1, 2, u"门店"_s, HeadEdit(u"DBEditNodeName"_s, u"NodeName"_s, true));
    auto* note = MakeDB<TDBMemo>(u"DBMemoNote"_s, u"Note"_s);
    note->setFixedHeight(note->fontMetrics().lineSpacing() * 2 + 10);
    HeadGrid()->addWidget(new QLabel(u"备注"_s, this), 2, 0);
    HeadGrid()->addWidget(note, 2, 1, 1, 7);

    SetLineColumns({u"ProductType"_s, u"ShopProductName"_s, u"ProductCode"_s, u"ProductUnit"_s, u"Quantity"_s,
                    u"Bonuse"_s, u"TotalBonuse"_s, u"ExecuteQuantity"_s},
                   {u"ProductType"_s, u"ShopProductName"_s, u"ProductUnit"_s, u"Bonuse"_s, u"TotalBonuse"_s,
                    u"ExecuteQuantity"_s},
                   {u"Quantity"_s});
    SetCopyPriceVisible(false);

    AddDeliveryTab({.Name = u"OutStockDtl"_s, .Prefix = u"Out"_s});
}

void TFormGiftExchangeIndentEdit::ShapeDialog() {
    SetSumTabVisible(false);
    SetCostTabsVisible(false);
    SetCodeBoxVisible(false);
    LineGrid()->setSumFields(u"Quantity;TotalBonuse"_s);
    LineGrid()->setSortFields(QString());
}

void TFormGiftExchangeIndentEdit::ButtonSelectMemberClick() {
    SelectHeadMember([this](TClientDataSet* Member) { MemberSelected(Member); });
}

void TFormGiftExchangeIndentEdit::MemberSelected(TClientDataSet* Member) {
    TakeHeadMember(Member);
}

void TFormGiftExchangeIndentEdit::ButtonMemberBizListClick() {
    ShowHeadMemberCard();
}

void TFormGiftExchangeIndentEdit::AddLines() {
    if (HeadText(u"MemberId"_s).isEmpty()) throw EKvoError(u"请先选择会员手机号"_s);
    QStringList held;
    TClientDataSet* lines = CdsLines();
    {
        TQuietScope quiet(lines, qsKeepPosition);
        for (lines->First(); !lines->Eof(); lines->Next())
            held << lines->FieldByName(u"ProductId"_s)->AsString();
    }
    TFormSelectProduct::Choose(
        this,
        [this](TClientDataSet* Row) {
            TPickedProduct p = ProductOf(Row->FieldByName(u"ProductId"_s)->AsString());
            // Orders carry no codes.
            p.HasUniqueCode = u"无唯一码"_s;
            InputLines(p, Currency(), false, false);
        },
        {.OnlyOnce = false, .Hide = held, .Only = GiftProductIds(m_dmGiftExchangeIndent->Global())});
    LinesAdded();
}

void TFormGiftExchangeIndentEdit::FillLine(TClientDataSet* Lines) {
    SetFieldMoney(Lines->FieldByName(u"Bonuse"_s),
                  m_dmGiftExchangeIndent->GiftBonuse(Lines->FieldByName(u"ProductId"_s)->AsString()));
}

void TFormGiftExchangeIndentEdit::CheckImportChoices() {
    if (HeadText(u"MemberId"_s).isEmpty()) throw EKvoError(u"请先输入会员手机号"_s);
}

void TFormGiftExchangeIndentEdit::CheckImportColumns(TFormImportData* Import) {
    TFormBillEditBase::CheckImportColumns(Import);
    // The bonus comes from the gift list, never from a sheet.
    RefuseImportColumn(Import, u"抵扣奖励金"_s);
}

QString TFormGiftExchangeIndentEdit::ExportShortName(int Tab) const {
    Q_UNUSED(Tab)
    return m_dmGiftExchangeIndent->ExportShortName(u"("_s + HeadText(u"MemberName"_s) + u')', false);
}

void TFormGiftExchangeIndentEdit::SpeedButtonPrintClick() {
    if (PageControl()->currentWidget() != DeliveryTab()) {
        PrintBill();
        return;
    }
    if (HeadText(u"State"_s) == u"未审核") throw EKvoError(u"不能打印未审核的单据"_s);
    TDmGlobal& g = m_dmGiftExchangeIndent->Global();
    g.DmErpPermission()->CheckPermission(u"礼品兑换订单"_s, u"打印"_s, HeadText(u"NodeId"_s), true);
    TFormPrint print(this, &g);
    print.setMasterDataset(CdsHead());
    print.setExcelOnly(true);
    ExecModal(print);
}
