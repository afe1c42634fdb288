#pragma once

// A shift of "班次" in the page's module: its name, the start and end as hour and minute, a note.

#include "toolkit/FormEditBase.h"

class TDBEdit;

class TFormWorkClassEdit : public TFormEditBase {
    Q_OBJECT
public:
    explicit TFormWorkClassEdit(QWidget* Parent);

protected:
    void FocusFirst() override;

private:
    TDBEdit* m_dbEditClassName;
};
