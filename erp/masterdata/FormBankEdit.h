#pragma once

// The bank-account edit dialog "银行账户": the account's name, its shop (picked with F6), its
// state and note.

#include "erp/masterdata/FormNodeEditBase.h"

class TFormBankEdit : public TFormNodeEditBase {
    Q_OBJECT
public:
    explicit TFormBankEdit(QWidget* Parent);

protected:
    void FocusFirst() override;

private:
    TDBEdit* m_dbEditBankName;
};
