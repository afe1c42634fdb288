#pragma once

// The pay-type edit dialog "支付方式": the name, the state and a note.

#include "toolkit/FormEditBase.h"

class TDBEdit;

class TFormPayTypeEdit : public TFormEditBase {
    Q_OBJECT
public:
    explicit TFormPayTypeEdit(QWidget* Parent);

protected:
    void FocusFirst() override;

private:
    TDBEdit* m_dbEditPayType;
};
