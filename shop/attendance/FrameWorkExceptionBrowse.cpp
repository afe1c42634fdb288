/*
 * Lists attendance requests by conditions the server evaluates. A quick link, the advanced dialog
 * or the home query yields a filter text, and InnerQuery passes it to the module and restores the
 * grouping. Editing goes through a modal dialog whose outcome tells the base whether anything
 * changed, and by which number to know the request.
 */
#include "shop/attendance/FrameWorkExceptionBrowse.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/ModalSeam.h"
#include "shop/attendance/DmWorkException.h"
#include "shop/attendance/FormWorkExceptionEdit.h"
#include "toolkit/DBTreeView.h"
#include "toolkit/FormSetFilter.h"
#include "toolkit/FrameFastFilter.h"

#include <QDate>

using namespace Qt::StringLiterals;

TFrameWorkExceptionBrowse::TFrameWorkExceptionBrowse(QWidget* Owner)
    : TFrameBrowseBase(Owner, {.Caption = u"考勤申请单"_s,
                               .SourceName = u"DsResult"_s,
                               .GroupFields = u"NodeName;EmployeeName"_s,
                               .SortFields = u"SerialNo Desc"_s,
                               .KeyField = u"SerialNo"_s,
                               .ServerFiltered = true,
                               .HomeQuery = u"LabelUnFinished"_s}),
      m_dmWorkException(new TDmWorkException(this)) {
    SetCommandVisible(TBrowseCommand::Delete, false);
    SetCommandVisible(TBrowseCommand::Import, false);
    // Builds the condition from the server's date at the moment the lambda runs, not from the
    // workstation's clock. On 2024-03-31, since(30) gives FromDate >= '2024-03-01', and since(0)
    // starts at the day itself. There is no upper bound, so requests starting later match too.
    const auto since = [this](int Days) {
        const QDate day = m_dmWorkException->Global().RapidServerTime().date().addDays(-Days);
        return u"FromDate >= '"_s + day.toString(u"yyyy-MM-dd"_s) + u'\'';
    };
    AddServerQuery(u"LabelUnFinished"_s, u"未完成单据"_s,
                   [] { return u"WorkException.State <> '已完成'"_s; });
    AddServerQuery(u"Label1Days"_s, u"今天单据"_s, [=] { return since(0); });
    AddServerQuery(u"Label30Days"_s, u"30天内单据"_s, [=] { return since(30); });
    AddServerQuery(u"Label90Days"_s, u"90天内单据"_s, [=] { return since(90); });
    AddQueryLink(u"SpeedButtonUserQuery"_s, u"高级查询"_s, [this] {
        TFormSetFilter dialog(this);
        dialog.SetDataset(m_dmWorkException->CdsWorkException());
        // A quick link's condition names the server's column (WorkException.State), which the
        // dialog does not offer: it then starts empty.
        try {
            dialog.SetFilter(LastFilter());
        } catch (const EKvoError&) {
            dialog.SetFilter(QString());
        }
        if (ExecModal(dialog) == QDialog::Accepted) Query(dialog.Filter(), u"SpeedButtonUserQuery"_s);
    });
}

// The home query runs first, so the module has been asked for its rows before the page is bound to
// it. m_opened limits the binding to the first successful call; later calls just query again and
// reset the quick filter's field.
void TFrameWorkExceptionBrowse::Open() {
    QueryHome();
    if (!m_opened) {
        m_opened = true;
        OpenOn(m_dmWorkException);
    }
    FastFilter()->SetDefaultField(u"EmployeeName"_s);
}

void TFrameWorkExceptionBrowse::InnerQuery(const QString& Filter) {
    m_dmWorkException->OpenList(Filter);
    // Every query groups by shop and employee, whatever the user chose before.
    Tree()->setGroupFields(u"NodeName;EmployeeName"_s);
}

// Returns nullopt when the dialog changed nothing. Otherwise the number comes from the dialog's
// own module, not from the argument, so the caller must go by the returned one.
std::optional<QString> TFrameWorkExceptionBrowse::InnerEdit(const QString& SerialNo) {
    TFormWorkExceptionEdit dialog(this);
    dialog.Open(u"考勤申请单"_s, SerialNo);
    ExecModal(dialog);
    if (!dialog.DataChanged()) return std::nullopt;
    return dialog.DmWorkException()->SerialNo();
}

void TFrameWorkExceptionBrowse::CheckRight(const QString& Operation) {
    if (Operation == u"导出")
        m_dmWorkException->Global().DmErpPermission()->CheckPermission(u"考勤申请单"_s, Operation, QString(),
                                                                       true);
}

// An invalid colour means the row has none of its own. State is tested before the approval result,
// so a request marked 不同意 but not yet 已完成 is red, not magenta.
QColor TFrameWorkExceptionBrowse::RowFontColor() const {
    const TClientDataSet* ds = m_dmWorkException->CdsWorkException();
    if (!ds->Active() || ds->IsEmpty()) return {};
    if (ds->FieldByName(u"State"_s)->AsString() != u"已完成") return Qt::red;
    if (ds->FieldByName(u"ApproveResult"_s)->AsString() == u"不同意") return Qt::magenta;
    return {};
}
