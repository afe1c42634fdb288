#pragma once

// "显示列": which columns of a record list show and in which order. The grid's columns come
// first, checked, in their order, then the data set's other visible fields, unchecked; dragging
// moves an item. OK rebuilds the grid's columns and keeps the unchecked fields for the user
// ("HideFields" under the module's name).

#include "platform/ui/FormBase.h"

class QListWidget;
class TClientDataSet;
class TSumDBGrid;

class TFormSetVisibleFields : public TFormBase {
    Q_OBJECT
public:
    TFormSetVisibleFields(QWidget* Parent, TSumDBGrid* Grid, const QString& ModuleName,
                          TClientDataSet* DataSet);

    QListWidget* CheckListBoxFields() const { return m_checkListBoxFields; }
    // The field names in the list's order, and those checked.
    QStringList FieldNames() const;
    QStringList CheckedFieldNames() const;
    void ButtonSelectAllClick();
    void ButtonClearClick();
    void ButtonOkClick();

private:
    void CheckAll(bool Checked);

    TSumDBGrid* m_grid;
    QString m_moduleName;
    QListWidget* m_checkListBoxFields;
};
