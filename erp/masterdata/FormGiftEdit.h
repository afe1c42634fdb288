#pragma once

// The gift edit dialog "礼品": the product (shown only) and the bonus one unit costs. Gifts are
// made from the list's product picker, so the dialog offers no 新建.

#include "toolkit/FormEditBase.h"

class TDBEdit;

class TFormGiftEdit : public TFormEditBase {
    Q_OBJECT
public:
    explicit TFormGiftEdit(QWidget* Parent);

    // Links the product to a picture of the platform's cloud catalogue for the online shop.
    void ButtonProductPicClick();

protected:
    void FocusFirst() override;

private:
    TDBEdit* m_dbEditBonuse;
};
