#pragma once

// The edit dialog of a bulletin of "批发公告".

#include "shop/FormBulletinEdit.h"

class TFormB2BBulletinEdit : public TFormBulletinEdit {
    Q_OBJECT
public:
    explicit TFormB2BBulletinEdit(QWidget* Parent);
};
