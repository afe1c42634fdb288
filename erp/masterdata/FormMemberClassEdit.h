#pragma once

// The member-class edit dialog "会员级别": the name, the starting amount of the band and a note.
// 保存 F2 closes the dialog: the bands are checked and written as a whole.

#include "toolkit/FormEditBase.h"

class TDBEdit;

class TFormMemberClassEdit : public TFormEditBase {
    Q_OBJECT
public:
    explicit TFormMemberClassEdit(QWidget* Parent);

protected:
    void FocusFirst() override;

private:
    TDBEdit* m_dbEditMemberClassName;
};
