#pragma once

// The settings of one of the company's two online shops (name, picture, introduction, telephone
// numbers, address, bank account), loaded when the dialog opens and sent back by "保存". Every
// field is required; the wholesale shop adds the finance telephone. The picture is fitted into
// 1080 × 1080 and always re-encoded. TFormSetB2BShop and TFormSetO2OShop name the shop.

#include "platform/ui/FormBase.h"

class QLabel;
class QPushButton;
class TClientDataSet;
class TDataSource;
class TDmGlobal;

struct TShopKind {
    QString Caption;    // the dialog's caption and the permission module of its save
    QString DataSet;    // the shop record's component name ("CdsB2BShop")
    QString DataSource; // its data source's ("DsB2BShop")
    bool Wholesale = false;
};

class TFormSetShop : public TFormBase {
    Q_OBJECT
public:
    TFormSetShop(QWidget* Parent, TDmGlobal& Global, TShopKind Kind);

    // Loads the shop's record from the server (an empty record when it has none yet) and shows
    // its picture.
    void FormShow();

    // "选择图片": a JPEG file, fitted and re-encoded, into ShopPic.
    void ButtonLocalShopPicClick();
    // The picture of a file chosen otherwise (what the file dialog would answer).
    void TakePictureFile(const QString& FileName);
    void ButtonSaveClick();
    void ButtonCloseClick() { reject(); }

    TClientDataSet* ShopDataSet() const { return m_cdsShop; }

protected:
    virtual QVariant FetchShop() = 0;
    virtual void SendShop(const QVariant& PackedDelta) = 0;
    TDmGlobal& Global() const { return m_global; }

private:
    void InnerSetButtonState();
    void ShowPicture(const QString& FieldName, QLabel* Image);
    void RequireText(const QString& FieldName, const QString& Label);

    TDmGlobal& m_global;
    TShopKind m_kind;
    TClientDataSet* m_cdsShop;
    TDataSource* m_dsShop;
    QWidget* m_panelShopPic;
    QLabel* m_imageShopPic;
    QPushButton* m_buttonSave;
};
