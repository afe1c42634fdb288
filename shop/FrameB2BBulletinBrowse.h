/*
 * Declares the wholesale variant of the bulletin page, which overrides only the creation of the
 * dialog.
 */
#pragma once

// The list page "批发公告".

#include "shop/FrameBulletinBrowse.h"

class TDmB2BBulletin;

class TFrameB2BBulletinBrowse : public TFrameBulletinBrowse {
    Q_OBJECT
public:
    explicit TFrameB2BBulletinBrowse(QWidget* Owner);

protected:
    TFormEditBase* CreateEditDialog() override;
};
