#pragma once

// The user editor: the tab 用户信息 (TFrameSetEmployee) and the right tabs 进销存权限, 微商城权限,
// 售后维修权限, 自定义OA权限 and 考勤权限, each frame made anew when its tab is shown. A tab with
// unsaved edits cannot be left.

#include "platform/ui/FormBase.h"

#include "erp/workspace/FrameSetEmployee.h"
#include "erp/workspace/FrameSetErpPermission.h"

#include <QPointer>
#include <QString>

#include <functional>

class QTabWidget;
class TDmGlobal;

// The CRM right centre of the tab 自定义OA权限, supplied by the CRM folder: a frame for the user
// and whether its shown editor has unsaved edits.
struct TCrmRightCentre {
    QWidget* Frame = nullptr;
    std::function<bool()> SaveEnabled;
};
using TCrmRightCentreFactory =
    std::function<TCrmRightCentre(QWidget* Parent, TDmGlobal& Global, const QString& UserName)>;

class TFormUserEdit : public TFormBase {
    Q_OBJECT
public:
    TFormUserEdit(QWidget* Parent, TDmGlobal& Global);

    // Empty: a new user. Otherwise "没有找到员工: " + name when the cache has no such user.
    void Open(const QString& UserName);
    const QString& UserName() const { return m_userName; }
    void SetUserName(const QString& UserName);
    // True when the user was saved or deleted while the dialog was open.
    bool DataChanged() const;

    QTabWidget* PageControl() const { return m_pageControl; }
    TFrameSetEmployee* FrameSetEmployee() const { return m_frameSetEmployee; }
    TFrameSetErpPermission* FrameSetErpPermission() const { return m_frameSetErpPermission; }
    // Shows a tab as a click on it does (refused while the shown tab has unsaved edits).
    void ShowTab(int Index);

    // Set once by the CRM folder; without it the tab 自定义OA权限 says it is not there.
    static TCrmRightCentreFactory& CrmRightCentre();

    // Closing with unsaved edits on the shown tab asks "是否保存数据？" as every edit dialog does.
    void done(int Result) override;

private:
    void TabChanged(int Index);
    bool CurrentTabSaveEnabled() const;
    void UpdateTabs();

    TDmGlobal& m_global;
    QString m_userName;
    QTabWidget* m_pageControl;
    QPointer<TFrameSetEmployee> m_frameSetEmployee;
    QPointer<TFrameSetErpPermission> m_frameSetErpPermission;
    QPointer<QWidget> m_crmFrame;
    std::function<bool()> m_crmSaveEnabled;
    QPointer<QWidget> m_tabFrame;
    int m_shownTab = 0;
    bool m_switching = false;
    bool m_dataChanged = false;
    bool m_closing = false;
};
