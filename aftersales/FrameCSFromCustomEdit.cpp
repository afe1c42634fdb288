/*
 * Builds the intake page of a work order and carries out its buttons. The controls are bound to
 * fields of one head record, so the pickers and key handlers write to that record, not to the
 * controls, and first put it into edit mode. Open loads an order or starts a new one, then sets
 * the buttons from the record's state, progress and ownership. Saving and deleting go through
 * RunChange to the data module, which the frame shares with its base class. Checks that fail throw
 * EKvoError, which ends the action before anything further happens.
 */
#include "aftersales/FrameCSFromCustomEdit.h"

#include "aftersales/DmCSFromCustom.h"
#include "aftersales/FormCSEdit.h"
#include "aftersales/FormCSUniqueCodeHistory.h"
#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/KvoCommon.h"
#include "erp/masterdata/DmAddressBook.h"
#include "erp/masterdata/FormMemberOverView.h"
#include "erp/masterdata/FormSelectAddressBook.h"
#include "erp/masterdata/FormSelectEmployee.h"
#include "erp/masterdata/FormSingleSelectMember.h"
#include "erp/workspace/DmBill.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/dbctrls/DBComboBox.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBMemo.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/DBDateTimePicker.h"
#include "toolkit/FormPrint.h"

#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A combo box that fills its list just before it drops down.
class TRecentComboBox : public TDBComboBox {
public:
    using TDBComboBox::TDBComboBox;
    // Set after construction. While it is empty, the box drops down with the items it already has.
    std::function<void()> OnDropDown;
    void showPopup() override {
        // The list is filled before the base class shows the popup, so the user sees the new items
        // at once. Qt does not support exceptions leaving an event handler, hence RunGuarded
        // around a call that may query data.
        if (OnDropDown) RunGuarded([this] { OnDropDown(); });
        TDBComboBox::showPopup();
    }
};

// Runs Handler for key presses and focus loss of a control.
class TControlEvents : public QObject {
public:
    // Either handler may be empty and is then skipped. The filter is a child of the control it
    // watches, so it lives as long as that control, but the caller still has to install it.
    TControlEvents(QObject* Parent, std::function<bool(int)> Key, std::function<void()> Exit = {})
        : QObject(Parent), m_key(std::move(Key)), m_exit(std::move(Exit)) {}
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::KeyPress && m_key) {
            // Starts as false so that a key whose handler does not get as far as returning a value
            // still reaches the control.
            bool consumed = false;
            RunGuarded([&] { consumed = m_key(static_cast<QKeyEvent*>(Event)->key()); });
            return consumed;
        }
        // Focus loss is only observed: false is returned afterwards, so the control still does its
        // own work on the event. The handler therefore runs before the control has reacted to
        // losing focus.
        if (Event->type() == QEvent::FocusOut && m_exit) RunGuarded(m_exit);
        return false;
    }

private:
    std::function<bool(int)> m_key;
    std::function<void()> m_exit;
};

} // namespace

// The module is created here and handed to the base class, which is why the cast of Module() below
// is valid. It is born with the dialog as parent and then moved to this frame, so it is destroyed
// together with the page that uses it.
TFrameCSFromCustomEdit::TFrameCSFromCustomEdit(TFormCSEdit* Dialog)
    : TFrameCSStepBase(Dialog, new TDmCSFromCustom(Dialog), u"DsCSFromCustom"_s) {
    m_dmCSFromCustom = static_cast<TDmCSFromCustom*>(Module());
    m_dmCSFromCustom->setParent(this);
    AddRecordButtons({.Append = true, .Print = true});

    auto* grid = new QGridLayout;
    m_dbEditBillDate = MakeDB<TDBDateTimePicker>(u"DBDateTimePickerBillDate"_s, u"BillDate"_s);
    AddField(grid, 0, 0, u"受理日期"_s, m_dbEditBillDate, nullptr, true);
    auto* serial = MakeDB<TDBEdit>(u"DBEditSerialNo"_s, u"SerialNo"_s);
    serial->setReadOnly(true);
    AddField(grid, 0, 1, u"单据编号"_s, serial);
    auto* node = MakeDB<TDBEdit>(u"DBEditNodeName"_s, u"NodeName"_s);
    node->setReadOnly(true);
    AddField(grid, 0, 2, u"门店"_s, node);

    AddField(grid, 1, 0, u"顾客姓名"_s, MakeDB<TDBEdit>(u"DBEditCustomName"_s, u"CustomName"_s));
    AddField(grid, 1, 1, u"顾客电话"_s, MakeDB<TDBEdit>(u"DBEditCustomTel"_s, u"CustomTel"_s));
    // The box shows the mobile number, but the member is identified by the separate MemberId
    // field. It is read-only so that typing cannot make the two differ; they change together in
    // ButtonSelectMemberClick and DBEditMemberIdKeyDown.
    auto* mobile = MakeDB<TDBEdit>(u"DBEditMemberId"_s, u"Mobile"_s);
    mobile->setReadOnly(true);
    // A read-only edit ignores Delete and Backspace, so the filter catches them first and offers
    // to clear the member.
    mobile->installEventFilter(
        new TControlEvents(mobile, [this](int k) { return DBEditMemberIdKeyDown(k); }));
    auto* member =
        MakeButton(this, u"ButtonSelectMember"_s, u"F7"_s, this, [this] { ButtonSelectMemberClick(); });
    BindKey(Qt::Key_F7, member);
    AddField(grid, 2, 0, u"会员手机号"_s, mobile, member);
    auto* overview = MakeButton(this, u"ButtonMemberOverView"_s, u"会员信息 F8"_s, this,
                                [this] { ButtonMemberOverViewClick(); });
    BindKey(Qt::Key_F8, overview);
    grid->addWidget(overview, 2, 2);
    auto* seller = MakeDB<TDBEdit>(u"DBEditSellerName"_s, u"SellerName"_s);
    seller->setReadOnly(true);
    seller->installEventFilter(
        new TControlEvents(seller, [this](int k) { return DBEditSellerNameKeyDown(k); }));
    auto* pickSeller =
        MakeButton(this, u"ButtonSelectSeller"_s, u"F9"_s, this, [this] { ButtonSelectSellerClick(); });
    BindKey(Qt::Key_F9, pickSeller);
    AddField(grid, 2, 2, u"经销商"_s, seller, pickSeller);

    auto* type = MakeDB<TRecentComboBox>(u"DBComboBoxProductType"_s, u"ProductType"_s);
    auto* brand = MakeDB<TRecentComboBox>(u"DBComboBoxProductBrand"_s, u"ProductBrand"_s);
    auto* name = MakeDB<TRecentComboBox>(u"DBComboBoxProductName"_s, u"ProductName"_s);
    m_comboType = type;
    m_comboBrand = brand;
    m_comboName = name;
    // Free text stays allowed because the lists hold only recent values, and a new type, brand or
    // name must still be enterable.
    for (TRecentComboBox* c : {type, brand, name})
        c->setFreeText(true);
    // The three lists narrow from left to right: types are unfiltered, brands depend on the type
    // text, and names depend on both type and brand. The texts are read at the moment of dropping
    // down, so a change in an earlier box needs no refresh of the later ones.
    type->OnDropDown = [this, type] { type->setItems(m_dmCSFromCustom->RecentValues(u"ProductType"_s)); };
    brand->OnDropDown = [this, brand] {
        brand->setItems(m_dmCSFromCustom->RecentValues(u"ProductBrand"_s, m_comboType->currentText()));
    };
    name->OnDropDown = [this, name] {
        name->setItems(m_dmCSFromCustom->RecentValues(u"ProductName"_s, m_comboType->currentText(),
                                                      m_comboBrand->currentText()));
    };
    AddField(grid, 3, 0, u"商品类别"_s, type, nullptr, true);
    AddField(grid, 3, 1, u"商品品牌"_s, brand, nullptr, true);
    AddField(grid, 3, 2, u"商品名称"_s, name, nullptr, true);
    m_dbEditUniqueCode = MakeDB<TDBEdit>(u"DBEditUniqueCode"_s, u"UniqueCode"_s);
    // The key handler is left empty, so typing reaches the edit untouched and only leaving the box
    // triggers the duplicate check.
    m_dbEditUniqueCode->installEventFilter(
        new TControlEvents(m_dbEditUniqueCode, {}, [this] { DBEditUniqueCodeExit(); }));
    auto* history = MakeButton(this, u"ButtonCSUniqueCodeHistory"_s, u"维修历史"_s, this,
                               [this] { ButtonCSUniqueCodeHistoryClick(); });
    AddField(grid, 4, 0, u"唯一码"_s, m_dbEditUniqueCode, history, true);
    AddField(grid, 4, 1, u"购买日期"_s,
             MakeDB<TDBDateTimePicker>(u"DBDateTimePickerBuyDate"_s, u"BuyDate"_s));
    AddField(grid, 4, 2, u"故障描述"_s, MakeDB<TDBEdit>(u"DBEditFaultDiscribe"_s, u"FaultDiscribe"_s));
    auto* guarantee = MakeDB<TDBComboBox>(u"DBComboBoxGuarantee"_s, u"Guarantee"_s);
    // The empty first item lets the user take back a choice; the processing mode below has one for
    // the same reason.
    guarantee->setItems({QString(), u"保修"_s, u"非保"_s});
    AddField(grid, 5, 0, u"是否保修"_s, guarantee, nullptr, true);
    auto* mode = MakeDB<TDBComboBox>(u"DBComboBoxProcessMode"_s, u"ProcessMode"_s);
    mode->setItems({QString(), u"自修"_s, u"返厂"_s});
    AddField(grid, 5, 1, u"处理方式"_s, mode, nullptr, true);
    auto* engineer = MakeDB<TDBEdit>(u"DBEditTestEngineer"_s, u"TestEngineer"_s);
    engineer->setReadOnly(true);
    auto* pickEngineer = MakeButton(this, u"ButtonSelectTestEngineer"_s, u"F6"_s, this,
                                    [this] { ButtonSelectTestEngineerClick(); });
    BindKey(Qt::Key_F6, pickEngineer);
    AddField(grid, 5, 2, u"检测工程师"_s, engineer, pickEngineer);
    auto* note = MakeDB<TDBMemo>(u"DBMemoNote"_s, u"Note"_s);
    note->setWantReturns(false);
    note->setMaximumHeight(60);
    grid->addWidget(MakeLabel(this, u"受理备注"_s), 6, 0);
    grid->addWidget(note, 6, 1, 1, 5);
    Body()->addLayout(grid);
    for (const QString& hint :
         {u"后续的维修过程如果更换了配件，保修的坏品自动入库到保修坏品仓，非保的坏品自动入库到非保坏品仓。"_s,
          u"经销商送修，维修费用计入应收账款。"_s,
          u"如果是自修，后续填写维修页面，如果是返厂，后续录入售后返厂单。"_s})
        Body()->addWidget(MakeLabel(this, hint));
    Body()->addStretch(1);
    AddFooter(u"受理制单人:"_s, u"受理审核人:"_s);
}

// An empty SerialNo means a new order, which is appended after the module has been opened. The
// button states come after that because they are worked out from the record then present.
void TFrameCSFromCustomEdit::Open(const QString& BillType, const QString& SerialNo) {
    m_dmCSFromCustom->Open(BillType, SerialNo);
    if (SerialNo.isEmpty()) SpeedButtonAppendClick();
    InnerSetButtonState();
    // The right is asked for the record's own shop, so this must follow the loading or appending
    // above. A refusal does not stop the opening; it only makes the date box read-only.
    const bool dateRight = m_dmCSFromCustom->Global().DmErpPermission()->CheckPermission(
        u"单据日期"_s, u"编辑"_s, HeadText(u"NodeId"_s), false);
    m_dbEditBillDate->setReadOnly(!dateRight);
}

// Goes through the dialog, not this page's own Open, and names this tab as the one to come back
// to.
void TFrameCSFromCustomEdit::Reopen() {
    Dialog()->Open(HeadText(u"BillType"_s), HeadText(u"SerialNo"_s), TFormCSEdit::TTab::FromCustom);
}

void TFrameCSFromCustomEdit::SpeedButtonAppendClick() {
    Dialog()->SetTitle(CSWorkOrder);
    Dialog()->SetSummary(QString());
    TClientDataSet* head = Head();
    // Emptied before the append so that the head holds just the new record and nothing of the
    // order shown before.
    head->EmptyDataSet();
    head->Append();
    m_dbEditBillDate->setFocus();
}

void TFrameCSFromCustomEdit::SpeedButtonSaveClick() {
    RunChange([this] { m_dmCSFromCustom->SetCSFromCustom(false); });
}

void TFrameCSFromCustomEdit::SpeedButtonCancelClick() {
    if (!MessageBoxQuestion(u"确定要取消对数据的修改吗？"_s)) return;
    TClientDataSet* head = Head();
    // Cancel drops the edit in progress, and CancelUpdates then takes back changes already posted
    // to the dataset but not yet applied. Both are needed, in this order, because CancelUpdates is
    // about the change log and not the open edit.
    if (::IsEditing(head)) head->Cancel();
    head->CancelUpdates();
    InnerSetButtonState();
    // A new order never saved leaves with its dialog.
    if (head->IsEmpty()) Dialog()->reject();
}

void TFrameCSFromCustomEdit::SpeedButtonDeleteClick() {
    if (!MessageBoxQuestion(u"确定要删除数据吗？"_s)) return;
    RunChange([this] { m_dmCSFromCustom->DeleteCSFromCustom(); }, false);
    Dialog()->reject();
}

void TFrameCSFromCustomEdit::SpeedButtonPrintClick() {
    // Both checks stand before the print form is built. The permission call's result is not used,
    // so a refusal has to arrive as an exception, unlike the date right in Open, whose answer is
    // read as a bool.
    if (HeadText(u"State"_s) == u"未审核") throw EKvoError(u"不能打印未审核的单据"_s);
    m_dmCSFromCustom->Global().DmErpPermission()->CheckPermission(CSWorkOrder, u"打印"_s,
                                                                  HeadText(u"NodeId"_s), true);
    TFormPrint print(this, &m_dmCSFromCustom->Global());
    print.setMasterDataset(Head());
    print.setStyleFileName(u"售后工单受理.xlt"_s);
    print.setStyleFilterKeyword(u"售后工单受理"_s);
    print.setExcelOnly(true);
    ExecModal(print);
}

void TFrameCSFromCustomEdit::ButtonMemberOverViewClick() {
    // Tests MemberId and not the mobile number on display, because the card is opened by the
    // member's id.
    const QString member = HeadText(u"MemberId"_s).trimmed();
    if (member.isEmpty()) throw EKvoError(u"会员手机号不能空白"_s);
    TFormMemberOverView card(this);
    card.Open(member);
    ExecModal(card);
}

void TFrameCSFromCustomEdit::ButtonCSUniqueCodeHistoryClick() {
    const QString code = HeadText(u"UniqueCode"_s).trimmed();
    if (code.isEmpty()) throw EKvoError(u"唯一码不能空白"_s);
    TFormCSUniqueCodeHistory history(this);
    history.Open(code);
    ExecModal(history);
}

// Offers employees other than the one already entered, starting from the order's shop. The current
// name is captured before the picker opens, so the callback compares against the value the user
// started from.
void TFrameCSFromCustomEdit::ButtonSelectTestEngineerClick() {
    if (!HasRecord()) return;
    const QString current = HeadText(u"TestEngineer"_s);
    TFormSelectEmployee::Choose(
        this,
        [this, current](TClientDataSet* Row) {
            const QString picked = Row->FieldByName(u"EmployeeName"_s)->AsString();
            // Picking the same name again returns before Edit, so the record does not become dirty
            // without a real change.
            if (picked == current) return;
            if (!::IsEditing(Head())) Head()->Edit();
            Head()->FieldByName(u"TestEngineer"_s)->setAsString(picked);
        },
        {.Filter = TFormSelectEmployee::NotNamed(current), .FocusedNodeId = HeadText(u"NodeId"_s)});
}

// Taking a member also overwrites the customer's name and phone with the member's. The mobile
// number goes into two fields: Mobile, shown read-only beside the picker, and CustomTel, which the
// user may still change for this order.
void TFrameCSFromCustomEdit::ButtonSelectMemberClick() {
    if (!HasRecord()) return;
    TFormSingleSelectMember::Choose(this, [this](TClientDataSet* Row) {
        TClientDataSet* head = Head();
        if (!::IsEditing(head)) head->Edit();
        head->FieldByName(u"MemberId"_s)->setAsString(Row->FieldByName(u"MemberId"_s)->AsString());
        head->FieldByName(u"Mobile"_s)->setAsString(Row->FieldByName(u"Mobile"_s)->AsString());
        head->FieldByName(u"CustomName"_s)->setAsString(Row->FieldByName(u"MemberName"_s)->AsString());
        head->FieldByName(u"CustomTel"_s)->setAsString(Row->FieldByName(u"Mobile"_s)->AsString());
    });
}

void TFrameCSFromCustomEdit::ButtonSelectSellerClick() {
    if (!HasRecord()) return;
    const QString current = HeadText(u"SellerId"_s);
    TFormSelectAddressBook::Choose(
        this, AddressBookCustom,
        [this, current](TClientDataSet* Row) {
            const QString picked = Row->FieldByName(u"AddressBookId"_s)->AsString();
            // Ids are compared without regard to case, so "ab01" and "AB01" count as the same
            // dealer and leave the record untouched.
            if (picked.compare(current, Qt::CaseInsensitive) == 0) return;
            TClientDataSet* head = Head();
            if (!::IsEditing(head)) head->Edit();
            head->FieldByName(u"SellerId"_s)->setAsString(picked);
            // The dealer's details are copied into the order next to the id. FindField returns
            // null for a column the picked row lacks, and that pair is skipped, whereas
            // FieldByName would raise.
            for (const auto& [to, from] : {std::pair{u"SellerName"_s, u"AddressBookName"_s},
                                           {u"SellerTel"_s, u"Tel"_s},
                                           {u"SellerAddr"_s, u"Addr"_s},
                                           {u"SellerLinkMan"_s, u"Linkman"_s}})
                if (TField* f = Row->FindField(from)) head->FieldByName(to)->setAsString(f->AsString());
        },
        {.Hide = {current}});
}

// A false result passes the key on to the edit, which is read-only and so does nothing with it.
// That happens for other keys, when no member is set, and when the user answers no. Clearing
// removes the member link but leaves the customer's name and phone as they are.
bool TFrameCSFromCustomEdit::DBEditMemberIdKeyDown(int Key) {
    if (Key != Qt::Key_Delete && Key != Qt::Key_Backspace) return false;
    if (HeadText(u"MemberId"_s).isEmpty()) return false;
    if (!MessageBoxQuestion(u"确定要清空会员手机号吗？"_s)) return false;
    TClientDataSet* head = Head();
    if (!::IsEditing(head)) head->Edit();
    head->FieldByName(u"MemberId"_s)->setAsString(QString());
    head->FieldByName(u"Mobile"_s)->setAsString(QString());
    return true;
}

bool TFrameCSFromCustomEdit::DBEditSellerNameKeyDown(int Key) {
    if (Key != Qt::Key_Delete && Key != Qt::Key_Backspace) return false;
    // Decided by the id, so without a dealer the key is passed on and no question appears.
    if (HeadText(u"SellerId"_s).isEmpty()) return false;
    if (!MessageBoxQuestion(u"确定要清除经销商吗？"_s)) return false;
    TClientDataSet* head = Head();
    if (!::IsEditing(head)) head->Edit();
    for (const QString& f : {u"SellerId"_s, u"SellerTel"_s, u"SellerName"_s})
        head->FieldByName(f)->setAsString(QString());
    return true;
}

// An unfinished order of the same code in this shop is refused at once; the code goes into the
// filter only through the shared quoting helper.
void TFrameCSFromCustomEdit::DBEditUniqueCodeExit() {
    // Read from the control and not from the field, because this runs before the edit has handled
    // its own loss of focus.
    const QString code = m_dbEditUniqueCode->text().trimmed();
    // Leaving the box of an order that is only being viewed causes no query.
    if (code.isEmpty() || !::IsEditing(Head())) return;
    TDmBill bill(m_dmCSFromCustom);
    // The order's own number is excluded, otherwise editing a saved unfinished order would find
    // itself. All three values go into one arg call, which replaces the placeholders in a single
    // pass; with chained calls, a code containing "%2" would be taken for a placeholder.
    bill.QueryCSBill(u"%1 and (Progress <> '已完成') and (SerialNo <> %2) and %3"_s.arg(
        FilterUniqueCode(u"UniqueCode"_s, code), QuotedFilterText(HeadText(u"SerialNo"_s)),
        FilterEquals(u"NodeId"_s, HeadText(u"NodeId"_s))));
    if (!bill.CdsCSBill()->IsEmpty()) {
        // The focus is sent back before the throw, since nothing after the throw runs.
        m_dbEditUniqueCode->setFocus();
        throw EKvoError(u"已经存在相同唯一码的未完成的售后工单"_s);
    }
}

// Unsaved changes split the buttons in two: while dirty, only save and cancel can be on, and the
// other six need a clean record. For example, a clean, own order in state 未审核 with progress 待检测
// has append, delete, print and approve on, and save, cancel, un-approve and add-note off.
void TFrameCSFromCustomEdit::InnerSetButtonState() {
    const bool dirty = IsDirty();
    const bool record = HasRecord();
    const bool own = record && Own();
    const QString state = HeadText(u"State"_s);
    // Progress limits approval in both directions: it is given only at 待检测 and can be withdrawn
    // only while the order still waits at 待维修 or 待返厂.
    const QString progress = HeadText(u"Progress"_s);
    // The record test matters because the comparison alone would accept any other text, even an
    // empty one, as approved.
    const bool approved = record && state != u"未审核";
    auto set = [this](const QString& name, bool on) { ToolButton(name)->setEnabled(on); };
    set(u"SpeedButtonAppend"_s, !dirty);
    set(u"SpeedButtonDelete"_s, !dirty && record && own && state == u"未审核");
    set(u"SpeedButtonSave"_s, dirty && own);
    set(u"SpeedButtonCancel"_s, dirty && own);
    set(u"SpeedButtonPrint"_s, !dirty);
    set(u"SpeedButtonApprove"_s, !dirty && record && state == u"未审核" && own && progress == u"待检测");
    set(u"SpeedButtonUnApprove"_s, !dirty && state == u"已完成" && (own || HeadOffice()) &&
                                       (progress == u"待维修" || progress == u"待返厂"));
    set(u"ToolButtonAddNote"_s, !dirty && approved && (own || HeadOffice()));
    ShowState();
}
