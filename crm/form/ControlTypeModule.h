#pragma once

// "模板数据框": the records of another module (the related module) that belong to the record shown,
// in a summing grid inside the form, with "+" (add), "…" (edit, also a double click) and "×"
// (delete). The definition "{Module}a=b|a=b" says which belong: those whose column a holds this
// record's value of column b. The box loads them with a module of its own, again whenever another
// record is shown or a column b changes, and writes them to the server at once (outside this
// record's change set). After a related record was added, changed or deleted, this record goes
// into edit state and its formulas over the related module (SUM, MAX, COUNT) are computed again.
// The grid's column order and sort are kept per user with the reference picker's.

#include "crm/form/ControlType.h"
#include "crm/form/ReferLayout.h"

#include <QList>
#include <QPointer>

class QToolButton;
class TDmRecords;
class TSumDBGrid;

class TControlTypeModule : public TControlType {
    Q_OBJECT
public:
    // A pair: Related a label of the related module, Own one of this module.
    struct TPair {
        QString Related;
        QString Own;
    };

    explicit TControlTypeModule(QWidget* Owner);
    ~TControlTypeModule() override;

    void SetDataSource(TDataSource* Value) override;
    // This record's module: its rights, definitions and formulas (not owned); set before
    // DefaultValue.
    TDmRecords* DmRecords() const { return m_dmRecords; }
    void SetDmRecords(TDmRecords* Value) { m_dmRecords = Value; }
    const QString& DefaultValue() const { return m_defaultValue; }
    // Parses the definition and, with a data source, opens the related module and loads the
    // related records. Raises "不存在关联模板: " for a module the list lacks.
    void SetDefaultValue(const QString& Value);

    const QString& ReferModuleName() const { return m_referModuleName; }
    const QList<TPair>& FieldsMap() const { return m_fieldsMap; }
    // The related records' source and the names of their summed columns (";"), for print
    // templates.
    TDataSource* ReferDataSource() const { return m_referDsRecord; }
    QString SumFields() const;
    TDmRecords* ReferDmRecords() const { return m_referDmRecords; }
    TSumDBGrid* Grid() const { return m_sumDBGrid; }

    // The filter of the related records of the record shown: "(1=0)" while a column b is empty,
    // each value written by its kind (FilterEqualsValue).
    QString GetRelationFilter();
    void RefreshRelationData();
    void AppendRelated();
    void EditRelated();
    void DeleteRelated();
    void RecalcRelationFormulas();

private:
    void RelationDataChange(TField* Field);
    void HideRelationColumns();
    bool RelatedOpen() const;

    TDmRecords* m_dmRecords = nullptr;
    TDmRecords* m_referDmRecords;
    TDataSource* m_referDsRecord;
    QString m_defaultValue;
    QString m_referModuleName;
    QList<TPair> m_fieldsMap;
    refer_layout::TKnownLayout m_layout;
    QMetaObject::Connection m_hook;

    QWidget* m_panelGrid;
    TSumDBGrid* m_sumDBGrid;
    QWidget* m_sumPanel;
    QWidget* m_panelToolBar;
    QToolButton* m_buttonNew;
    QToolButton* m_buttonEdit;
    QToolButton* m_buttonDelete;
};
