/*
 * Edits one attendance request and moves it through approval, withdrawal of the approval and
 * printing. The form owns its TDmWorkException, and Open loads the request into it before handing
 * it to the base form. Which buttons are usable follows from three things: unsaved changes, the
 * State field and the user's shop. InnerSetButtonState works that out again after each action and
 * whenever the data source changes state.
 */
#include "shop/attendance/FormWorkExceptionEdit.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/Global.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBComboBox.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "platform/dbctrls/DBMemo.h"
#include "platform/ui/ModalSeam.h"
#include "shop/attendance/DmWorkException.h"
#include "shop/attendance/FormWorkExceptionApprove.h"
#include "toolkit/DBDateTimePicker.h"
#include "toolkit/FormPrint.h"

#include <QGridLayout>
#include <QLabel>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

const QString Note =
    u"考勤申请单会改写考勤状态。假设当天没有签到签退（旷工），录入考勤申请单后，考勤报表的状态以考勤申请单"
    u"的申请类别为准（例如：出差）。"_s;

} // namespace

TFormWorkExceptionEdit::TFormWorkExceptionEdit(QWidget* Parent)
    : TFormEditBase(Parent, u"考勤申请单"_s, u"DsWorkException"_s),
      m_dmWorkException(new TDmWorkException(this)) {
    setObjectName(u"FormWorkExceptionEdit"_s);
    QGridLayout* grid = BodyGrid(u"TabSheetBasic"_s, u"基本信息"_s);
    auto* describe = new QLabel(Note, this);
    describe->setObjectName(u"PanelDiscribe"_s);
    describe->setWordWrap(true);
    describe->setStyleSheet(u"color: purple;"_s);
    AddRow(grid, describe);
    const QString tint = u"background-color: #ffffd9;"_s;
    // Number, shop and employee are shown but cannot be typed here, hence read-only and tinted.
    for (const auto& [name, field, label] : {std::tuple{u"DBEditSerialNo"_s, u"SerialNo"_s, u"单据编号"_s},
                                             {u"DBEditNodeName"_s, u"NodeName"_s, u"门店"_s},
                                             {u"DBEditEmployeeName"_s, u"EmployeeName"_s, u"员工"_s}}) {
        auto* edit = MakeDB<TDBEdit>(name, field);
        edit->setReadOnly(true);
        edit->setStyleSheet(tint);
        AddField(grid, label, edit);
    }
    m_type = MakeDB<TDBComboBox>(u"DBComboBoxType"_s, u"WorkExceptionType"_s);
    // These texts go into WorkExceptionType as they stand, and the attendance state takes them
    // over, as the notice at the top of the page tells the user.
    m_type->setItems({u"事假"_s, u"病假"_s, u"出差"_s, u"休假"_s});
    AddField(grid, u"申请类别"_s, m_type, QString(), true);
    AddField(grid, u"开始日期"_s, MakeDB<TDBDateTimePicker>(u"DBDateTimePickerFromDate"_s, u"FromDate"_s),
             QString(), true);
    AddField(grid, u"结束日期"_s, MakeDB<TDBDateTimePicker>(u"DBDateTimePickerToDate"_s, u"ToDate"_s),
             QString(), true);
    AddField(grid, u"申请备注"_s, MakeDB<TDBMemo>(u"DBMemoSubmitNote"_s, u"SubmitNote"_s));
    for (const auto& [name, field, label] :
         {std::tuple{u"DBEditApproveResult"_s, u"ApproveResult"_s, u"审批结果"_s},
          {u"DBEditApproveNote"_s, u"ApproveNote"_s, u"审批备注"_s}}) {
        auto* edit = MakeDB<TDBEdit>(name, field);
        edit->setReadOnly(true);
        edit->setStyleSheet(tint);
        AddField(grid, label, edit);
    }
    m_buttonApprove = AddToolButton(
        u"SpeedButtonApprove"_s, u"审核 F3"_s, [this] { SpeedButtonApproveClick(); }, Qt::Key_F3);
    m_buttonUnApprove =
        AddToolButton(u"SpeedButtonUnApprove"_s, u"反审核"_s, [this] { SpeedButtonUnApproveClick(); });
    m_buttonPrint = AddToolButton(
        u"SpeedButtonPrint"_s, u"打印 F4"_s, [this] { SpeedButtonPrintClick(); }, Qt::Key_F4);
    m_labelState = new QLabel(this);
    m_labelState->setObjectName(u"LabelState"_s);
    m_labelState->setStyleSheet(
        u"background-color: red; color: white; font-weight: bold; font-size: 16pt;"_s);
    AddRow(grid, m_labelState, 0, 2, Qt::AlignRight);
    SetFooterFields({{u"制单人:"_s, u"ModifyUser"_s},
                     {u"制单时间:"_s, u"ModifyTime"_s},
                     {u"审核人:"_s, u"ApproveUser"_s},
                     {u"审核时间:"_s, u"ApproveTime"_s}});
    // Connected last, when the buttons and the label that the handler touches exist.
    connect(DataSource(), &TDataSource::stateChanged, this, [this] { InnerSetButtonState(); });
    setMinimumSize(542, 260);
}

// The module has to be opened first, since the base form then works on its dataset. An empty
// SerialNo goes on to append a new request, and the buttons are set at the end from the resulting
// row.
void TFormWorkExceptionEdit::Open(const QString& BillType, const QString& SerialNo) {
    m_dmWorkException->Open(BillType, SerialNo);
    TFormEditBase::Open(m_dmWorkException);
    if (SerialNo.isEmpty()) ToolButtonAppendClick();
    InnerSetButtonState();
}

void TFormWorkExceptionEdit::FocusFirst() {
    m_type->setFocus();
}

bool TFormWorkExceptionEdit::OwnShop() const {
    const TClientDataSet* ds = m_dmWorkException->CdsWorkException();
    // A new request may not be posted yet, so the dataset can still count as empty while in
    // dsInsert. That case goes on to the shop comparison, and an empty dataset in another state
    // has no shop to compare.
    if (!ds->Active() || (ds->IsEmpty() && ds->State() != dsInsert)) return false;
    return ds->FieldByName(u"NodeId"_s)
               ->AsString()
               .compare(m_dmWorkException->Global().NodeId(), Qt::CaseInsensitive) == 0;
}

// Tells the base form whether the row may be changed. Head office gets no exception here, unlike
// for approval.
bool TFormWorkExceptionEdit::RowChangeable() const {
    return OwnShop();
}

void TFormWorkExceptionEdit::InnerSetButtonState() {
    TFormEditBase::InnerSetButtonState();
    const TClientDataSet* ds = m_dmWorkException->CdsWorkException();
    // m_buttonApprove is null until the constructor creates it, so a call arriving earlier stops
    // after the base part.
    if (!ds || !m_buttonApprove) return;
    const bool modified = Changed();
    const bool row = ds->Active() && !ds->IsEmpty();
    const QString state = row ? ds->FieldByName(u"State"_s)->AsString() : QString();
    const bool headOffice = m_dmWorkException->Global().NodeId() == RootNodeId;
    // The delete button belongs to the base form and is found by its object name. This runs after
    // the base method, so the stricter rule here has the last word.
    if (auto* del = findChild<QToolButton*>(u"ToolButtonDelete"_s))
        del->setEnabled(!modified && row && OwnShop() && state == u"未审核");
    m_buttonPrint->setEnabled(!modified && row);
    // Approving needs 未审核 and withdrawing needs 已完成, so the two are not enabled together, and
    // unsaved changes disable both. For a head-office user on another shop's 未审核 request, approval
    // is enabled while deletion stays disabled.
    m_buttonApprove->setEnabled(!modified && row && state == u"未审核" && (headOffice || OwnShop()));
    m_buttonUnApprove->setEnabled(!modified && row && state == u"已完成" && (headOffice || OwnShop()));
    m_labelState->setText(state);
    m_labelState->setVisible(state != u"已完成");
}

void TFormWorkExceptionEdit::ToolButtonSaveClick() {
    TFormEditBase::ToolButtonSaveClick();
    // The stored request as the server keeps it (its number, stamps and state).
    m_dmWorkException->Open(m_dmWorkException->BillType(), m_dmWorkException->SerialNo());
    // The reopened row can carry another state, so the buttons are worked out again from it.
    InnerSetButtonState();
}

void TFormWorkExceptionEdit::SpeedButtonApproveClick() {
    TFormWorkExceptionApprove approve(this);
    // The destructor runs on every way out: approval, cancel, or an error raised by
    // ApproveWorkException. Since it can run while an exception is on its way, nothing added to it
    // may throw, or the program ends.
    struct Finally {
        TFormWorkExceptionEdit* form;
        ~Finally() {
            // The list reloads even when the approval was cancelled.
            form->MarkDataChanged();
            form->InnerSetButtonState();
        }
    } finally{this};
    if (ExecModal(approve) == QDialog::Accepted)
        m_dmWorkException->ApproveWorkException(approve.ApproveResult(), approve.ApproveNote());
}

void TFormWorkExceptionEdit::SpeedButtonUnApproveClick() {
    m_dmWorkException->UnApproveWorkException();
    // Reached only when the call above did not raise, so a failed withdrawal does not mark the
    // data as changed.
    MarkDataChanged();
    InnerSetButtonState();
}

void TFormWorkExceptionEdit::SpeedButtonPrintClick() {
    TClientDataSet* ds = m_dmWorkException->CdsWorkException();
    // The state is checked again here, because the button's enabling looks only at the row and
    // unsaved changes, not at the approval.
    if (ds->FieldByName(u"State"_s)->AsString() == u"未审核") throw EKvoError(u"不能打印未审核的单据"_s);
    TDmGlobal& g = m_dmWorkException->Global();
    // The right is asked for the shop of the request, which for a head-office user can differ from
    // his own.
    g.DmErpPermission()->CheckPermission(u"考勤申请单"_s, u"打印"_s, ds->FieldByName(u"NodeId"_s)->AsString(),
                                         true);
    TFormPrint print(this, &g);
    print.setStyleFileName(u"考勤申请单.xlt"_s);
    print.setStyleFilterKeyword(u"考勤申请单"_s);
    print.setMasterDataset(ds);
    print.setExcelOnly(true);
    ExecModal(print);
}
