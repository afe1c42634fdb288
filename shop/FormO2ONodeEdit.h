#pragma once

// The location dialog "零售门店" of one own shop: its name (read-only), longitude, latitude and
// picture (fitted into 1080 × 1080 and re-encoded). The dialog has its own module, opened on the
// shop; a shop without a location gets a new record (which asks 编辑 first). No 新建 F1.

#include "toolkit/FormEditBase.h"

class QLabel;
class QLineEdit;
class TDBEdit;
class TDmO2ONode;

class TFormO2ONodeEdit : public TFormEditBase {
    Q_OBJECT
public:
    explicit TFormO2ONodeEdit(QWidget* Parent);

    void Open(const QString& NodeId);
    // "选择图片", and the picture of a file chosen otherwise.
    void ButtonLocalShopPicClick();
    void TakePictureFile(const QString& FileName);
    TDmO2ONode* DmO2ONode() const { return m_dmO2ONode; }

protected:
    void FocusFirst() override;
    void InnerSetButtonState() override;

private:
    void ShowPicture();

    TDmO2ONode* m_dmO2ONode;
    QLineEdit* m_editNodeName;
    TDBEdit* m_dbEditLongitude;
    QWidget* m_panelNodePic;
    QLabel* m_imageNodePic;
};
