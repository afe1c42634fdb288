#pragma once

// The finance-category edit dialog "科目": the name and a note.

#include "toolkit/FormEditBase.h"

class TDBEdit;

class TFormFinanceCategoryEdit : public TFormEditBase {
    Q_OBJECT
public:
    explicit TFormFinanceCategoryEdit(QWidget* Parent);

protected:
    void FocusFirst() override;

private:
    TDBEdit* m_dbEditCategory;
};
