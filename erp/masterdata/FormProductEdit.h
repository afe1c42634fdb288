#pragma once

// The product edit dialog: the current row of the product cache (or the row just appended) in
// the house's edit dialog, with combo boxes that take typed text besides their lists, the
// sub-types of the chosen type offered when the list drops down, and the full name shown as soon
// as the brand, model, colour or specification is left.

#include "toolkit/FormEditBase.h"

class TDBComboBox;
class TDBEdit;
class TDBMemo;
class TDmProduct;

class TFormProductEdit : public TFormEditBase {
    Q_OBJECT
public:
    explicit TFormProductEdit(QWidget* Parent);

    // The type list: the platform's types in catalogue order, then the company's own; brands,
    // specifications and units from the cache's lists, sorted.
    void InnerLoadComboItems();
    // The sub-types of the row's type: the catalogue's first, then the company's own.
    void DBComboBoxProductSubTypeDropDown();
    // ShopProductName := the full name of the row as it now stands (while it is being edited).
    void ComposeShopProductName();

protected:
    void FocusFirst() override;
    void Refill() override { InnerLoadComboItems(); }

private:
    TDmProduct* Product() const;

    TDBComboBox* m_dbComboBoxProductType;
    TDBComboBox* m_dbComboBoxProductSubType;
    TDBComboBox* m_dbComboBoxProductBrand;
    TDBEdit* m_dbEditProductName;
    TDBEdit* m_dbEditColor;
    TDBComboBox* m_dbComboBoxProductEquip;
    TDBComboBox* m_dbComboBoxProductUnit;
};
