#pragma once

// The designer of a combined report: module A (and optionally B matched on pairs of columns),
// the columns of each shown plainly or summed, averaged, maximised or minimised, calculated
// columns by formula and a filter. The definition is kept as special rows of the report's field
// set (ModuleA, ModuleB, Filter, FieldsA, FieldsB, Relation, CalcField1..n) and sent by 保存.

#include "platform/ui/UnsavedWork.h"

#include <QByteArray>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QTableWidget;
class QToolButton;
class TCheckListColumns;
class TClientDataSet;
class TDataSource;
class TDmFields;
class TSumDBGrid;

class TFrameDesignModuleR : public QWidget, public TUnsavedWork {
    Q_OBJECT
public:
    explicit TFrameDesignModuleR(QWidget* Owner);

    const QString& ModuleName() const { return m_moduleName; }
    TDmFields* DmFields() const { return m_dmFields; }
    bool DataChanged() const { return m_dataChanged; }
    TClientDataSet* CdsCalcFields() const { return m_cdsCalcFields; }
    QComboBox* ComboBoxModuleA() const { return m_comboBoxModuleA; }
    QComboBox* ComboBoxModuleB() const { return m_comboBoxModuleB; }
    QListWidget* CheckListBoxFieldsA() const { return m_checkListBoxFieldsA; }
    QListWidget* CheckListBoxFieldsB() const { return m_checkListBoxFieldsB; }
    QTableWidget* StringGridRelation() const { return m_stringGridRelation; }
    const QString& Filter() const { return m_filter; }

    void Open(const QString& ModuleName);
    // Replaces the report's rows by those of a template or module file and saves them.
    void LoadFields(const QByteArray& Data);

    void ComboBoxModuleAChange();
    void ComboBoxModuleBChange();
    // "对应到..." of the relation grid (an empty label: "取消对应").
    void MapRelation(int Row, const QString& LabelB);
    // A check-list item was (un)checked: a number or date column asks how it is shown.
    void CheckListBoxClickCheck(QListWidget* List, QListWidgetItem* Item);
    void ButtonSetBrowseFilterClick();
    void ButtonClearBrowseFilterClick();
    void ButtonAddCalcFieldClick();
    void ButtonDeleteCalcFieldClick();
    void DBGrid1EditButtonClick();
    void ToolButtonSaveClick();
    void ToolButtonCancelClick();
    bool HasUnsavedWork() const override;
    void SaveWork() override { ToolButtonSaveClick(); }
    void DropWork() override { ToolButtonCancelClick(); }

private:
    void LoadReportDefine();
    void SaveReportDefine();
    void BuildFormulaColumns();
    void FillColumns(const QString& Module, QListWidget* List, QStringList& Numbers, QStringList& Dates,
                     QStringList* Labels);
    // The relation and B's columns shown with a module B; A's columns in two or four columns.
    void ShowModuleB(bool Shown);
    void SetChanged(bool Value);
    void UpdateButtons();
    QString Definition(const QString& FieldName) const;

    TDmFields* m_dmFields;
    QString m_moduleName;
    bool m_dataChanged = false;
    bool m_loading = false;
    QStringList m_numberFieldsA, m_numberFieldsB, m_dateFieldsA, m_dateFieldsB;
    QStringList m_labelsB;
    QString m_filter;
    TClientDataSet* m_cdsCalcFields;
    TClientDataSet* m_cdsTempFields;
    TDataSource* m_dsCalcFields;
    QToolButton* m_toolButtonSave;
    QToolButton* m_toolButtonCancel;
    QComboBox* m_comboBoxModuleA;
    QComboBox* m_comboBoxModuleB;
    QTableWidget* m_stringGridRelation;
    QPlainTextEdit* m_memoFilter;
    QGroupBox* m_groupBoxA;
    QGroupBox* m_groupBoxB;
    QListWidget* m_checkListBoxFieldsA;
    QListWidget* m_checkListBoxFieldsB;
    TCheckListColumns* m_columnsA;
    TCheckListColumns* m_columnsB;
    QLabel* m_labelRelation;
    TSumDBGrid* m_dbGrid1;
};
