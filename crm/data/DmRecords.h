#pragma once

// The records of one CRM module. Open loads the module's column definitions, the signed-in
// user's column rights and the formula dependencies; GetData fetches records for a filter; a new
// record gets its id, stamps, defaults and formula values; changing a column recomputes the
// formula columns that depend on it; edits and deletes are refused where the user's rights, the
// rights' record filters or the record's approval state forbid them; a record is checked and
// normalised before it is posted; SetData sends the change set. Pictures, attachments and Html
// columns are read and written apart from the records.
//
// Every page, dialog and control that shows CRM records works through a TDmRecords of its own.

#include "crm/data/DmApproval.h"
#include "toolkit/DataModule.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

class TDmFields;
class TDmFieldsPermission;
class TField;
class TFormula;
class TTriggerRelation;

class TDmRecords : public TDataModule {
    Q_OBJECT
public:
    explicit TDmRecords(QObject* Owner);
    ~TDmRecords() override;

    // Id (hidden), one column per field definition the user may see (named by its FieldName,
    // labelled with its DisplayLabel, a real number shown with its decimals), AppendUser 新建人,
    // AppendTime 新建时间, ModifyUser 修改人, ModifyTime 修改时间, and in a module with a flow
    // LastUser 上一操作人 and NextUser 当前操作人 (the approval's progress).
    TClientDataSet* CdsRecords() const { return m_cdsRecords; }
    // Whether a column of the records is the server's own (the id, stamps, the flow's progress)
    // rather than one of the module's definitions.
    static bool IsServerColumn(const QString& FieldName);
    TDmFields* DmFields() const { return m_dmFields; }
    TDmFieldsPermission* DmFieldsPermission() const { return m_dmFieldsPermission; }
    TFormula* Formula() const { return m_formula; }
    TTriggerRelation* TriggerRelation() const { return m_triggerRelation; }
    const QString& ModuleName() const { return m_moduleName; }
    // "T" table module, "R" combined report.
    const QString& ModuleType() const { return m_moduleType; }

    // Lines "FieldName=value": what the next new record takes; emptied once it is built.
    QStringList NewValueList;
    // While true, changing a column recomputes nothing.
    bool DontCalcFormula() const { return m_dontCalcFormula; }
    void SetDontCalcFormula(bool Value) { m_dontCalcFormula = Value; }

    void Open(const QString& ModuleName);
    void GetData(const QString& UserFilter);
    // Sends the pending changes; on failure RestOnFail discards them, otherwise they stay for a
    // retry; raises "无法保存数据，错误：" + the server's text.
    void SetData(bool RestOnFail);
    // Recomputes a formula column and its dependents in every record (to be saved after).
    void RecalcFormula(const QString& FieldName);
    // Recomputes the formula columns of every record without leaving changes to send (combined
    // reports); PriorNextOnly only the formulas that read another record.
    void FillReportCalcFields(bool PriorNextOnly);
    // Fills the current record's Html columns, which GetData does not send.
    void FetchHtml();

    // Whether the user may write a column of the records: it is defined, no formula (those are
    // computed), and he has its modify right (administrators have every column's). Bulk writes
    // (paste, copies of a reference) write no other column.
    bool ColumnWritable(const QString& FieldName);
    // Why a value written into the column is not what the server stores (it fills the column
    // itself on every save: a stamp, a formula over the date, the signed-in user, other records);
    // empty when the value is kept, or the column's formula reads only the record's own columns.
    QString ReplacedOnSave(const QString& FieldName);
    // The column id of the definition labelled Label (without regard to case); empty when none.
    QString FieldNameOfLabel(const QString& Label);
    // The field of the records labelled Label (compared without regard to case); null when none.
    TField* FindFieldByLabel(const QString& Label) const;

    // The content of a picture or attachment column of a record; null when there is none.
    QVariant GetBlob(const QString& DisplayLabel, const QString& RecordId);
    // Stores a content (a byte array; null removes it).
    void SetBlob(const QString& DisplayLabel, const QString& RecordId, const QVariant& Delta);
    bool HasBlob(const QString& DisplayLabel, const QString& RecordId);

protected:
    // A new record is checked when it is posted and by the server.
    void CheckInsertRight() override {}
    void CheckRight(const QString& Operation) override;
    void NewRecord() override;
    // The server keeps the modifier stamps.
    void Stamp() override {}
    void BeforePost() override;
    QString SendDelta(const QVariant& PackedDelta) override;
    void Reload() override;

private:
    void BeforeEdit();
    void BeforeDelete();
    bool Guard(const QString& Operation, const QString& Filter, const QString& Refusal,
               TApprovalProgress& Progress, QString& NextUser);
    // Whether a record of this id matches a filter (the rights' filters), asked of the server.
    bool Matches(const QString& Id, const QString& Filter);
    // The field-definition row of a column id (compared without regard to case); false when
    // there is none. The cursor is left on it.
    bool FindDefinition(const QString& FieldName, TClientDataSet& Cursor);
    // Whether the user may see a column (columns he may not see are not in the records).
    bool MaySee(const QString& FieldName);
    void FieldValueChange(TField* Sender);
    void HookFormulaFields();
    // Whether a combined report's definition names its module A.
    bool HasReportSource() const;
    // A combined report's columns by label with the decimals of the source column each shows
    // (a relation column A's), for those of real numbers.
    void ReadReportDecimals();
    void Compute(TField* Field, const QString& DefaultValue);

    TClientDataSet* m_cdsRecords;
    TDmFields* m_dmFields;
    TDmFieldsPermission* m_dmFieldsPermission;
    TFormula* m_formula;
    TTriggerRelation* m_triggerRelation;
    QString m_moduleName;
    QString m_moduleType;
    QHash<QString, int> m_reportDecimals; // folded label → decimals
    bool m_dontCalcFormula = false;
    // While true the guards and before-post rules stand aside (FetchHtml's own edit).
    bool m_quiet = false;
};
