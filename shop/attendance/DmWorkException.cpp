/*
 * Loads, edits and approves attendance requests in one dataset that serves two modes. Open selects
 * a single request by number and OpenList a filtered list; m_isList remembers which, so Reload can
 * repeat it. Saving goes through SendDelta, whose answer Saved keeps as the current number, and
 * SetWorkException then opens that number. Approving and un-approving bypass the dataset's delta:
 * they call the server directly and load the request again.
 */
#include "shop/attendance/DmWorkException.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "erp/masterdata/DmAddressBook.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

// NodeName is marked fsNotSent and the hidden NodeId is not: the shop travels by its id, and the
// name is there for display and the required check.
TDmWorkException::TDmWorkException(QObject* Owner) : TDataModule(Owner), m_billType(u"考勤申请单"_s) {
    setObjectName(u"DmWorkException"_s);
    m_cdsWorkException =
        DeclareDataSet(this, u"CdsWorkException"_s,
                       {{u"BillType", u"单据类别", ftWideString, 30, fsRequired},
                        {u"SerialNo", u"单据编号", ftWideString, 30, fsKey},
                        {u"NodeName", u"门店", ftWideString, 60, fsRequired | fsNotSent},
                        {u"EmployeeName", u"员工", ftWideString, 30, fsRequired},
                        {u"WorkExceptionType", u"申请类别", ftWideString, 30, fsRequired},
                        {u"FromDate", u"开始日期", ftDateTime, 0, fsRequired, u"yyyy-mm-dd"},
                        {u"ToDate", u"结束日期", ftDateTime, 0, fsRequired, u"yyyy-mm-dd"},
                        {u"SubmitNote", u"申请备注", ftWideString, 300},
                        {u"ApproveResult", u"审批结果", ftWideString, 10},
                        {u"ApproveNote", u"审批备注", ftWideString, 300},
                        {u"State", u"进度", ftWideString, 10, fsRequired | fsKey},
                        {u"ModifyUser", u"", ftWideString, 30, fsHidden},
                        {u"ModifyTime", u"", ftDateTime, 0, fsHidden, u"yyyy-mm-dd hh:nn:ss"},
                        {u"ApproveUser", u"审核人", ftWideString, 30, fsHidden},
                        {u"ApproveTime", u"审核时间", ftDateTime, 0, fsHidden, u"yyyy-mm-dd hh:nn:ss"},
                        {u"NodeId", u"", ftGuid, 38, fsHidden}});
    // No right of the permission module is asked to write a request: the rules below (and the
    // server's) decide who may.
    SetMainDataSet(m_cdsWorkException, {.ModuleName = u"考勤申请单"_s,
                                        .Rights = TModuleRights::Anyone,
                                        .CodeField = u"SerialNo"_s,
                                        .CodeLabel = u"单据编号"_s});
}

void TDmWorkException::Open(const QString& BillType, const QString& SerialNo) {
    m_isList = false;
    m_billType = BillType;
    m_serialNo = SerialNo;
    // An empty number, as for a new request, gives a condition no row meets. The server is still
    // called, and the dataset comes back empty.
    const QString filter = SerialNo.isEmpty() ? u"1 = 0"_s : FilterEquals(u"SerialNo"_s, SerialNo);
    LoadMainPacket(Global().RIOErpWeb()->GetWorkException(Global().LoginId(), filter));
}

void TDmWorkException::OpenList(const QString& Filter) {
    m_isList = true;
    m_listFilter = Filter;
    LoadMainPacket(Global().RIOErpWeb()->GetWorkException(Global().LoginId(), Filter));
}

// The members are passed by reference to methods that assign them to themselves, which is harmless
// for a QString.
void TDmWorkException::Reload() {
    if (m_isList)
        OpenList(m_listFilter);
    else
        Open(m_billType, m_serialNo);
}

QString TDmWorkException::RequestNodeId() const {
    return m_cdsWorkException->FieldByName(u"NodeId"_s)->AsString();
}

// Operations other than 删除 pass without a check here. For a deletion the state is tested first, so
// IsSa and IsAssistant lift only the author rule, never the rule that the request must be 未审核.
void TDmWorkException::CheckRight(const QString& Operation) {
    if (Operation != u"删除") return;
    TDmGlobal& g = Global();
    if (m_cdsWorkException->FieldByName(u"State"_s)->AsString() != u"未审核")
        throw EKvoError(u"不能删除已审核的单据"_s);
    if (m_cdsWorkException->FieldByName(u"EmployeeName"_s)->AsString() != g.EmployeeName() && !g.IsSa() &&
        !g.IsAssistant())
        throw EKvoError(u"不能删除其它员工的单据"_s);
}

// Stricter than deleting: there is no exception for IsSa or IsAssistant, so another employee's
// request stays locked for them too.
void TDmWorkException::CheckLocked() {
    if (m_cdsWorkException->FieldByName(u"State"_s)->AsString() != u"未审核")
        throw EKvoError(u"不能编辑已审核的单据"_s);
    if (m_cdsWorkException->FieldByName(u"EmployeeName"_s)->AsString() != Global().EmployeeName())
        throw EKvoError(u"不能编辑其它员工的单据"_s);
}

// Fills every field marked fsRequired except WorkExceptionType, which is left to the user.
// SerialNo stays empty until the server answers with a number.
void TDmWorkException::NewRecord() {
    TDataModule::NewRecord();
    TDmGlobal& g = Global();
    auto set = [this](const QString& field, const QString& value) {
        m_cdsWorkException->FieldByName(field)->setAsString(value);
    };
    set(u"BillType"_s, m_billType);
    set(u"SerialNo"_s, QString());
    set(u"NodeId"_s, g.NodeId());
    set(u"NodeName"_s, g.DmNode()->GetAddressBookName(g.NodeId()));
    set(u"EmployeeName"_s, g.EmployeeName());
    set(u"State"_s, u"未审核"_s);
    // Read once and used for both dates, so a new request covers one day and meets the date rule
    // in BeforePost.
    const QDate today = g.RapidServerTime().date();
    m_cdsWorkException->FieldByName(u"FromDate"_s)->setAsDate(today);
    m_cdsWorkException->FieldByName(u"ToDate"_s)->setAsDate(today);
}

void TDmWorkException::BeforePost() {
    NormalizeRow();
    // Required fields are checked before the dates are compared, so the comparison does not have
    // to deal with a missing date. Equal dates pass as a request for one day.
    CheckRequired();
    TField* from = m_cdsWorkException->FieldByName(u"FromDate"_s);
    TField* to = m_cdsWorkException->FieldByName(u"ToDate"_s);
    if (from->AsDateTime() > to->AsDateTime()) {
        m_cdsWorkException->FocusControl(to);
        throw EKvoError(u"结束日期不能小于开始日期"_s);
    }
}

QString TDmWorkException::SendDelta(const QVariant& PackedDelta) {
    return Global().RIOErpWeb()->SetWorkException(Global().LoginId(), PackedDelta);
}

// A new request starts with an empty m_serialNo; without taking over the answer, the following
// Open would use the condition 1 = 0 and show nothing. An empty answer keeps the old number, and
// in list mode the number is left alone.
void TDmWorkException::Saved(const QString& Result) {
    if (!m_isList && !Result.isEmpty()) m_serialNo = Result;
}

void TDmWorkException::SetWorkException(bool RestOnFail) {
    // Read before Save: an empty dataset means the request was deleted, and then there is nothing
    // to load again.
    const bool deleted = m_cdsWorkException->IsEmpty();
    Save(RestOnFail);
    if (!deleted) Open(m_billType, m_serialNo);
}

// Works on m_serialNo and on the shop in the current row, so the request must have been loaded
// with Open; OpenList does not set the number. The right is asked for that shop before the server
// is called, and the final Open fetches the state the server recorded.
void TDmWorkException::ApproveWorkException(const QString& ApproveResult, const QString& ApproveNote) {
    Global().DmErpPermission()->CheckPermission(u"考勤申请单"_s, u"审核"_s, RequestNodeId(), true);
    Global().RIOErpWeb()->ApproveWorkException(Global().LoginId(), m_serialNo, ApproveResult, ApproveNote);
    Open(m_billType, m_serialNo);
}

// Follows the same steps as approving, but under its own right, 反审核.
void TDmWorkException::UnApproveWorkException() {
    Global().DmErpPermission()->CheckPermission(u"考勤申请单"_s, u"反审核"_s, RequestNodeId(), true);
    Global().RIOErpWeb()->UnApproveWorkException(Global().LoginId(), m_serialNo);
    Open(m_billType, m_serialNo);
}
