/*
 * Runs the edit dialog of a transfer order between two shops on top of the bill dialog base. The
 * constructor binds the data module and lays out head and line columns; ShapeDialog then shows or
 * hides controls by the kind of user. The two shop pickers write an id and a name into the head
 * record, and the head checks, the handler choice, the stock lookup and the export name read those
 * head fields back. Picked products go in without a price, and the delivery records have their
 * price figures masked as they are read.
 */
#include "erp/orders/FormMoveIndentEdit.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "erp/masterdata/FormSelectAddressBook.h"
#include "erp/orders/DmMoveIndent.h"
#include "erp/orders/FormAvailableQuantity.h"
#include "erp/orders/OrderDialogs.h"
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
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// The style sheet wants red-green-blue; the value behind it is the same pale yellow in
// blue-green-red order.
const QString PaleStyle = u"background-color: #FFFFD9;"_s; // $D9FFFF

} // namespace

TFormMoveIndentEdit::TFormMoveIndentEdit(QWidget* Parent)
    : TFormBillEditBase(Parent, {.HeadSource = u"DsMoveIndent"_s,
                                 .LineSource = u"DsMoveIndentDtl"_s,
                                 .Buttons = {.Save = TBillNodeRule::Any,
                                             .Approve = TBillNodeRule::Any,
                                             .UnApprove = TBillNodeRule::Any,
                                             .Note = TBillNodeRule::Any,
                                             .Delete = TBillNodeRule::Any},
                                 .ExportWithPartner = false,
                                 .ImportKeyFields = u"ProductCode"_s,
                                 .Order = true}) {
    setObjectName(u"FormMoveIndentEdit"_s);
    m_dmMoveIndent = new TDmMoveIndent(this);
    BindModule(m_dmMoveIndent);

    // Not made here but looked up by object name among the children that exist already, so
    // renaming it elsewhere compiles and yields null.
    QPushButton* handler = findChild<QPushButton*>(u"ButtonSelectHandler"_s);
    m_buttonSelectFromNode =
        HeadPicker(u"ButtonSelectFromNode"_s, u"F7"_s, Qt::Key_F7, [this] { ButtonSelectFromNodeClick(); });
    m_buttonSelectToNode =
        HeadPicker(u"ButtonSelectToNode"_s, u"F8"_s, Qt::Key_F8, [this] { ButtonSelectToNodeClick(); });
    m_fromNodeName = HeadEdit(u"DBEditFromNodeName"_s, u"FromNodeName"_s, true);
    m_toNodeName = HeadEdit(u"DBEditToNodeName"_s, u"ToNodeName"_s, true);
    AddHeadField(0, 0, u"单据编号"_s, HeadEdit(u"DBEditSerialNo"_s, u"SerialNo"_s, true));
    AddHeadField(0, 1, u"单据日期"_s, HeadEdit(u"DBDateTimePickerBillDate"_s, u"BillDate"_s, false));
    AddHeadField(0, 2, u"经手人"_s, HeadEdit(u"DBEditHandler"_s, u"Handler"_s, true), handler);
    AddHeadField(1, 0, u"调出门店"_s, m_fromNodeName, m_buttonSelectFromNode);
    AddHeadField(1, 1, u"调入门店"_s, m_toNodeName, m_buttonSelectToNode);
    auto* note = MakeDB<TDBMemo>(u"DBMemoNote"_s, u"Note"_s);
    // Room for two text lines plus 10 pixels of margin: a line spacing of 16 gives a height of 42.
    note->setFixedHeight(note->fontMetrics().lineSpacing() * 2 + 10);
    HeadGrid()->addWidget(new QLabel(u"备注"_s, this), 2, 0);
    HeadGrid()->addWidget(note, 2, 1, 1, 7);

    SetLineColumns({u"ProductType"_s, u"ShopProductName"_s, u"ProductCode"_s, u"ProductUnit"_s, u"Quantity"_s,
                    u"ExecuteQuantity"_s},
                   {u"ProductType"_s, u"ShopProductName"_s, u"ProductUnit"_s, u"ExecuteQuantity"_s},
                   {u"Quantity"_s});
    InsertLineTool(this, MakeToolButton(u"ToolButtonAvailableQuantity"_s, u"可用库存"_s,
                                        [this] { ToolButtonAvailableQuantityClick(); }));
    // A double click on a line is a second way to the stock lookup of the tool button.
    ConnectGuarded(LineGrid(), &QAbstractItemView::doubleClicked, this,
                   [this] { ToolButtonAvailableQuantityClick(); });

    AddDeliveryTab({.Name = u"InOutDtl"_s, .PriceLabel = u"考核价", .PriceEditFormat = false});
}

void TFormMoveIndentEdit::ShapeDialog() {
    SetSumTabVisible(false);
    SetCostTabsVisible(false);
    SetCodeBoxVisible(false);
    SetCopyPriceVisible(false);
    LineGrid()->setSumFields(u"Quantity;Total"_s);
    LineGrid()->setSortFields(u"ProductType;ShopProductName"_s);
    // Administrators choose both shops; the head office sends, a shop orders for itself.
    TDmGlobal& g = m_dmMoveIndent->Global();
    const bool admin = g.IsSa() || g.IsAssistant();
    const bool headOffice = HeadOfficeUser();
    // A shop's user gets neither picker and sees both names pale; a head office user who is no
    // administrator picks the receiving shop and sees the sending one pale; an administrator gets
    // both pickers and no pale field.
    m_buttonSelectFromNode->setVisible(admin);
    m_buttonSelectToNode->setVisible(admin || headOffice);
    if (!admin) m_fromNodeName->setStyleSheet(PaleStyle);
    if (!admin && !headOffice) m_toNodeName->setStyleSheet(PaleStyle);
}

// The sending shop is tested first, so with both empty the message asks for that one. The
// exception ends whatever action called the check.
void TFormMoveIndentEdit::CheckHeadChoices() {
    if (HeadText(u"FromNodeId"_s).isEmpty()) throw EKvoError(u"请先选择调出门店"_s);
    if (HeadText(u"ToNodeId"_s).isEmpty()) throw EKvoError(u"请先选择调入门店"_s);
}

// The handler is one of the sending shop's.
QString TFormMoveIndentEdit::HandlerNode() const {
    const QString from = HeadText(u"FromNodeId"_s);
    // Without a sending shop there is no shop to take handlers from, so this stops with a message
    // instead of returning an empty id.
    if (from.isEmpty()) throw EKvoError(u"请先选择调出门店"_s);
    return from;
}

// Both pickers share this; the two field names decide which side of the transfer is written. The
// shop already in the head is hidden from the choice.
void TFormMoveIndentEdit::SelectNode(const QString& IdField, const QString& NameField) {
    TFormSelectAddressBook::Choose(this, u"下属门店"_s,
                                   [this, IdField, NameField](TClientDataSet* Row) {
                                       TClientDataSet* head = CdsHead();
                                       const QString id = Row->FieldByName(u"AddressBookId"_s)->AsString();
                                       // Ids are compared without regard to case, as the same id
                                       // may be spelled either way. Leaving here, before Edit,
                                       // keeps an unchanged choice from putting the head into edit
                                       // state.
                                       if (id.compare(HeadText(IdField), Qt::CaseInsensitive) == 0) return;
                                       if (!IsEditing(head)) head->Edit();
                                       // Id and name are set together: the checks and the stock
                                       // lookup go by the id, the head shows the name.
                                       head->FieldByName(IdField)->setAsString(id);
                                       head->FieldByName(NameField)->setAsString(
                                           Row->FieldByName(u"AddressBookName"_s)->AsString());
                                   },
                                   {.OnlyOnce = true, .Hide = {HeadText(IdField)}});
    // Runs once the chooser has returned, whether or not a shop was taken.
    InnerSetButtonState();
}

void TFormMoveIndentEdit::ButtonSelectFromNodeClick() {
    SelectNode(u"FromNodeId"_s, u"FromNodeName"_s);
}

void TFormMoveIndentEdit::ButtonSelectToNodeClick() {
    SelectNode(u"ToNodeId"_s, u"ToNodeName"_s);
}

// Collects the products already on the order so that the picker can hide them, then enters a line
// for each product picked.
void TFormMoveIndentEdit::AddLines() {
    QStringList held;
    TClientDataSet* lines = CdsLines();
    {
        // The walk moves the cursor of the set the grid shows. The braces end the quiet scope
        // before the picker opens, so the lines it adds are not entered under it.
        TQuietScope quiet(lines, qsKeepPosition);
        for (lines->First(); !lines->Eof(); lines->Next())
            held << lines->FieldByName(u"ProductId"_s)->AsString();
    }
    TFormSelectProduct::Choose(this,
                               [this](TClientDataSet* Row) {
                                   TPickedProduct p = ProductOf(Row->FieldByName(u"ProductId"_s)->AsString());
                                   // Ordered by quantity like any other product: no codes asked.
                                   p.HasUniqueCode = u"无唯一码"_s;
                                   InputLines(p, Currency(), false, false);
                               },
                               {.OnlyOnce = false, .Hide = held});
    // Called once after the picker closes, not per product.
    LinesAdded();
}

void TFormMoveIndentEdit::ToolButtonAvailableQuantityClick() {
    const QString product =
        CdsLines()->Active() ? CdsLines()->FieldByName(u"ProductId"_s)->AsString() : QString();
    // Covers both a closed lines set and an order without a current product; there is nothing to
    // look up then.
    if (product.isEmpty()) return;
    TFormAvailableQuantity available(this);
    // The stock that counts is that of the shop sending the goods, not of the one ordering them.
    available.Open(HeadText(u"FromNodeId"_s), product);
    ExecModal(available);
}

QString TFormMoveIndentEdit::ExportShortName(int Tab) const {
    Q_UNUSED(Tab)
    return m_dmMoveIndent->ExportShortName(u"("_s + HeadText(u"FromNodeName"_s) + u')', false);
}

void TFormMoveIndentEdit::DeliveryRecordsRead(TClientDataSet* Records) {
    // The assessment price and its amount only for those who may see it; quantities stay.
    if (!MaySee(u"考核价"_s))
        for (const QString& name : {u"Price"_s, u"Total"_s}) {
            // The text handler ignores the flag that tells display text from edit text, so a star
            // comes out in both cases.
            TField* f = Records->FieldByName(name);
            f->setDisplayFormat(u"*"_s);
            f->setEditFormat(u"*"_s);
            f->OnGetText = [](TField*, QString& Text, bool) { Text = u"*"_s; };
        }
}
