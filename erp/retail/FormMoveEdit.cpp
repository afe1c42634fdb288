/*
 * Takes a transfer between two shops through its states, with different rights for each side. The
 * State text and the user's shop together decide nearly everything: InnerSetButtonState turns them
 * into enabled buttons, ApproveBill and UnApproveBill use the state to choose between the sending
 * and the receiving step, and CostRecords chooses which records to show. Lines come from the stock
 * of the source depot or from a transfer order, so the head's shop and depot ids must be filled
 * before them. The head pickers write those ids together with the names shown.
 */
#include "erp/retail/FormMoveEdit.h"

#include "core/KvoCommon.h"
#include "erp/masterdata/FormSelectAddressBook.h"
#include "erp/retail/DmMove.h"
#include "erp/retail/FormConfirmMoveIn.h"
#include "erp/workspace/DmStock.h"
#include "erp/workspace/FormSelectDepot.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "platform/dbctrls/DBMemo.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/SumDBGrid.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// These texts are compared with the bill's State field, so they must match the stored values
// character for character.
const QString NewState = u"未审核"_s;
const QString OnTheWay = u"未确认"_s;
const QString Done = u"已完成"_s;

} // namespace

// Buttons is left at its defaults because the rules here depend on two shops and the state;
// InnerSetButtonState sets those buttons itself.
TFormMoveEdit::TFormMoveEdit(QWidget* Parent)
    : TFormBillEditBase(Parent, {.HeadSource = u"DsMove"_s,
                                 .LineSource = u"DsMoveDtl"_s,
                                 .Buttons = {},
                                 .BillDateRightOnNode = false,
                                 .ExportWithPartner = false}) {
    setObjectName(u"FormMoveEdit"_s);
    m_dmMove = new TDmMove(this);
    BindModule(m_dmMove);

    QPushButton* handler = findChild<QPushButton*>(u"ButtonSelectHandler"_s);
    QPushButton* from = HeadPicker(u"ButtonSelectFromDepotName"_s, u"F7"_s, Qt::Key_F7,
                                   [this] { ButtonSelectFromDepotNameClick(); });
    QPushButton* to = HeadPicker(u"ButtonSelectToNodeName"_s, u"F8"_s, Qt::Key_F8,
                                 [this] { ButtonSelectToNodeNameClick(); });
    AddHeadField(0, 0, u"单据编号"_s, HeadEdit(u"DBEditSerialNo"_s, u"SerialNo"_s, true));
    AddHeadField(0, 1, u"单据日期"_s, HeadEdit(u"DBDateTimePickerBillDate"_s, u"BillDate"_s, false));
    AddHeadField(0, 2, u"调出门店"_s, HeadEdit(u"DBEditFromNodeName"_s, u"FromNodeName"_s, true));
    AddHeadField(1, 0, u"调出仓库"_s, HeadEdit(u"DBEditFromDepotName"_s, u"FromDepotName"_s, true), from);
    AddHeadField(1, 1, u"调入门店"_s, HeadEdit(u"DBEditToNodeName"_s, u"ToNodeName"_s, true), to);
    // The receiving depot has no picker beside it. It is chosen in the confirmation dialog, and
    // this form itself merely clears it when the receiving shop changes.
    AddHeadField(1, 2, u"调入仓库"_s, HeadEdit(u"DBEditToDepotName"_s, u"ToDepotName"_s, true));
    AddHeadField(2, 0, u"调入日期"_s, HeadEdit(u"DBEditConfirmDate"_s, u"ConfirmDate"_s, true));
    AddHeadField(2, 1, u"经手人"_s, HeadEdit(u"DBEditHandler"_s, u"Handler"_s, true), handler);
    QPushButton* indentButton =
        MakeButton(u"ButtonSelectIndent"_s, u"…"_s, [this] { ButtonSelectIndentClick(); });
    indentButton->setFixedWidth(28);
    // Without focus the small button is left out of the Tab order, so the keyboard moves from
    // field to field.
    indentButton->setFocusPolicy(Qt::NoFocus);
    TDBEdit* indent = HeadEdit(u"DBEditIndentSerialNo"_s, u"IndentSerialNo"_s, true);
    WatchOrderField(indent);
    AddHeadField(2, 2, u"订单编号"_s, indent, indentButton);
    auto* note = MakeDB<TDBMemo>(u"DBMemoNote"_s, u"Note"_s);
    note->setFixedHeight(note->fontMetrics().lineSpacing() * 2 + 10);
    HeadGrid()->addWidget(new QLabel(u"备注"_s, this), 3, 0);
    HeadGrid()->addWidget(note, 3, 1, 1, 7);

    SetLineColumns({u"ProductType"_s, u"ShopProductName"_s, u"Quantity"_s, u"UniqueCode"_s, u"Remark"_s,
                    u"ProductCode"_s, u"ProductUnit"_s},
                   {u"ProductType"_s, u"ShopProductName"_s, u"ProductCode"_s, u"ProductUnit"_s},
                   {u"Quantity"_s, u"UniqueCode"_s});
    SetSumColumns({u"ProductType"_s, u"ShopProductName"_s, u"Quantity"_s, u"UniqueCode"_s, u"ProductUnit"_s});
    SetCostTabs(StockCostTabs(u"销售价"));
    // The two sides approve separately, so the footer shows one approver and time for the sender
    // and another for the receiver.
    SetFooterFields({{u"制单人:"_s, u"FromModifyUser"_s},
                     {u"制单时间:"_s, u"FromModifyTime"_s},
                     {u"调出审核人:"_s, u"FromApproveUser"_s},
                     {u"调出审核时间:"_s, u"FromApproveTime"_s},
                     {u"调入审核人:"_s, u"ToApproveUser"_s},
                     {u"调入审核时间:"_s, u"ToApproveTime"_s}});
}

void TFormMoveEdit::ShapeDialog() {
    SetCopyPriceVisible(false);
    SetCostTabsVisible(true);
    LineGrid()->setSumFields(u"Quantity"_s);
}

// The buttons by the user's side of the bill: the sending shop (even at the head office), the
// receiving shop, the head office at neither, anyone else.
void TFormMoveEdit::InnerSetButtonState() {
    // The base goes first, since its settings for the same buttons would otherwise overwrite the
    // ones made below.
    TFormBillEditBase::InnerSetButtonState();
    if (!m_dmMove || !CdsHead()->Active()) return;
    // Changes waiting in the lines count as much as changes in the head; either kind blocks
    // approving until it is saved or dropped.
    const bool dirty = Changed() || CdsLines()->ChangeCount() > 0;
    const bool hasRow = !CdsHead()->IsEmpty();
    const QString state = HeadText(u"State"_s);
    // A head still being inserted counts as the sender's, so whoever starts a bill can work on it
    // before it is saved.
    const bool sending = m_dmMove->AtSendingShop() || (hasRow && CdsHead()->State() == dsInsert);
    // The sides exclude each other in the order sending, receiving, head office. A head office
    // user whose own shop sends the bill is treated as the sender and gets no head office rights
    // on it.
    const bool receiving = !sending && m_dmMove->AtReceivingShop();
    const bool headOffice = !sending && !receiving && HeadOfficeUser();
    // Button 1 needs a bill without pending changes while buttons 2 and 3 need pending ones, so it
    // is never enabled together with them.
    StripButton(1)->setEnabled(!dirty && hasRow && sending && state == NewState);
    StripButton(2)->setEnabled(dirty && sending);
    StripButton(3)->setEnabled(dirty && sending);
    // At 未审核 the sender may approve; at 未确认 the receiver may approve and the sender may take his
    // approval back; at 已完成 the receiver or the head office may undo, and the sender no longer
    // can.
    ApproveButton()->setEnabled(!dirty && hasRow &&
                                ((sending && state == NewState) || (receiving && state == OnTheWay)));
    UnApproveButton()->setEnabled(
        !dirty && hasRow &&
        ((sending && state == OnTheWay) || (receiving && state == Done) || (headOffice && state == Done)));
    // Before the first approval the sender can still edit the bill itself, so adding a note
    // separately is offered only from 未确认 on. An empty state, as on a bill without one yet, is
    // ruled out as well.
    AddNoteButton()->setEnabled(!dirty && hasRow && state != NewState && !state.isEmpty() &&
                                (sending || receiving || headOffice));
}

// The state alone picks the step here; which side the user is on was settled when the button was
// enabled.
void TFormMoveEdit::ApproveBill() {
    const QString state = HeadText(u"State"_s);
    if (state == NewState) {
        m_dmMove->ApproveMoveFrom();
        MarkDataChanged();
    } else if (state == OnTheWay) {
        TFormConfirmMoveIn confirm(this, m_dmMove->Global());
        // The shop must be set before the dialog runs, because its depot picker reads it when
        // clicked.
        confirm.SetToNodeId(HeadText(u"ToNodeId"_s));
        // Leaving here skips MarkDataChanged, as a cancelled confirmation has changed nothing.
        if (ExecModal(confirm) != QDialog::Accepted) return;
        // An accepted dialog guarantees a depot id, since its OK button refuses an empty one.
        m_dmMove->ApproveMoveTo(confirm.ToDepotId(), confirm.ConfirmDate());
        MarkDataChanged();
    } else {
        throw EKvoError(u"当前状态不允许审核"_s);
    }
}

// Undoes the steps in reverse: a finished bill loses the receiver's approval first, and the
// sender's can be withdrawn only at 未确认.
void TFormMoveEdit::UnApproveBill() {
    const QString state = HeadText(u"State"_s);
    if (state == Done)
        m_dmMove->UnApproveMoveTo();
    else if (state == OnTheWay)
        m_dmMove->UnApproveMoveFrom();
    else
        throw EKvoError(u"当前状态不允许反审核"_s);
    MarkDataChanged();
}

// The sending shop sees what it issued in every state; everybody else what was received, once
// the bill is done.
TBillCostRecords TFormMoveEdit::CostRecords() {
    // The sender is tested first, so the demand for a finished bill does not touch him.
    if (m_dmMove->AtSendingShop()) return TBillCostRecords::Issues;
    if (HeadText(u"State"_s) != Done) throw EKvoError(u"必须审核后才能看到成本"_s);
    return TBillCostRecords::Receipts;
}

// The source depot is asked for before the receiving shop, so with both missing the user sees the
// message about the depot.
void TFormMoveEdit::CheckHeadChoices() {
    if (HeadText(u"FromDepotId"_s).isEmpty()) throw EKvoError(u"请先选择调出仓库"_s);
    if (HeadText(u"ToNodeId"_s).isEmpty()) throw EKvoError(u"请先选择调入门店"_s);
}

void TFormMoveEdit::ButtonSelectFromDepotNameClick() {
    const QString node = HeadText(u"FromNodeId"_s);
    // Depots are listed by shop, so without a sending shop there is nothing to choose from.
    if (node.isEmpty()) throw EKvoError(u"请先选择门店"_s);
    TFormSelectDepot::Choose(
        this, node,
        [this](TClientDataSet* Row) {
            TClientDataSet* head = CdsHead();
            if (head->State() != dsEdit && head->State() != dsInsert) head->Edit();
            head->FieldByName(u"FromDepotId"_s)->setAsString(Row->FieldByName(u"DepotId"_s)->AsString());
            head->FieldByName(u"FromDepotName"_s)->setAsString(Row->FieldByName(u"DepotName"_s)->AsString());
        },
        {.Hide = {HeadText(u"FromDepotId"_s)}});
    InnerSetButtonState();
}

// The sending shop itself is offered; choosing it is refused when the bill is posted.
void TFormMoveEdit::ButtonSelectToNodeNameClick() {
    if (!CdsHead()->Active() || CdsHead()->IsEmpty()) return;
    TFormSelectAddressBook::Choose(this, u"下属门店"_s,
                                   [this](TClientDataSet* Row) {
                                       const QString id = Row->FieldByName(u"AddressBookId"_s)->AsString();
                                       // Choosing the same shop again must not put the head into
                                       // edit or wipe the receiving depot. Case is ignored because
                                       // the ids are Guid texts, which may differ in case alone.
                                       if (id.compare(HeadText(u"ToNodeId"_s), Qt::CaseInsensitive) == 0)
                                           return;
                                       TClientDataSet* head = CdsHead();
                                       if (head->State() != dsEdit && head->State() != dsInsert) head->Edit();
                                       head->FieldByName(u"ToNodeId"_s)->setAsString(id);
                                       head->FieldByName(u"ToNodeName"_s)
                                           ->setAsString(Row->FieldByName(u"AddressBookName"_s)->AsString());
                                       // A depot belongs to its shop.
                                       head->FieldByName(u"ToDepotId"_s)->setAsString(QString());
                                       head->FieldByName(u"ToDepotName"_s)->setAsString(QString());
                                   },
                                   {.OnlyOnce = true, .Hide = {HeadText(u"ToNodeId"_s)}});
    InnerSetButtonState();
}

// The open lines of the receiving shop's transfer orders to the sending shop, each taken from
// the sending depot's stock.
void TFormMoveEdit::ButtonSelectIndentClick() {
    // The order search needs both choices: the receiving shop whose orders are listed, and the
    // source depot the goods leave from. The depot is passed as a function, so it is read from the
    // head when it is needed.
    CheckHeadChoices();
    SelectOrderLines(u"调拨订单"_s, true, false, u"ToNodeId"_s,
                     [this] { return HeadText(u"FromDepotId"_s); });
}

void TFormMoveEdit::AddLines() {
    PickDepotStock(HeadText(u"FromNodeId"_s), HeadText(u"FromDepotId"_s));
}

// Loads a batch of codes ahead for LookupCode. Shop and depot must be the same pair in both
// methods, or the codes fetched would not be the ones looked up.
void TFormMoveEdit::PrepareCodes(const QStringList& Codes) {
    PrefetchStockCodes(HeadText(u"FromNodeId"_s), HeadText(u"FromDepotId"_s), Codes);
}

// A code of the sending depot's stock, else the text as a product code of that depot.
void TFormMoveEdit::LookupCode(const QString& Code) {
    LookupDepotCode(Code, HeadText(u"FromNodeId"_s), HeadText(u"FromDepotId"_s));
}

QString TFormMoveEdit::ExportShortName(int) const {
    return m_dmMove->ExportShortName(QString(), false);
}
