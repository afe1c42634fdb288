#pragma once

// The cross-table tab ("二维表"): one row per distinct value of the row column, one column per
// distinct value of the column column (letter case ignored) and a total "合计", each cell the
// sum of the value column; cells that sum to zero stay empty. Built in one pass over a copy of
// the page's rows, with exact sums.

#include <QFrame>
#include <QString>
#include <QStringList>

using namespace Qt::StringLiterals;

class QComboBox;
class QPushButton;
class QToolButton;
class TClientDataSet;
class TDataSource;
class TDmGlobal;
class TField;
class TSumDBGrid;

class TFrameTwoDimData : public QFrame {
    Q_OBJECT
public:
    explicit TFrameTwoDimData(QWidget* Owner = nullptr);

    TClientDataSet* DataSet() const { return m_dataset; }
    // Copies the rows of the eligible columns and fills the three lists.
    void setDataSet(TClientDataSet* DataSet);
    bool CanExport() const { return m_canExport; }
    void setCanExport(bool On) { m_canExport = On; }
    const QString& RowFieldName() const { return m_rowFieldName; }
    const QString& ColFieldName() const { return m_colFieldName; }
    const QString& ValueFieldName() const { return m_valueFieldName; }
    // Each raises the data layer's field-not-found error for a name that is no copied column.
    void setRowFieldName(const QString& Name);
    void setColFieldName(const QString& Name);
    void setValueFieldName(const QString& Name);

    // The column lists narrowed to these labels, in this order: rows and columns choose among
    // Labels, the value among Values; a label of no copied column of the list's kind (a figure
    // masked for the user) is left out. The boxes keep showing the choices still offered.
    void SetChoices(const QStringList& Labels, const QStringList& Values);
    // The page's first layout: each choice the lists offer, else the first one they offer that is
    // not taken (a figure the user may not see is no choice); then 运算 when all three are set.
    void Preset(const QString& Row, const QString& Col, const QString& Value);
    QStringList LabelChoices() const;
    QStringList ValueChoices() const;

    void Calculate();
    QString FieldNameOfLabel(const QString& Label) const;

    // The cross table of Source into Dest (the work of Calculate without the grid).
    static void BuildCrossTable(TClientDataSet* Source, const QString& RowField, const QString& ColField,
                                const QString& ValueField, TClientDataSet* Dest);

    // The login whose export dialog is used (the global one unless set).
    TDmGlobal* Global = nullptr;

    TClientDataSet* CdsSource() const { return m_cdsSource; }
    TClientDataSet* CdsDest() const { return m_cdsDest; }

    void ComboBoxRowChange();
    void ComboBoxColChange();
    void ComboBoxValueChange();
    void ButtonCalcClick();
    void ToolButtonExportDataClick();

private:
    QComboBox* m_comboBoxRow = nullptr;
    QComboBox* m_comboBoxCol = nullptr;
    QComboBox* m_comboBoxValue = nullptr;
    QPushButton* m_buttonCalc = nullptr;
    QToolButton* m_toolButtonExportData = nullptr;
    TSumDBGrid* m_sumDBGrid1 = nullptr;
    QFrame* m_panelTop = nullptr;
    QFrame* m_panelSum = nullptr;
    TField* CopiedField(const QString& Name) const;
    void Select(QComboBox* Box, const QString& Name);
    // The box shows Name's label, or nothing (and Name is emptied) when it does not offer it.
    void ShowChoice(QComboBox* Box, QString& Name);
    // The label of a copied column; empty for a name that is none.
    QString CopiedLabel(const QString& Name) const;
    void CloseResult();

    TClientDataSet* m_dataset = nullptr;
    TClientDataSet* m_cdsSource = nullptr;
    TClientDataSet* m_cdsDest = nullptr;
    TDataSource* m_dsDest = nullptr;
    QStringList m_copied; // names of the columns taken over
    bool m_canExport = false;
    QString m_rowFieldName, m_colFieldName, m_valueFieldName;
};
