#pragma once

// "选择商品": every enabled product of the company. A page adds products with
//
//     TFormSelectProduct::Choose(this, [this](TClientDataSet* Row) {
//         AddLine(Row->FieldByName(u"ProductId"_s)->AsString());
//     }, {.Hide = productsAlreadyListed});
//
// The list keeps the user's grouping under its caption (by type, then brand, when none is stored).

#include "toolkit/FormSelectBase.h"

#include <QSet>

#include <QStringList>

struct TSelectProductOptions {
    // True: the first pick closes the dialog.
    bool OnlyOnce = false;
    // Products left out of the list (those the caller already holds).
    QStringList Hide;
    // When not empty, only these products are offered (ids in upper case; the gift list).
    QSet<QString> Only;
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
    // Leaves out every product whose id (in upper case) is not in Ids.
    void KeepOnly(const QSet<QString>& Ids);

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
