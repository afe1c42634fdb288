#pragma once

// The edit dialog of a shop's bulletin: its date (read-only: the day of the last edit) and its
// text. TFormB2BBulletinEdit and TFormO2OBulletinEdit name the shop.

#include "toolkit/FormEditBase.h"

class TDBMemo;

class TFormBulletinEdit : public TFormEditBase {
    Q_OBJECT
public:
    // Discribe: the purple description above the fields (empty: none).
    TFormBulletinEdit(QWidget* Parent, const QString& Caption, const QString& SourceName,
                      const QString& Discribe);

protected:
    void FocusFirst() override;

private:
    TDBMemo* m_dbMemoNote;
};
