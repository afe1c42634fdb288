/*
 * Edit dialog for purchase and wholesale orders, two bill types that share one layout and one data
 * module. The constructor builds the controls before the type is known, and ShapeDialog then
 * adapts captions and visibility to it. The head pickers write partner, shop and depot into the
 * head record, and AddLines turns picked products into order lines. From an open order the user
 * can start the stock bill that executes it, which closes this dialog. Side dialogs show the
 * partner's balance and the stock available for a line.
 */
#include "erp/orders/FormB2BIndentEdit.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "erp/masterdata/DmProductTradePrice.h"
#include "erp/masterdata/FormSelectAddressBook.h"
#include "erp/orders/DmB2BIndent.h"
#include "erp/orders/FormAvailableQuantity.h"
#include "erp/orders/FormPartnerBalanceAndLimit.h"
#include "erp/orders/OrderDialogs.h"
#include "erp/workspace/FormInOutEdit.h"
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
#include "toolkit/SumDBGrid.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Compared as whole strings with the module's BillType. Any other type makes the partner, stock
// bill and delivery choices throw, while Wholesale simply answers false.
const QString PurchaseOrder = u"采购订单"_s;
const QString WholesaleOrder = u"批发订单"_s;

} // namespace

TFormB2BIndentEdit::TFormB2BIndentEdit(QWidget* Parent)
    : TFormBillEditBase(Parent,
                        {.HeadSource = u"DsB2BIndent"_s,
                         .LineSource = u"DsB2BIndentDtl"_s,
                         .Buttons = {.Save = TBillNodeRule::Any,
                                     .Approve = TBillNodeRule::Any,
                                     .UnApprove = TBillNodeRule::Any,
                                     .Note = TBillNodeRule::Any,
                                     .Delete = TBillNodeRule::Any},
                         .ImportKeyFields = u"ProductCode"_s,
                         .Order = true,
                         // What the goods of a purchase order will cost.
                         .PriceFigures = {{u"成本价"_s, {u"采购订单"_s}, {u"Price"_s, u"Total"_s}}}}) {
    setObjectName(u"FormB2BIndentEdit"_s);
    // The form owns the module as its QObject parent. It has to exist before BindModule, and most
    // handlers below read the bill type from it.
    m_dmB2BIndent = new TDmB2BIndent(this);
    BindModule(m_dmB2BIndent);

    // This button is looked up and not made here, because the base form already has it. It only
    // needs its place beside the handler field.
    QPushButton* handler = findChild<QPushButton*>(u"ButtonSelectHandler"_s);
    QPushButton* partner =
        HeadPicker(u"ButtonSelectPartner"_s, u"F9"_s, Qt::Key_F9, [this] { ButtonSelectPartnerClick(); });
    m_buttonSelectNode =
        HeadPicker(u"ButtonSelectNode"_s, u"F7"_s, Qt::Key_F7, [this] { ButtonSelectNodeClick(); });
    QPushButton* depot =
        HeadPicker(u"ButtonSelectDepot"_s, u"F8"_s, Qt::Key_F8, [this] { ButtonSelectDepotClick(); });
    m_buttonBalance = HeadPicker(u"ButtonBalance"_s, u"应收账款及信用额度 F10"_s, Qt::Key_F10,
                                 [this] { ButtonBalanceClick(); });
    AddHeadField(0, 0, u"往来单位"_s, HeadEdit(u"DBEditPartnerName"_s, u"PartnerName"_s, true), partner);
    AddHeadField(0, 1, u"地址"_s, HeadEdit(u"DBEditPartnerAddr"_s, u"PartnerAddr"_s, true));
    AddHeadField(0, 2, u"联系人"_s, HeadEdit(u"DBEditLinkMan"_s, u"LinkMan"_s, true));
    AddHeadField(1, 0, u"手机"_s, HeadEdit(u"DBEditMobile"_s, u"Mobile"_s, true));
    AddHeadField(1, 1, u"单据日期"_s, HeadEdit(u"DBDateTimePickerBillDate"_s, u"BillDate"_s, false));
    AddHeadField(1, 2, u"单据编号"_s, HeadEdit(u"DBEditSerialNo"_s, u"SerialNo"_s, true));
    AddHeadField(2, 0, u"门店"_s, HeadEdit(u"DBEditNodeName"_s, u"NodeName"_s, true), m_buttonSelectNode);
    AddHeadField(2, 1, u"经手人"_s, HeadEdit(u"DBEditHandler"_s, u"Handler"_s, true), handler);
    AddHeadField(2, 2, u"仓库"_s, HeadEdit(u"DBEditDepotName"_s, u"DepotName"_s, true), depot);
    auto* note = MakeDB<TDBMemo>(u"DBMemoNote"_s, u"Note"_s);
    note->setFixedHeight(note->fontMetrics().lineSpacing() * 2 + 10);
    HeadGrid()->addWidget(new QLabel(u"备注"_s, this), 3, 0);
    // The grid is eight columns wide: label in 0, note in 1 to 5, balance button in 6 and 7. The
    // address row below spans all eight, so a change of width touches both rows.
    HeadGrid()->addWidget(note, 3, 1, 1, 5);
    HeadGrid()->addWidget(m_buttonBalance, 3, 6, 1, 2);

    SetLineColumns(
        {u"ProductType"_s, u"ShopProductName"_s, u"ProductCode"_s, u"ProductUnit"_s, u"Quantity"_s,
         u"Price"_s, u"Total"_s, u"ExecuteQuantity"_s},
        {u"ProductType"_s, u"ShopProductName"_s, u"ProductUnit"_s, u"Total"_s, u"ExecuteQuantity"_s},
        {u"Quantity"_s, u"Price"_s});
    QToolButton* available = MakeToolButton(u"ToolButtonAvailableQuantity"_s, u"可用库存"_s,
                                            [this] { ToolButtonAvailableQuantityClick(); });
    InsertLineTool(this, available);
    ConnectGuarded(LineGrid(), &QAbstractItemView::doubleClicked, this,
                   [this] { ToolButtonAvailableQuantityClick(); });

    // The shop's address and telephone, and the button that executes an open order.
    auto* bottom = new QHBoxLayout;
    auto* nodeAddr = HeadEdit(u"DBEditNodeAddr"_s, u"NodeAddr"_s, true);
    auto* nodeTel = HeadEdit(u"DBEditNodeTel"_s, u"NodeTel"_s, true);
    bottom->addWidget(new QLabel(u"门店地址"_s, this));
    bottom->addWidget(nodeAddr, 2);
    bottom->addWidget(new QLabel(u"门店电话"_s, this));
    bottom->addWidget(nodeTel, 1);
    // The caption is provisional, since ShapeDialog replaces it to suit the bill type.
    m_buttonCreateBill = HeadPicker(u"ButtonCreateBill"_s, u"创建批发出库单 F11"_s, Qt::Key_F11,
                                    [this] { ButtonCreateBillClick(); });
    bottom->addWidget(m_buttonCreateBill);
    HeadGrid()->addLayout(bottom, 4, 0, 1, 8);

    AddDeliveryTab({.Name = u"InOutDtl"_s, .Export = true});
    AddShippingPrintMenu(false);
}

bool TFormB2BIndentEdit::Wholesale() const {
    return m_dmB2BIndent->BillType() == WholesaleOrder;
}

// Holds the settings that depend on the bill type or the user, which the constructor cannot know
// because no bill is open yet. The balance button is for wholesale customers only, and only
// head-office users may pick the shop.
void TFormB2BIndentEdit::ShapeDialog() {
    SetSumTabVisible(false);
    SetCostTabsVisible(false);
    SetCodeBoxVisible(false);
    SetCopyPriceVisible(false);
    LineGrid()->setSumFields(u"Quantity;Total"_s);
    LineGrid()->setSortFields(u"ProductType;ShopProductName"_s);
    m_buttonSelectNode->setVisible(HeadOfficeUser());
    m_buttonBalance->setVisible(Wholesale());
    m_buttonCreateBill->setText(Wholesale() ? u"创建批发出库单 F11"_s : u"创建采购入库单 F11"_s);
}

// The base sets its own buttons first. Only an order in the open state can be executed, so drafts
// and completed orders leave the button disabled.
void TFormB2BIndentEdit::InnerSetButtonState() {
    TFormBillEditBase::InnerSetButtonState();
    // Skipped while the pointer is null: the constructor binds the module well before it makes
    // this button.
    if (m_buttonCreateBill) m_buttonCreateBill->setEnabled(HeadText(u"State"_s) == u"未执行"_s);
}

// Stops the user from going on without a partner, which the order and the stock bill made from it
// both need.
void TFormB2BIndentEdit::CheckHeadChoices() {
    if (HeadText(u"PartnerId"_s).isEmpty()) throw EKvoError(u"请先选择往来单位"_s);
}

void TFormB2BIndentEdit::ButtonSelectPartnerClick() {
    const QString type = m_dmB2BIndent->BillType();
    // Without this test an unknown type would fall into the wholesale branch below and offer the
    // wrong list of partners.
    if (type != PurchaseOrder && type != WholesaleOrder) throw EKvoError(u"错误的单据类型: "_s + type);
    SelectHeadPartner(type == PurchaseOrder ? u"上游供货商"_s : u"下游批发商"_s);
}

void TFormB2BIndentEdit::ButtonSelectNodeClick() {
    TFormSelectAddressBook::Choose(
        this, u"下属门店"_s,
        [this](TClientDataSet* Row) {
            TClientDataSet* head = CdsHead();
            const QString id = Row->FieldByName(u"AddressBookId"_s)->AsString();
            // Picking the shop already set changes nothing. Returning here keeps the chosen depot,
            // which would otherwise be cleared, and does not put the head into edit.
            if (id.compare(HeadText(u"NodeId"_s), Qt::CaseInsensitive) == 0) return;
            // Edit is called only when the head is not being edited or inserted already, so
            // changes in progress are kept.
            if (!IsEditing(head)) head->Edit();
            head->FieldByName(u"NodeId"_s)->setAsString(id);
            head->FieldByName(u"NodeName"_s)->setAsString(Row->FieldByName(u"AddressBookName"_s)->AsString());
            // Another shop's order ships from one of its own depots.
            head->FieldByName(u"DepotId"_s)->setAsString(QString());
            head->FieldByName(u"DepotName"_s)->setAsString(QString());
        },
        {.OnlyOnce = true, .Hide = {HeadText(u"NodeId"_s)}});
    // Runs even when no shop was picked; it only brings the buttons back in line with the head.
    InnerSetButtonState();
}

void TFormB2BIndentEdit::ButtonSelectDepotClick() {
    SelectHeadDepot();
    InnerSetButtonState();
}

// A balance belongs to a partner, so without one the user gets a message and no dialog. The id is
// handed over before the dialog is shown.
void TFormB2BIndentEdit::ButtonBalanceClick() {
    const QString partner = HeadText(u"PartnerId"_s);
    if (partner.isEmpty()) throw EKvoError(u"请选往来单位"_s);
    TFormPartnerBalanceAndLimit balance(this);
    balance.PartnerId = partner;
    ExecModal(balance);
}

// Starts a goods receipt for a purchase order or a goods issue for a wholesale order. Only the
// partner is carried over from here; no lines are copied. This dialog closes afterwards whether or
// not the bill was changed.
void TFormB2BIndentEdit::ButtonCreateBillClick() {
    const QString type = m_dmB2BIndent->BillType();
    QString billType;
    if (type == PurchaseOrder)
        billType = u"采购入库单"_s;
    else if (type == WholesaleOrder)
        billType = u"批发出库单"_s;
    else
        throw EKvoError(u"未定义的订单类别: "_s + type);
    {
        // The bill form lives on the stack with this form as its parent. The block destroys it
        // before close() runs, so it cannot outlive or be deleted by its parent.
        TFormInOutEdit bill(this);
        bill.Open(billType, QString());
        bill.SetPartnerId(HeadText(u"PartnerId"_s));
        ExecModal(bill);
        // Passes the change on, so whoever opened this order can tell that its data may be out of
        // date.
        if (bill.DataChanged()) MarkDataChanged();
    }
    close();
}

// Creates a price module for this one lookup and drops it on return, so no price is kept between
// picks.
Currency TFormB2BIndentEdit::GetTradePrice(const QString& ProductId) {
    TDmProductTradePrice prices(this);
    return prices.PriceOf(ProductId);
}

// Collects the products already on the order and hides them in the picker, because an order holds
// a product only once. The picker stays open for several picks, and each one becomes a line at its
// trade price.
void TFormB2BIndentEdit::AddLines() {
    QStringList held;
    TClientDataSet* lines = CdsLines();
    {
        // The loop runs the cursor to the end, and the scope puts it back on the user's line. It
        // ends before the picker opens, so new lines are not added under it.
        TQuietScope quiet(lines, qsKeepPosition);
        for (lines->First(); !lines->Eof(); lines->Next())
            held << lines->FieldByName(u"ProductId"_s)->AsString();
    }
    TFormSelectProduct::Choose(this,
                               [this](TClientDataSet* Row) {
                                   // The product is marked as having no unique code whatever its
                                   // master data says, so entering the line does not ask for one.
                                   TPickedProduct p = ProductOf(Row->FieldByName(u"ProductId"_s)->AsString());
                                   // Orders carry no codes.
                                   p.HasUniqueCode = u"无唯一码"_s;
                                   InputLines(p, GetTradePrice(p.ProductId), true, false);
                               },
                               {.OnlyOnce = false, .Hide = held});
    LinesAdded();
}

// Shared by the tool button and a double click on the grid. Without a current product it returns
// silently, since a double click can also land on an empty grid.
void TFormB2BIndentEdit::ToolButtonAvailableQuantityClick() {
    const QString product =
        CdsLines()->Active() ? CdsLines()->FieldByName(u"ProductId"_s)->AsString() : QString();
    if (product.isEmpty()) return;
    TFormAvailableQuantity available(this);
    available.Open(HeadText(u"NodeId"_s), product);
    ExecModal(available);
}

// The delivery tab belongs to this dialog, so its export gets a name of its own; every other tab
// is named by the base.
QString TFormB2BIndentEdit::ExportShortName(int Tab) const {
    if (PageControl()->currentWidget() == DeliveryTab()) return m_dmB2BIndent->ExportShortName(u"发货记录"_s);
    return TFormBillEditBase::ExportShortName(Tab);
}

// Goods of a purchase order come in and are listed as receipts; those of a wholesale order go out
// as issues. An unknown type throws, so it is not shown as one of the two.
TDeliveryRecords TFormB2BIndentEdit::DeliveryKind() const {
    const QString type = m_dmB2BIndent->BillType();
    if (type != PurchaseOrder && type != WholesaleOrder) throw EKvoError(u"错误的单据类别: "_s + type);
    return type == PurchaseOrder ? TDeliveryRecords::Receipts : TDeliveryRecords::Issues;
}
