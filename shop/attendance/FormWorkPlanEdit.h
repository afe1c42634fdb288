#pragma once

// The roster dialog of "排班计划": one shop and one month as a grid of employees by days, each
// cell a shift's name (blank: a day off). The grid starts with the shop's stored roster, also
// after a head-office user chose another shop (F6); 保存 F2 (right 编辑) sends the shop's whole
// month, 删除 (right 删除) removes it; an unknown shift name is refused before anything is sent.

#include "platform/ui/FormBase.h"

#include <QStringList>

class QAbstractItemDelegate;
class QLineEdit;
class QMenu;
class QToolButton;
class TClientDataSet;
class TDataSource;
class TDmWorkClass;
class TDmWorkPlan;
class TSumDBGrid;

class TFormWorkPlanEdit : public TFormBase {
    Q_OBJECT
public:
    explicit TFormWorkPlanEdit(QWidget* Parent);

    // Loads the shop's month into the grid (nothing changed yet).
    void Open(int Y, int M, const QString& NodeId);
    bool DataChanged() const { return m_dataChanged; }
    TClientDataSet* CdsResult() const { return m_cdsResult; }
    const QString& NodeId() const { return m_nodeId; }
    // Whether the grid holds edits not yet saved.
    bool Modified() const;

    // The actions, public so keys and tests drive them as clicks do.
    void SpeedButtonSaveClick();
    void SpeedButtonDeleteClick();
    void SpeedButtonCancelClick();
    void ButtonSelectNodeClick();
    void ToolButtonAppendDtlClick();
    void ToolButtonDeleteDtlClick();
    void ToolButtonExportDtlClick();
    void MenuImportClick();
    void MenuDownloadClick();
    void SpeedButtonShowHelpClick();
    // The picked shop: its stored roster of the month replaces the grid.
    void NodeSelected(const QString& AddressBookId, const QString& AddressBookName);
    // The picked employee: a row of his own unless one is there already (letter case aside).
    void EmployeeSelected(const QString& EmployeeName);
    void InnerSetButtonState();

    // The shift names each day column offers, in name order.
    const QStringList& ShiftNames() const { return m_shiftNames; }
    // "周日|1": the title of a day column.
    static QString DayTitle(int Y, int M, int D);

protected:
    void done(int Result) override;

private:
    void InnerBuildGrid();
    void LoadShop();
    void InnerCheckImportData();

    int m_y = 0, m_m = 0;
    QString m_nodeId;
    bool m_dataChanged = false;
    QString m_readVersion; // of the shop's stored month, as read or last saved
    bool m_closing = false;
    TDmWorkClass* m_dmWorkClass;
    TDmWorkPlan* m_dmWorkPlan;
    TClientDataSet* m_cdsResult;
    TDataSource* m_dsResult;
    TSumDBGrid* m_grid;
    QLineEdit* m_editY;
    QLineEdit* m_editM;
    QLineEdit* m_editNodeName;
    QPushButton* m_buttonSelectNode;
    QToolButton* m_buttonDelete;
    QToolButton* m_buttonSave;
    QToolButton* m_buttonCancel;
    QToolButton* m_buttonAppendDtl;
    QToolButton* m_buttonDeleteDtl;
    QMenu* m_popupMenuImport;
    QStringList m_shiftNames;
    QAbstractItemDelegate* m_pickDelegate = nullptr;
};
