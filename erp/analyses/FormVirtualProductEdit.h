#pragma once

// The value-added service edit dialog: the current row of the service cache (or the row just
// appended) in the house's edit dialog; the full name shown as soon as the brand, the name or the
// price is left; a code the server gave a new service shown at once.

#include "toolkit/FormEditBase.h"

class TDBComboBox;
class TDmVirtualProduct;

class TFormVirtualProductEdit : public TFormEditBase {
    Q_OBJECT
public:
    explicit TFormVirtualProductEdit(QWidget* Parent);

    // Types in the cache's order, brands sorted.
    void InnerLoadComboItems();
    // ShopProductName := brand followed by name (while the row is being edited).
    void DBComboBoxProductBrandExit();

protected:
    void FocusFirst() override;
    void Refill() override { InnerLoadComboItems(); }

private:
    TDmVirtualProduct* VirtualProduct() const;

    TDBComboBox* m_dbComboBoxProductType;
    TDBComboBox* m_dbComboBoxProductBrand;
};
