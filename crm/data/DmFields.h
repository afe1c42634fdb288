#pragma once

// The field-definition rows of one CRM module: one row per column with its label, data type,
// control type, layout and default or formula. Loads and saves them through the CRM service,
// gives a new row the next column id and the next place, keeps the places 1..n without gaps,
// normalises the rows (AutoFix) and checks them (CheckSyntax) before the designer saves them,
// and takes the rows of a module file or template (LoadFields). Changing the design is for
// administrators.

#include "toolkit/DataModule.h"

#include <QByteArray>
#include <QString>

class TDmFields : public TDataModule {
    Q_OBJECT
public:
    explicit TDmFields(QObject* Owner);

    // TableName and FieldName (the keys of its change sets), Sequence, DisplayLabel, DataType,
    // DataLength, Decimal, ColWidth, RowHeight, ControlType, SplitType, SplitCaption, IsSum,
    // IsUnique, IsRequired, DefaultValue; indexed on Sequence.
    TClientDataSet* CdsFields() const { return m_cdsFields; }
    const QString& ModuleName() const { return m_moduleName; }
    // While on, a post or delete renumbers the rows; on after Open.
    bool AutoReSequence() const { return m_autoReSequence; }
    // Off while a caller writes places of its own (a combined report's definition rows).
    void SetAutoReSequence(bool Value) { m_autoReSequence = Value; }

    void Open(const QString& ModuleName);
    // Sends the pending changes and opens the module again; nothing without changes. A failed
    // call raises "无法保存数据，错误：" + the server's text and the changes stay.
    void SetFields();
    // The valid control types of a data type, comma-separated, the fallback first.
    static QString GetValidControls(const QString& DataType);
    void AutoFix();
    // The first fault raises its message with the failing row current.
    void CheckSyntax();
    // Replaces every row by the rows of a data packet (a module file or a template): "T" rows
    // get new ids and places, "R" rows keep their fixed ids. The caller then calls SetFields.
    void LoadFields(const QString& ModuleType, const QByteArray& Data);
    // The defaults a new row gets besides its id and place (label "请输入列名", a one-cell
    // 字符串类型 单行文本框 of 40 characters), written into the current row of any set with
    // the field-definition columns.
    static void SetNewRowDefaults(TClientDataSet* Cds);

protected:
    void NewRecord() override;
    // The rows have no before-post rules of their own: AutoFix and CheckSyntax run on saving.
    void BeforePost() override {}
    QString SendDelta(const QVariant& PackedDelta) override;
    void Reload() override { Open(m_moduleName); }

private:
    // Renumbers after a post (the posted row goes to the place its Sequence names) or a delete,
    // keeping the others in the order of their places: a grid sorted by a title (列名) shows the
    // rows in another order, which is no order of the form's.
    void ReSequence(bool AfterDelete);
    // A cursor of its own over the rows in the order of their places.
    void CloneInSequence(TClientDataSet& Rows) const;

    TClientDataSet* m_cdsFields;
    QString m_moduleName;
    bool m_autoReSequence = false;
};
