#pragma once

// "可用库存": a product's stock in each depot of a shop beside what the shop's open wholesale
// orders still promise of it. The dialog shows both lists and computes no difference.
//
//   TFormAvailableQuantity available(this);
//   available.Open(NodeId, ProductId);
//   ExecModal(available);

#include "platform/ui/FormBase.h"

class QLabel;
class TClientDataSet;
class TDataSource;
class TSumDBGrid;

class TFormAvailableQuantity : public TFormBase {
    Q_OBJECT
public:
    explicit TFormAvailableQuantity(QWidget* Parent = nullptr);

    TClientDataSet* CdsStock() const { return m_cdsStock; }
    TClientDataSet* CdsIndent() const { return m_cdsIndent; }

    // Ids as stored, with braces.
    void Open(const QString& NodeId, const QString& ProductId);

private:
    TClientDataSet* m_cdsStock;
    TClientDataSet* m_cdsIndent;
    TDataSource* m_dsStock;
    TDataSource* m_dsIndent;
    TSumDBGrid* m_gridStock;
    TSumDBGrid* m_gridIndent;
    QLabel* m_title;
};
