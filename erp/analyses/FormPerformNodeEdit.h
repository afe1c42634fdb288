#pragma once

// A shop's sales target in the page's module: the period, the shop (F6), the sale type, the
// product types (F7, picked afresh each time) and the brand-and-model pairs among them (添加,
// 删除, 清空; emptied with the types), the three goals and a note. The footer also says when the
// server last summed the figures reached.

#include "erp/masterdata/FormNodeEditBase.h"

class QListWidget;
class TDBEdit;
class TDBDateTimePicker;
class TDmPerformNode;

class TFormPerformNodeEdit : public TFormNodeEditBase {
    Q_OBJECT
public:
    explicit TFormPerformNodeEdit(QWidget* Parent);
    // Binds the dialog to the page's module, on its current row.
    void SetDmPerformNode(TDmPerformNode* Module);

    void ButtonSelectProductTypeClick();
    void ButtonAddProductBrandAndNameClick();
    void ButtonDeleteProductBrandAndNameClick();
    void ButtonClearProductBrandAndNameClick();
    // The pairs as the list holds them, in its order.
    QStringList ProductBrandAndNames() const;
    void ToolButtonSaveClick() override;

protected:
    void FocusFirst() override;
    void Refill() override;

private:
    void ProductTypeSelected(TClientDataSet* CdsResult);
    void ProductNameSelected(TClientDataSet* CdsResult);
    void AddPair(const QString& Pair);
    void EditRow();

    TDBDateTimePicker* m_fromDate;
    TDBEdit* m_productType;
    QListWidget* m_listBox;
};
