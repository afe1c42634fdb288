/*
 * Shows which wholesale customers used the shop recently, as a snapshot taken anew by each call of
 * Open. The server's user list goes into a temporary dataset, is cut down to wholesale users with
 * a known name, and is copied row by row into m_cdsResult, which feeds the grid. The constructor
 * only declares the fields and wires the grid, so the page has no rows until Open runs.
 */
#include "shop/FrameB2BOnlineUser.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoSystemWeb.h"
#include "erp/masterdata/DmAddressBook.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/ui/ComponentName.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/SumDBGrid.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFrameB2BOnlineUser::TFrameB2BOnlineUser(QWidget* Owner) : QWidget(Owner) {
    setObjectName(u"FrameB2BOnlineUser"_s);
    AssignUniqueComponentName(this);
    auto* body = new QVBoxLayout(this);
    auto* label = new QLabel(u"最近在线使用批发商城的客户"_s, this);
    label->setObjectName(u"LabelDiscribe"_s);
    body->addWidget(label);
    m_cdsResult = DeclareDataSet(this, u"CdsResult"_s,
                                 {
                                     {u"PartnerName", u"下游批发商", ftWideString, 60},
                                     {u"LoginTime", u"登录时间", ftDateTime, 0, 0, u"yyyy-mm-dd hh:nn"},
                                     {u"Device", u"设备类别", ftWideString, 10},
                                 });
    m_dsResult = new TDataSource(this);
    m_dsResult->setObjectName(u"DsResult"_s);
    m_dsResult->setDataSet(m_cdsResult);
    m_grid = new TSumDBGrid(this);
    m_grid->setObjectName(u"SumDBGrid1"_s);
    m_grid->setReadOnly(true);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setDataSource(m_dsResult);
    body->addWidget(m_grid, 1);
}

void TFrameB2BOnlineUser::Open() {
    TDmGlobal& g = *::DmGlobal;
    // Open can be called again: a dataset that is already active is emptied, so rows from the last
    // call do not pile up.
    if (m_cdsResult->Active())
        m_cdsResult->EmptyDataSet();
    else
        m_cdsResult->CreateDataSet();
    // The rows are for display and are not sent back, so there is no need to track them as
    // changes.
    m_cdsResult->setLogChanges(false);
    const QVariant data = UnpackVariant(g.RIOSystemWeb()->GetOnlineUser(g.LoginId()));
    // The old rows are already gone at this point, so a failed refresh leaves an empty grid and
    // not an outdated one.
    if (data.isNull()) throw EKvoError(u"服务器没有返回数据"_s);
    TClientDataSet users;
    users.setData(data.toByteArray());
    TDmAddressBook* customers = g.DmCustom();
    for (users.First(); !users.Eof(); users.Next()) {
        if (users.FieldByName(u"UserType"_s)->AsString() != u"下游批发商") continue;
        QString name;
        try {
            // For these users the EmployeeName field serves as the key for the address book
            // lookup; the name shown is the one the lookup answers.
            name = customers->GetAddressBookName(users.FieldByName(u"EmployeeName"_s)->AsString());
        } catch (const EKvoError&) {
            continue; // a customer no longer known is left out
        }
        if (name.isEmpty()) continue;
        m_cdsResult->Append();
        // Only the exact text WINDOWS gives 电脑; any other value, an empty one included, gives 手机.
        m_cdsResult->FieldByName(u"Device"_s)
            ->setAsString(users.FieldByName(u"Device"_s)->AsString() == u"WINDOWS" ? u"电脑"_s : u"手机"_s);
        m_cdsResult->FieldByName(u"LoginTime"_s)
            ->setAsVariant(users.FieldByName(u"LoginTime"_s)->AsVariant());
        m_cdsResult->FieldByName(u"PartnerName"_s)->setAsString(name);
        m_cdsResult->Post();
    }
    // Sorted by customer and then by device, so a customer seen on both kinds of device gets
    // neighbouring rows.
    m_cdsResult->setIndexFieldNames(u"PartnerName;Device"_s);
    // Appending left the last added row current; this moves back to the top of the sorted list.
    m_cdsResult->First();
    m_grid->AutoColWidth();
}
