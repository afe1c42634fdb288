#pragma once

// "查询引用框": fills columns of the record from a record of another module that the user picks.
// The column's definition is "{Module}s=d|s=d, r=t|r=t, browse filter" (the filter to the end of
// the text, commas and all): choosing a referenced
// record copies each s (a label of the referenced module) into d (a label of this one); only
// referenced records whose r equals this record's t are offered, within the browse filter. The
// edit box stays editable; the button "…" (hidden while read-only) opens the picker
// (TFormSetRefer). A copy writes only the columns the user may change; one he may not change
// (or not see) is left as it is.

#include "crm/form/ControlType.h"

#include <QList>
#include <QPointer>
#include <QVariant>

class QToolButton;
class TDBEdit;
class TDmRecords;

class TControlTypeRefer : public TControlType {
    Q_OBJECT
public:
    // A pair of the definition: Left a label of the referenced module, Right one of this module.
    struct TPair {
        QString Left;
        QString Right;
    };

    // The parts of a definition, trimmed: the module between the braces and its copy pairs, the
    // limit pairs, and the browse filter, which is all that follows the second comma (a value in
    // the filter may hold a comma itself). The designer's dialog reads a definition the same way.
    struct TDefinition {
        QString ReferModuleName;
        QString FieldsMap;
        QString FieldsLimit;
        QString BrowseFilter;
    };
    static TDefinition ParseDefinition(const QString& Value);

    explicit TControlTypeRefer(QWidget* Owner);

    void SetReadOnly(bool Value) override;
    const QString& DefaultValue() const { return m_defaultValue; }
    // Parses the definition (the pairs are added to those there are).
    void SetDefaultValue(const QString& Value);
    // This record's module, whose column rights the copies keep (not owned).
    TDmRecords* DmRecords() const { return m_dmRecords; }
    void SetDmRecords(TDmRecords* Value) { m_dmRecords = Value; }

    const QString& ReferModuleName() const { return m_referModuleName; }
    const QList<TPair>& FieldsMap() const { return m_fieldsMap; }
    const QList<TPair>& FieldsLimit() const { return m_fieldsLimit; }
    const QString& BrowseFilter() const { return m_browseFilter; }

    void ButtonClick();

private:
    TDBEdit* m_dbEdit;
    QToolButton* m_button;
    TDmRecords* m_dmRecords = nullptr;
    QString m_defaultValue;
    QString m_referModuleName;
    QList<TPair> m_fieldsMap;
    QList<TPair> m_fieldsLimit;
    QString m_browseFilter;
};
