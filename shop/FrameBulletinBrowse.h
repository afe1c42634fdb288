#pragma once

// The list page of one shop's bulletins: grouped by 公告日期, the newest first (no personal
// layout), 刷新, 打开, 新建, 删除, 排序 and 导出; no import. The page loads its module as it is
// made. TFrameB2BBulletinBrowse and TFrameO2OBulletinBrowse name the shop.

#include "toolkit/FrameBrowseBase.h"

class TDmBulletin;

class TFrameBulletinBrowse : public TFrameBrowseBase {
    Q_OBJECT
public:
    TFrameBulletinBrowse(QWidget* Owner, const QString& Caption, const QString& SourceName,
                         TDmBulletin* Module);

    void Open();
    TDmBulletin* DmBulletin() const { return m_dmBulletin; }

private:
    TDmBulletin* m_dmBulletin;
};
