/*
 * Edits one user on a set of tabs of which only the shown one has a live frame. TabChanged is the
 * centre: it refuses to leave unsaved edits, deletes the old frame and builds the next for the
 * current user name. Open forces that step for the first tab, the employee frame reports back
 * through callbacks, and UpdateTabs then decides which right tabs are visible.
 * CurrentTabSaveEnabled is the shared test for unsaved edits, used both on a tab change and on
 * closing.
 */
#include "erp/workspace/FormUserEdit.h"

#include "core/DmEmployee.h"
#include "core/DmGlobal.h"
#include "core/Global.h"
#include "erp/workspace/ErpRightTables.h"
#include "erp/workspace/FrameSetEmployee.h"
#include "erp/workspace/FrameSetErpPermission.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/ModalSeam.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The values serve as page indices, so their order must match the captions added in the
// constructor.
enum Tab { TabUser, TabErp, TabOnlineShop, TabAfterSales, TabCrm, TabAttendance };

} // namespace

// The factory is created on the first call and starts empty; the reference lets a caller assign
// it, and TabChanged tests it before use.
TCrmRightCentreFactory& TFormUserEdit::CrmRightCentre() {
    static TCrmRightCentreFactory factory;
    return factory;
}

TFormUserEdit::TFormUserEdit(QWidget* Parent, TDmGlobal& Global) : TFormBase(Parent), m_global(Global) {
    setObjectName(u"FormUserEdit"_s);
    setWindowTitle(u"用户权限"_s);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakeTitlePanel(this, QString(), this, [this] { m_global.ShowHelpDoc(u"用户权限"_s); }));
    m_pageControl = Make<QTabWidget>(u"PageControl1"_s);
    for (const char16_t* caption :
         {u"用户信息", u"进销存权限", u"微商城权限", u"售后维修权限", u"自定义OA权限", u"考勤权限"}) {
        auto* sheet = new QWidget(m_pageControl);
        new QVBoxLayout(sheet);
        m_pageControl->addTab(sheet, QString::fromUtf16(caption));
    }
    layout->addWidget(m_pageControl);
    // Connected after the pages are added, so the change to page 0 caused by the first addTab
    // builds no frame. m_switching mutes the signal when the code itself moves the page.
    connect(m_pageControl, &QTabWidget::currentChanged, this, [this](int index) {
        if (!m_switching) RunGuarded([this, index] { TabChanged(index); });
    });
    resize(900, 620);
}

void TFormUserEdit::SetUserName(const QString& UserName) {
    m_userName = UserName;
    if (auto* title = findChild<QLabel*>(u"LabelTitle"_s))
        title->setText(UserName.isEmpty() ? u"新用户"_s : UserName);
    setWindowTitle(UserName.isEmpty() ? u"用户权限"_s : u"用户权限 - "_s + UserName);
}

void TFormUserEdit::Open(const QString& UserName) {
    // The returned id is not used: the call makes an unknown name fail before the title or the
    // tabs change.
    if (!UserName.isEmpty()) m_global.DmEmployee()->GetNodeId(UserName);
    SetUserName(UserName);
    m_switching = true;
    m_pageControl->setCurrentIndex(TabUser);
    m_switching = false;
    // With -1 TabChanged skips the unsaved-edits test. It is called directly because
    // setCurrentIndex emits nothing when the page is already current, and its signal is muted here
    // anyway.
    m_shownTab = -1;
    TabChanged(TabUser);
}

// m_dataChanged holds what employee frames already deleted had reported; the live frame is asked
// directly.
bool TFormUserEdit::DataChanged() const {
    return m_dataChanged || (m_frameSetEmployee && m_frameSetEmployee->DataChanged());
}

bool TFormUserEdit::CurrentTabSaveEnabled() const {
    switch (m_shownTab) {
    case TabUser:
        return m_frameSetEmployee && m_frameSetEmployee->Editing();
    case TabCrm:
        return m_crmFrame && m_crmSaveEnabled && m_crmSaveEnabled();
    default:
        return m_frameSetErpPermission && m_frameSetErpPermission->SaveEnabled();
    }
}

void TFormUserEdit::done(int Result) {
    // A second call during the question or the save, such as accept() from the employee frame's
    // OnClose, passes straight through instead of asking again.
    if (m_closing || !CurrentTabSaveEnabled()) {
        TFormBase::done(Result);
        return;
    }
    // 是 saves with the tab's own 保存 (a refusal keeps the dialog on the typing), 否 drops the
    // edits with the frames, 取消 stays.
    m_closing = true;
    // Resets m_closing on each way out, exceptions included; otherwise a later close would skip
    // the question.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_closing};
    const QMessageBox::StandardButton answer =
        MessageBoxShow(QMessageBox::Question, u"是否保存数据？"_s,
                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Yes) {
        auto* save = m_tabFrame ? m_tabFrame->findChild<QAbstractButton*>(u"ToolButtonSave"_s) : nullptr;
        if (save) save->click();
        // A save still enabled after the click means the edits were not stored; a frame without
        // the button saved nothing, so the dialog stays open too.
        if (!save || CurrentTabSaveEnabled()) return;
    } else if (answer != QMessageBox::No) {
        return;
    }
    TFormBase::done(Result);
}

void TFormUserEdit::ShowTab(int Index) {
    m_pageControl->setCurrentIndex(Index);
}

void TFormUserEdit::TabChanged(int Index) {
    // Example: leaving tab 1 with unsaved edits for tab 4 arrives here with Index 4 and m_shownTab
    // 1; the page goes back to 1 with the signal muted, and the old frame stays untouched.
    if (m_shownTab >= 0 && Index != m_shownTab && CurrentTabSaveEnabled()) {
        m_switching = true;
        m_pageControl->setCurrentIndex(m_shownTab);
        m_switching = false;
        MessageBoxShow(QMessageBox::Information, u"请先保存或取消，再切换到其它页面"_s);
        return;
    }
    // The frame of the tab left goes; the tab shown gets a new one.
    if (m_frameSetEmployee) m_dataChanged = m_dataChanged || m_frameSetEmployee->DataChanged();
    // The employee frame's change flag has to be read before this, as the deletion also clears the
    // QPointer to it. On the first tab the pointer is null and nothing is deleted.
    delete m_tabFrame.data();
    m_shownTab = Index;
    QWidget* sheet = m_pageControl->widget(Index);
    QWidget* frame = nullptr;
    if (Index == TabUser) {
        auto* f = new TFrameSetEmployee(sheet, m_global);
        f->OnUserNamed = [this](const QString& name) { SetUserName(name); };
        f->OnStateChanged = [this] { UpdateTabs(); };
        f->OnClose = [this] {
            m_dataChanged = m_dataChanged || (m_frameSetEmployee && m_frameSetEmployee->DataChanged());
            accept();
        };
        m_frameSetEmployee = f;
        frame = f;
        sheet->layout()->addWidget(frame);
        f->Open(m_userName);
    } else if (Index == TabCrm) {
        // The factory supplies both the frame and its unsaved-edits test. Without a factory the
        // test is emptied, so the label page can always be left.
        if (CrmRightCentre()) {
            TCrmRightCentre centre = CrmRightCentre()(sheet, m_global, m_userName);
            frame = centre.Frame;
            m_crmSaveEnabled = centre.SaveEnabled;
        } else {
            frame = new QLabel(u"本版本尚未提供自定义OA的权限设置。"_s, sheet);
            m_crmSaveEnabled = {};
        }
        m_crmFrame = frame;
        sheet->layout()->addWidget(frame);
    } else {
        auto* f = new TFrameSetErpPermission(sheet, m_global);
        m_frameSetErpPermission = f;
        frame = f;
        sheet->layout()->addWidget(frame);
        QString items;
        switch (Index) {
        case TabErp:
            items = erp_rights::ErpModules();
            break;
        case TabOnlineShop:
            items = erp_rights::OnlineShopModules();
            break;
        case TabAfterSales:
            items = erp_rights::AfterSalesModules();
            break;
        default:
            items = erp_rights::AttendanceModules();
            break;
        }
        if (Index != TabErp) f->HideOtherNode();
        // Set before Open, so that if Open throws the next tab change still finds this frame and
        // deletes it.
        m_tabFrame = frame;
        f->Open(m_userName, items);
    }
    m_tabFrame = frame;
    UpdateTabs();
}

// The right tabs only for a saved user who is no assistant administrator (they have every
// right); 微商城权限 only for a user of the head office.
void TFormUserEdit::UpdateTabs() {
    bool rights = false;
    bool headOffice = false;
    if (!m_userName.isEmpty()) {
        TClientDataSet lookup;
        // The search runs on a clone with its own cursor, which leaves the current record of the
        // shared employee dataset where it is.
        lookup.CloneCursor(m_global.DmEmployee()->CdsEmployee(), true);
        if (lookup.Locate(u"EmployeeName"_s, m_userName, loCaseInsensitive)) {
            rights = !lookup.FieldByName(u"IsAssistant"_s)->AsBoolean();
            headOffice =
                lookup.FieldByName(u"NodeId"_s)->AsString().compare(RootNodeId, Qt::CaseInsensitive) == 0;
        }
    }
    // A new user, or one not found, keeps both flags false and sees only the first tab. A found
    // user who is no assistant and sits outside the root node gets these four but not
    // TabOnlineShop.
    for (int t : {TabErp, TabAfterSales, TabCrm, TabAttendance})
        m_pageControl->setTabVisible(t, rights);
    m_pageControl->setTabVisible(TabOnlineShop, rights && headOffice);
}
