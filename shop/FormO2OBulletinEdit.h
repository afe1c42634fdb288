#pragma once

// The edit dialog of a bulletin of "零售公告".

#include "shop/FormBulletinEdit.h"

class TFormO2OBulletinEdit : public TFormBulletinEdit {
    Q_OBJECT
public:
    explicit TFormO2OBulletinEdit(QWidget* Parent);
};
