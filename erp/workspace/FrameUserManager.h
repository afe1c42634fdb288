#pragma once

// The page 用户权限: the company's users (every employee but the registered administrator) from
// the employee cache, with the list tools of every page, the Excel import of new users and the
// user editor (TFormUserEdit). Administrators only; the list is never sent to the server.

#include "erp/workspace/DmUserList.h"
#include "toolkit/FrameBrowseBase.h"

class TDmEmployee;

class TFrameUserManager : public TFrameBrowseBase {
    Q_OBJECT
public:
    explicit TFrameUserManager(QWidget* Owner);
    void Open();
    TDmUserList* Users() const { return m_users; }

protected:
    TFormEditBase* CreateEditDialog() override { return nullptr; }
    bool InnerExecEditDialog() override;
    void InnerCheckImportData(TFormImportData* Import) override;
    void InnerSaveImportData() override;

private:
    TDmUserList* m_users = nullptr;
};
