/*
 * Lists the signed-in staff in two grids, one for computers and one for phones, and lets an
 * administrator sign a computer user out. Both lists are local data sets that LoadOnlineUsers
 * refills from one server answer, at construction and after each forced sign-out. The button acts
 * on the current record of the computer list.
 */
#include "toolkit/FormOnlineUser.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/DBTreeView.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/SumDBGrid.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormOnlineUser::TFormOnlineUser(QWidget* Parent, TDmGlobal& Global) : TFormBase(Parent), m_global(Global) {
    setObjectName(u"FormOnlineUser"_s);
    setWindowTitle(u"在线用户"_s);
    // Both lists share one field layout and are created empty at once, so they are open before the
    // grids and LoadOnlineUsers use them.
    auto declare = [this](const QString& name) {
        TClientDataSet* cds =
            DeclareDataSet(this, name,
                           {
                               {u"Sequence", u"序号", ftInteger},
                               {u"EmployeeName", u"用户姓名", ftWideString, 30},
                               {u"LoginTime", u"登录时间", ftDateTime, 0, 0, u"yyyy-mm-dd hh:nn"},
                           });
        cds->CreateDataSet();
        return cds;
    };
    m_cdsPC = declare(u"CdsPC"_s);
    m_cdsMobile = declare(u"CdsMobile"_s);
    auto grid = [this](const QString& name, TClientDataSet* cds, QGroupBox* box) {
        auto* source = new TDataSource(this);
        source->setDataSet(cds);
        auto* g = Make<TSumDBGrid>(name, box);
        g->setReadOnly(true);
        g->setDataSource(source);
        return g;
    };
    auto* boxPC = Make<QGroupBox>(u"GroupBoxPC"_s);
    boxPC->setTitle(u" PC星笺  "_s);
    auto* boxMobile = Make<QGroupBox>(u"GroupBoxMobile"_s);
    boxMobile->setTitle(u" 手机星笺  "_s);
    m_grid1 = grid(u"SumDBGrid1"_s, m_cdsPC, boxPC);
    m_grid2 = grid(u"SumDBGrid2"_s, m_cdsMobile, boxMobile);
    m_buttonKick = MakeButton(
        u"ButtonKick"_s, u"强制下线"_s, [this] { ButtonKickClick(); }, boxPC);
    auto* pcLayout = new QVBoxLayout(boxPC);
    pcLayout->addWidget(m_grid1);
    pcLayout->addLayout(ButtonRow({m_buttonKick}));
    (new QVBoxLayout(boxMobile))->addWidget(m_grid2);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(boxPC);
    layout->addWidget(boxMobile);
    resize(720, 420);
    // Has to come last, since loading also touches both grids and the button.
    LoadOnlineUsers();
}

void TFormOnlineUser::LoadOnlineUsers() {
    for (TClientDataSet* cds : {m_cdsPC, m_cdsMobile}) {
        // The sort order is removed while the lists are refilled and set again once all rows are
        // in.
        cds->setIndexFieldNames(QString());
        cds->EmptyDataSet();
    }
    TClientDataSet online;
    online.setData(UnpackVariant(m_global.RIOSystemWeb()->GetOnlineUser(m_global.LoginId())).toByteArray());
    // Walking the answer by login time makes the sequence numbers follow it, the earliest login
    // first.
    online.setIndexFieldNames(u"LoginTime"_s);
    for (online.First(); !online.Eof(); online.Next()) {
        // Accounts of any other user type are left out of both lists.
        if (online.FieldByName(u"UserType"_s)->AsString() != u"内部员工") continue;
        const QString device = online.FieldByName(u"Device"_s)->AsString();
        // Entries from a device other than these two appear in neither list.
        TClientDataSet* to = device == u"WINDOWS" ? m_cdsPC : device == u"BROWSER" ? m_cdsMobile : nullptr;
        if (!to) continue;
        to->Append();
        // Read before Post, counting on RecordCount to cover posted rows only: with 2 rows in the
        // list, the next gets 3. Each list is numbered on its own.
        to->FieldByName(u"Sequence"_s)->setAsInteger(to->RecordCount() + 1);
        to->FieldByName(u"LoginTime"_s)->setValue(online.FieldByName(u"LoginTime"_s)->Value());
        to->FieldByName(u"EmployeeName"_s)->setAsString(online.FieldByName(u"EmployeeName"_s)->AsString());
        to->Post();
    }
    for (TClientDataSet* cds : {m_cdsPC, m_cdsMobile}) {
        // The rows are a copy of server data, so they are merged and do not linger as pending
        // changes.
        cds->MergeChangeLog();
        cds->setIndexFieldNames(u"Sequence"_s);
        cds->First();
    }
    m_buttonKick->setEnabled(!m_cdsPC->IsEmpty());
    m_grid1->AutoColWidth();
    m_grid2->AutoColWidth();
}

void TFormOnlineUser::ButtonKickClick() {
    // Rights are checked on the click, so the button is visible to everyone but works only for the
    // administrator and assistants.
    if (!m_global.IsSa() && !m_global.IsAssistant()) throw EKvoError(u"没有管理员的权限"_s);
    if (m_cdsPC->IsEmpty()) return;
    const QString name = m_cdsPC->FieldByName(u"EmployeeName"_s)->AsString();
    // Compared without case, so a different spelling of one's own name is caught too.
    if (name.compare(m_global.EmployeeName(), Qt::CaseInsensitive) == 0)
        throw EKvoError(u"不能强制自己下线"_s);
    if (!MessageBoxQuestion(u"确定要强制 "_s + name + u" 下线吗?"_s)) return;
    // Passes the same device word that puts a user in the computer list. The reload afterwards
    // shows the state the server then reports instead of just removing the row.
    m_global.RIOSystemWeb()->KickOnlineUser(m_global.LoginId(), name, u"WINDOWS"_s);
    LoadOnlineUsers();
}
