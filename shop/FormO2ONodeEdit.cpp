/*
 * Edits the location record of one shop through a data module that the dialog creates for itself.
 * Open loads the module for a node, makes sure there is a row, hands the module to the base dialog
 * and then fills the name and the picture, which are not data-bound. A chosen picture goes from
 * the file into the NodePic field, and the preview is drawn again from that field.
 */
#include "shop/FormO2ONodeEdit.h"

#include "core/DmGlobal.h"
#include "erp/masterdata/DmAddressBook.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "shop/DmO2ONode.h"
#include "shop/ShopPicture.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::StringLiterals;

TFormO2ONodeEdit::TFormO2ONodeEdit(QWidget* Parent)
    : TFormEditBase(Parent, u"零售门店"_s, u"DsO2ONode"_s), m_dmO2ONode(new TDmO2ONode(this)) {
    setObjectName(u"FormO2ONodeEdit"_s);
    QGridLayout* grid = BodyGrid(u"TabSheetBasic"_s, u"基本信息"_s);
    AddBand(grid, u" 基本信息"_s);
    // A plain edit without a field behind it: Open fills it with the address book's name for the
    // node.
    m_editNodeName = Make<QLineEdit>(u"EditNodeName"_s);
    m_editNodeName->setReadOnly(true);
    m_editNodeName->setFocusPolicy(Qt::ClickFocus);
    m_editNodeName->setStyleSheet(u"background-color: rgb(240, 240, 240);"_s);
    AddField(grid, u"门店"_s, m_editNodeName);
    AddBand(grid, u" 地理位置及图片"_s);
    m_dbEditLongitude = MakeDB<TDBEdit>(u"DBEditLongitude"_s, u"Longitude"_s);
    AddField(grid, u"经度"_s, m_dbEditLongitude);
    AddField(grid, u"纬度"_s, MakeDB<TDBEdit>(u"DBEditAltitudes"_s, u"Altitudes"_s),
             u"如何设置经度和纬度，请查阅使用帮助。"_s);
    auto* picture = new QWidget(this);
    auto* pictureRow = new QHBoxLayout(picture);
    pictureRow->setContentsMargins(0, 0, 0, 0);
    m_panelNodePic = Make<QWidget>(u"PanelNodePic"_s, picture);
    m_panelNodePic->setStyleSheet(u"background-color: white;"_s);
    m_panelNodePic->setFixedSize(240, 180);
    m_imageNodePic = Make<QLabel>(u"ImageNodePic"_s, m_panelNodePic);
    pictureRow->addWidget(m_panelNodePic);
    pictureRow->addWidget(
        MakeButton(
            u"ButtonLocalShopPic"_s, u"选择图片"_s, [this] { ButtonLocalShopPicClick(); }, picture),
        0, Qt::AlignBottom);
    pictureRow->addStretch();
    AddField(grid, u"门店图片"_s, picture);
    SetAppendVisible(false);
    resize(520, 460);
}

void TFormO2ONodeEdit::Open(const QString& NodeId) {
    m_dmO2ONode->Open(NodeId);
    TClientDataSet* cds = m_dmO2ONode->CdsO2ONode();
    if (cds->IsEmpty()) {
        // Asks 编辑 before the dialog shows.
        cds->Append();
        cds->FieldByName(u"NodeId"_s)->setAsString(NodeId);
    }
    // The class name is needed here: Open(NodeId) hides the base's Open, so an unqualified call
    // would not find it.
    TFormEditBase::Open(m_dmO2ONode);
    m_editNodeName->setText(Module()->Global().DmNode()->GetAddressBookName(NodeId));
    ShowPicture();
    InnerSetButtonState();
}

void TFormO2ONodeEdit::FocusFirst() {
    m_dbEditLongitude->setFocus();
}

void TFormO2ONodeEdit::InnerSetButtonState() {
    TFormEditBase::InnerSetButtonState();
    // Runs after the base call, so whatever state that call gave the button is overridden.
    // findChild answers null when there is no such button, hence the test.
    if (auto* append = findChild<QToolButton*>(u"ToolButtonAppend"_s)) append->setEnabled(false);
}

void TFormO2ONodeEdit::ShowPicture() {
    TField* f = m_dmO2ONode->CdsO2ONode()->FieldByName(u"NodePic"_s);
    // A null field is passed on as an empty array, so the preview is also refreshed for a shop
    // without a picture.
    ShowShopPicture(f->IsNull() ? QByteArray() : f->AsBytes(), m_imageNodePic);
}

void TFormO2ONodeEdit::ButtonLocalShopPicClick() {
    const QString file = ChooseShopPictureFile(u"选择图片"_s);
    if (file.isEmpty()) return;
    TakePictureFile(file);
}

void TFormO2ONodeEdit::TakePictureFile(const QString& FileName) {
    // Loaded before Edit, so that a file that raises leaves the dataset's state and the old
    // picture as they were.
    const QByteArray jpeg = LoadShopPicture(FileName);
    TClientDataSet* cds = m_dmO2ONode->CdsO2ONode();
    // A row that is already being edited or inserted keeps its state; only a browsing dataset
    // needs Edit before the field can be set.
    if (cds->State() != dsEdit && cds->State() != dsInsert) cds->Edit();
    cds->FieldByName(u"NodePic"_s)->setAsBytes(jpeg);
    InnerSetButtonState();
    ShowPicture();
}
