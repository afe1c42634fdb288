#pragma once

// The edit dialog of one key of a keyed settings list (see TFrameKeyedBrowse).

#include "toolkit/FormEditBase.h"
#include "toolkit/FrameBrowseBase.h"

// The edit dialog of one key: no 新建; Open loads the key's row, or a new one for it.
class TFormKeyedEdit : public TFormEditBase {
    Q_OBJECT
public:
    TFormKeyedEdit(QWidget* Parent, const QString& Caption, const QString& SourceName);
    void Open(const QString& Id);
    void InnerSetButtonState() override;

protected:
    // Opens the dialog's module on the key (appending the key's new row when it has none) and
    // answers it.
    virtual TDataModule* LoadKey(const QString& Id) = 0;
};
