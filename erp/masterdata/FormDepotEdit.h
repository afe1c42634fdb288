#pragma once

// The depot edit dialog "仓库": the shop (picked with F6), the depot's name, its state and note.
// 新建 F1 starts at the shop button, since a depot belongs to a shop first.

#include "erp/masterdata/FormNodeEditBase.h"

class TFormDepotEdit : public TFormNodeEditBase {
    Q_OBJECT
public:
    explicit TFormDepotEdit(QWidget* Parent);

protected:
    void FocusFirst() override;
};
