#pragma once

// "更改次序及组名": the company's modules in a local list of place, group and name. A posted row
// goes to the place its 次序 names (clamped to the list) and every row is numbered 1..n again;
// "保存" sends every module as group + "," + name in the list's order, joined by "|".

#include "platform/ui/FormBase.h"

class QToolButton;
class TClientDataSet;
class TDataSource;
class TSumDBGrid;

class TFormDefineModuleSequence : public TFormBase {
    Q_OBJECT
public:
    explicit TFormDefineModuleSequence(QWidget* Parent);

    void SetModuleName(const QString& Value);
    TClientDataSet* CdsSequence() const { return m_cdsSequence; }
    // The text 保存 sends.
    QString SequenceText() const;

    void ToolButtonMoveUpClick();
    void ToolButtonMoveDownClick();
    void ToolButtonSaveClick();
    void UpdateButtons();

private:
    void Renumber();

    TClientDataSet* m_cdsSequence;
    TDataSource* m_dsSequence;
    TSumDBGrid* m_dbGrid1;
    bool m_renumbering = false;
    QToolButton* m_toolButtonMoveUp;
    QToolButton* m_toolButtonMoveDown;
    QToolButton* m_toolButtonSave;
    QToolButton* m_toolButtonCancel;
};
