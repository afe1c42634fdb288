#pragma once

// Computes formula columns of a records data set: SetFormulaValue evaluates a column's formula
// ("=" followed by the formula language) for the current record and stores the result, or keeps
// the column as it was where the formula dialog says errors are ignored. Formulas are compiled
// once per formula text and column kind and evaluated for every record after; they never run
// anything outside their own small language. SUM, MAX and COUNT ask the CRM service at every
// evaluation; PRIOR reads the previous record of the data set as it is ordered.

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class TClientDataSet;
class TDmGlobal;
class TField;

namespace kvo::script {
class FormulaProgram;
}

class TFormula : public QObject {
    Q_OBJECT
public:
    explicit TFormula(QObject* Owner);
    ~TFormula() override;

    // The records; the formula is computed for its current record.
    TClientDataSet* Dataset() const { return m_dataset; }
    void SetDataset(TClientDataSet* Value);
    // The module's field-definition rows (SUM, MAX and COUNT name this module's columns by them).
    TClientDataSet* CdsFields() const { return m_cdsFields; }
    void SetCdsFields(TClientDataSet* Value);

    // Puts Dataset into edit mode unless it is editing or inserting, computes Formula (with or
    // without its leading "=") for the current record and stores the result in Field. Raises the
    // formula's errors (EKvoError with the text to show) and the service's.
    void SetFormulaValue(TField* Field, const QString& Formula);
    // Forgets the compiled formulas (the columns or their definitions changed).
    void Reset();

private:
    struct Schema;
    const Schema& schema();

    TDmGlobal* m_dmGlobal;
    TClientDataSet* m_dataset = nullptr;
    TClientDataSet* m_cdsFields = nullptr;
    std::unique_ptr<Schema> m_schema;
    QHash<QString, std::shared_ptr<kvo::script::FormulaProgram>> m_programs;
};
