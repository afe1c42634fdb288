#pragma once

// The page 事件提醒: the signed-in user's alerts (grouped by cycle unless he chose otherwise),
// searched, sorted and exported as every list page; 新建 and 打开 show the alert editor, 删除
// deletes the alert. The main window re-creates it on every visit.

#include "toolkit/FrameBrowseBase.h"

class TDmAlert;

class TFrameAlertManager : public TFrameBrowseBase {
    Q_OBJECT
public:
    explicit TFrameAlertManager(QWidget* Owner);
    void Open();
    TDmAlert* DmAlert() const { return m_dmAlert; }

protected:
    TFormEditBase* CreateEditDialog() override { return nullptr; }
    // The editor is no edit dialog: a new alert (the page's 新建) or the current one.
    bool InnerExecEditDialog() override;
    // Every load fits the columns again, 提醒内容 taking the rest.
    void InnerReload() override;

private:
    TDmAlert* m_dmAlert;
};
