#pragma once

// The pickers of the stock bills, on TFormSelectBase:
// - "选择库存" (TFormSelectStock): the products a shop (or one of its depots) has in stock, one
//   row per depot and product with the quantity in stock; it always stays open.
// - "选择商品" (TFormSelectProduct): every enabled product of the company. A page adds products
//   with
//
//     TFormSelectProduct::Choose(this, [this](TClientDataSet* Row) {
//         AddLine(Row->FieldByName(u"ProductId"_s)->AsString());
//     }, {.Hide = productsAlreadyListed});
//
// - "选择仓库" (TFormSelectDepot): the enabled depots of one shop; the first pick closes it.
//
// Both product lists keep the user's grouping under their caption (by type, then brand, when
// none is stored).

#include "toolkit/FormSelectBase.h"

#include <QStringList>

class QLabel;
class TDmStock;

class TFormSelectStock : public TFormSelectBase {
    Q_OBJECT
public:
    explicit TFormSelectStock(QWidget* Parent);

    // The stock of the shop, of one of its depots when DepotId is given; the shop's disabled
    // depots are left out. "请先选择门店" without a shop; a failed query leaves the list empty.
    void Open(const QString& NodeId, const QString& DepotId);
    // Leaves out every row of the depot and/or product given (both empty: nothing).
    void HideItem(const QString& DepotId, const QString& ProductId);

protected:
    QString SearchCondition(const QString& Literal) const override;
    // A product disabled since the stock was read.
    bool RowDisabled() const override;
    void Help() override;

private:
    TClientDataSet* m_cdsResult;
    TDmStock* m_stock;
};

struct TSelectProductOptions {
    // True: the first pick closes the dialog.
    bool OnlyOnce = false;
    // Products left out of the list (those the caller already holds).
    QStringList Hide;
};

class TFormSelectProduct : public TFormSelectBase {
    Q_OBJECT
public:
    // Lists the enabled products of the product cache.
    explicit TFormSelectProduct(QWidget* Parent);

    // Shows the picker modally; true when it closed with a pick (OnlyOnce), else when the user
    // picked anything before closing.
    static bool Choose(QWidget* Parent, TSelectEvent OnSelect, const TSelectProductOptions& Options = {});

    // Leaves that product out (an id not in the list changes nothing).
    void HideItem(const QString& ProductId);

protected:
    QString SearchCondition(const QString& Literal) const override;
    bool RowDisabled() const override;
    // "刷新": the product cache again from the server; hidden and picked products come back.
    void Refresh() override;
    void Help() override;

private:
    void Fill();

    TClientDataSet* m_cdsResult;
};

struct TSelectDepotOptions {
    // Depots left out of the list (the one a bill already has).
    QStringList Hide;
    // Shown in red above the list when not blank.
    QString Discribe;
};

class TFormSelectDepot : public TFormSelectBase {
    Q_OBJECT
public:
    explicit TFormSelectDepot(QWidget* Parent);

    // Shows the picker for the shop modally with OnlyOnce; true when it closed with a pick.
    static bool Choose(QWidget* Parent, const QString& NodeId, TSelectEvent OnSelect,
                       const TSelectDepotOptions& Options = {});

    // The shop's depots that are not disabled, by name.
    void Open(const QString& NodeId);
    void HideItem(const QString& DepotId);
    void SetDiscribe(const QString& Discribe);

protected:
    QString SearchCondition(const QString& Literal) const override;
    bool RowDisabled() const override;
    void Help() override;

private:
    TClientDataSet* m_cdsResult;
    QLabel* m_discribe;
};
