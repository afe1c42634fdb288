/*
 * Fits the shared bulletin list to the retail shop through its constructor and one override.
 */
#pragma once

// The list page "零售公告".

#include "shop/FrameBulletinBrowse.h"

class TDmO2OBulletin;

class TFrameO2OBulletinBrowse : public TFrameBulletinBrowse {
    Q_OBJECT
public:
    explicit TFrameO2OBulletinBrowse(QWidget* Owner);

protected:
    TFormEditBase* CreateEditDialog() override;
};
