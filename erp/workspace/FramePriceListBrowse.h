#pragma once

// The price lists 批发价 and 零售价: a list of its own per enabled product with a price, beside
// each price the product's stock, average stock age, average cost and assessment prices with
// the profit and profit rate the price gives against each, and the last purchase; red where a
// profit is below zero. Cost figures need the right to view 成本价, assessment figures 考核价
// (else "*", on screen and in exports), stock 实时库存. Changes go through the price module.

#include "erp/workspace/FrameKeyedBrowse.h"
#include "toolkit/FieldSpec.h"

class TDmProductPrice;

class TFramePriceListBrowse : public TFrameKeyedBrowse {
    Q_OBJECT
public:
    void Open();
    TClientDataSet* CdsResult() const { return m_cdsResult; }
    void ToolButtonDeleteClick() override;
    bool RowIsRed() const override;

protected:
    struct TPriceNames {
        QString Table;      // ProductTradePrice
        QString Price;      // TradePrice
        QString MinPrice;   // MinTradePrice
        QString Visible;    // B2BVisible
        QString Missing;    // "批发价数据不存在: "
        QString DeleteText; // the delete question
    };
    TFramePriceListBrowse(QWidget* Owner, TBrowseSpec Spec, TDmProductPrice* Dm, TPriceNames Names);
    // The list's fields: the product's, the prices, the figures, then Extra before the code.
    void DeclareResult(std::initializer_list<TFieldSpec> Prices, std::initializer_list<TFieldSpec> Extra);
    // Fills the rows of the list (the figures below are added per row).
    virtual void InnerBuildResult() = 0;
    void InnerReload() override;
    TClientDataSet* InnerImportDataSet() override { return m_cdsResult; }
    void InnerCheckImportData(TFormImportData* Import) override;
    void InnerSaveImportData() override;
    // Copies a list row's values into the module's row (the import).
    virtual void CopyImported(TClientDataSet* Row);
    void FillSampleFile(const QString& FileName) override;

    // Whether the user may view a module's figures ("实时库存", "成本价", "考核价").
    bool MayView(const QString& Module) const;
    // The average cost and assessment prices of the current row's stock: the profits and
    // rates against the price (only where an average is above zero).
    void SetProfits();
    // Cost and assessment columns shown "*" for a user who may not view them.
    void MaskFigures();

    // Rows of a packed answer.
    static void Unpack(TClientDataSet& Into, const QVariant& Packed);
    // The field's value copied over when From has it, not null.
    static void CopyText(TClientDataSet* To, TClientDataSet* From, const QString& Field);

    TDmProductPrice* Dm() const { return m_dm; }
    const TPriceNames& Names() const { return m_names; }

private:
    TDmProductPrice* m_dm;
    TPriceNames m_names;
    TClientDataSet* m_cdsResult = nullptr;
};
