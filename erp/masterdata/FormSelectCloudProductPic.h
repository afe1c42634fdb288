#pragma once

// "选择商品图片": the platform's picture catalogue as a tree (type, brand, model, full name),
// an entry's function parameters and pictures, and the paid link of one of the company's
// products to the chosen entry. The link is made by the server once the order is paid; an
// order left unpaid links nothing and the dialog says so. 选择 buys the entry whose pictures
// are shown, wherever the tree's cursor went afterwards.
//
//   TFormSelectCloudProductPic::Choose(this, productId, shopProductName);   // true: linked

#include "platform/ui/FormBase.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;
class QTableWidget;
class QVBoxLayout;
class QWidget;
class TClientDataSet;
class TDataSource;
class TDBTreeView;
class TDmGlobal;

class TFormSelectCloudProductPic : public TFormBase {
    Q_OBJECT
public:
    explicit TFormSelectCloudProductPic(QWidget* Parent, TDmGlobal* Global = nullptr);

    // Opens the picker for one of the company's products, on the entry it is linked to now;
    // true when the product is linked to the entry chosen (paid now, or linked before).
    static bool Choose(QWidget* Parent, const QString& ProductId, const QString& ShopProductName,
                       std::function<void(TClientDataSet* CdsCloudProduct)> OnSelect = {},
                       TDmGlobal* Global = nullptr);
    // The catalogue entry the product is linked to; empty when none.
    static QString LinkedCloudProductId(TDmGlobal& Global, const QString& ProductId);

    QString SourceProductId;
    QString SourceShopProductName;
    QString DefaultCloudProductId;
    // Called with the catalogue positioned on the chosen entry, once it is paid for.
    std::function<void(TClientDataSet* CdsCloudProduct)> OnSelect;

    TClientDataSet* CdsCloudProduct() const { return m_cdsCloudProduct; }
    TDBTreeView* Tree() const { return m_tree; }
    // Pictures shown of the current entry (missing ones not counted), and that entry.
    int ShownPictures() const { return m_shownPictures; }
    QString ShownCloudProductId() const { return m_shownPath.isEmpty() ? QString() : m_shownId; }

    // Loads the catalogue and opens the tree on the linked entry or where the user last looked.
    void FormShow();
    void SpeedButtonSearchClick();
    void ButtonSelectClick();
    void ButtonFeedBackClick();

protected:
    void showEvent(QShowEvent* Event) override;
    void done(int Result) override;

private:
    void ShowEntry();
    void ShowParameters(const QString& CloudProductId);
    void ShowPictures(const QString& CloudProductId);
    TDmGlobal& Global() const;

    TDmGlobal* m_global;
    TClientDataSet* m_cdsCloudProduct;
    TDataSource* m_dsCloudProduct;
    QLineEdit* m_editSearch;
    TDBTreeView* m_tree;
    QWidget* m_panelTreeViewContainer;
    QLabel* m_panelTitle;
    QScrollArea* m_scrollBox;
    QWidget* m_pictures;
    QVBoxLayout* m_pictureColumn;
    QTableWidget* m_stringGrid;
    int m_shownPictures = 0;
    QString m_shownId;
    QStringList m_shownPath; // type, brand, model and full name of the shown entry
    bool m_shown = false;
};
