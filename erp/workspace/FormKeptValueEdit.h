#pragma once

// The dialogs of one customer's credit limit (信用额度) or payment terms (账期) and of one
// product's markup (考核价) or stock-age ceiling (滞销库龄). Each has its own module; a key
// without a value gets a new row with the default (payment terms post it at once, so closing
// without saving drops it without a question).

#include "erp/workspace/FormKeyedEdit.h"

class TDBEdit;
class TDmKeptValue;

class TFormKeptValueEdit : public TFormKeyedEdit {
    Q_OBJECT
public:
    TDmKeptValue* Dm() const { return m_dm; }

protected:
    TFormKeptValueEdit(QWidget* Parent, const QString& Caption, const QString& SourceName, TDmKeptValue* Dm);
    TDataModule* LoadKey(const QString& Id) override;
    void FocusFirst() override;
    // The value's edit, under its band, with its hint.
    void AddValue(QGridLayout* Grid, const QString& Band, const QString& Name, const QString& Label,
                  const QString& Hint);
    // The read-only names of the key: 往来单位, or 商品编码 and 商品全称.
    void AddKeyNames(QGridLayout* Grid);

private:
    TDmKeptValue* m_dm;
    TDBEdit* m_value = nullptr;
};
