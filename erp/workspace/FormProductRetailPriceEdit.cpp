/*
 * Edits a product's retail prices together with its mall settings, and prints its price label.
 * Most fields are bound to the price row, but the three label boxes are not: LoadKey sets them
 * from HotLabel, a click only puts the row in edit, and ToolButtonSaveClick writes their captions
 * back before the base saves. The picture is not a field of this dialog either; it is chosen in a
 * separate picker, and its link is looked up again when a published product is saved.
 */
#include "erp/workspace/FormProductRetailPriceEdit.h"

#include "core/DmGlobal.h"
#include "erp/masterdata/DmProductRetailPrice.h"
#include "erp/masterdata/FormSelectCloudProductPic.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/dbctrls/DBComboBox.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/FormPrint.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>

using namespace Qt::StringLiterals;

TFormProductRetailPriceEdit::TFormProductRetailPriceEdit(QWidget* Parent)
    : TFormProductPriceEdit(Parent, u"零售价"_s, u"DsProductRetailPrice"_s,
                            new TDmProductRetailPrice(nullptr)) {
    setObjectName(u"FormProductRetailPriceEdit"_s);
    AddToolButton(u"ToolButtonPrint"_s, u"打印标签"_s, [this] { ToolButtonPrintClick(); });
    QGridLayout* grid = AddPrices(
        u"RetailPrice"_s, u"零售报价"_s, u"MinRetailPrice"_s, u"最低零售价"_s,
        u"录入零售出库单时，默认取这里定义的价格作为出库价格。零售微商城中显示的价格也是这里定义的价格。"_s,
        u"如果零售出库单的销售价格低于最低零售价，则只有具备【最低价审核权限】的账号才能审核该零售出库单。"_s);
    AddBand(grid, u" 商城信息"_s);
    auto* visible = MakeDB<TDBComboBox>(u"DBComboBox3"_s, u"O2OVisible"_s);
    visible->setItems({u"发布"_s, u"不发布"_s});
    AddField(grid, u"发布零售商城"_s, visible, u"是否在零售商城上展示。"_s);
    auto* clicks = MakeDB<TDBEdit>(u"DBEditClickCount"_s, u"ClickCount"_s);
    clicks->setReadOnly(true);
    clicks->setFocusPolicy(Qt::NoFocus);
    AddField(grid, u"人气"_s, clicks,
             u"商城中的商品按照人气从高到低的顺序排列显示，顾客的每次点击，会自动累加该商品的人气。"_s);
    auto* salePoint = MakeDB<TDBComboBox>(u"DBComboBoxSalePoint"_s, u"SalePoint"_s);
    // The empty entries let a selling point be taken off again; all nine entries fit within the
    // sixteen visible rows.
    salePoint->setItems(
        {QString(), u"狂降"_s, u"超值"_s, u"快抢"_s, u"主推"_s, u"新品"_s, u"清仓"_s, u"促销"_s, QString()});
    salePoint->setMaxVisibleItems(16);
    salePoint->setFocusPolicy(Qt::ClickFocus);
    AddField(grid, u"卖点"_s, salePoint, u"卖点不为空，则商城中该商品图片的右上角会显示相应的文字。"_s);
    auto* boxes = Make<QWidget>(u"PanelHotLabel"_s);
    auto* row = new QHBoxLayout(boxes);
    row->setContentsMargins(0, 0, 0, 0);
    m_checkBoxOptimize = Make<QCheckBox>(u"CheckBoxOptimize"_s, boxes);
    m_checkBoxCheap = Make<QCheckBox>(u"CheckBoxCheap"_s, boxes);
    m_checkBoxParts = Make<QCheckBox>(u"CheckBoxParts"_s, boxes);
    // These captions are also the values stored in HotLabel and matched on loading, so changing
    // one would leave rows saved with the old text unchecked.
    for (auto [box, text] :
         {std::pair{m_checkBoxOptimize, u"优选商品"_s}, std::pair{m_checkBoxCheap, u"特价商品"_s},
          std::pair{m_checkBoxParts, u"精品配件"_s}}) {
        box->setText(text);
        // Click focus keeps the boxes out of the Tab order.
        box->setFocusPolicy(Qt::ClickFocus);
        row->addWidget(box);
    }
    row->addStretch();
    AddField(grid, u"标签"_s, boxes, u"定义商品的标签属性，使得商品在商城首页的相应处显示。"_s);
    auto* select = MakeButton(u"ButtonSelectCloudProductPic"_s, u"指定商品图片"_s,
                              [this] { ButtonSelectCloudProductPicClick(); });
    AddField(
        grid, QString(), select,
        u"为了保证商城的布局效果和展示质量，商品的图片以及功能参数统一从星笺平台的图库中选择，每个商品的服务费用是1元。"_s);
    resize(600, 620);
}

TDataModule* TFormProductRetailPriceEdit::LoadKey(const QString& Id) {
    TDataModule* dm = TFormProductPriceEdit::LoadKey(Id);
    // Setting the boxes from the stored labels starts no edit: the clicks are heard only after.
    const QString labels = dm->MainDataSet()->FieldByName(u"HotLabel"_s)->AsString();
    // Each caption is searched for within the stored text: "优选商品;精品配件" checks the first and third
    // boxes. This works because no caption is part of another.
    for (QCheckBox* box : {m_checkBoxOptimize, m_checkBoxCheap, m_checkBoxParts})
        box->setChecked(labels.contains(box->text(), Qt::CaseInsensitive));
    // LoadKey can run again for another product; without the flag each load would add a
    // connection, and one click would run LabelCheckClick several times.
    if (!m_checksConnected) {
        for (QCheckBox* box : {m_checkBoxOptimize, m_checkBoxCheap, m_checkBoxParts})
            ConnectGuarded(box, &QCheckBox::clicked, this, [this] { LabelCheckClick(); });
        m_checksConnected = true;
    }
    return dm;
}

void TFormProductRetailPriceEdit::LabelCheckClick() {
    TClientDataSet* cds = Dm()->PriceDataSet();
    // The boxes are not data-bound, so the row is put in edit by hand and the buttons are
    // refreshed to match. The labels themselves are written only on saving.
    if (cds->State() != dsEdit && cds->State() != dsInsert) cds->Edit();
    InnerSetButtonState();
}

QString TFormProductRetailPriceEdit::ComposeHotLabel() const {
    QStringList labels;
    // The order is that of the boxes, not of the clicks: first and third checked give "优选商品;精品配件",
    // and none checked gives an empty string.
    for (QCheckBox* box : {m_checkBoxOptimize, m_checkBoxCheap, m_checkBoxParts})
        if (box->isChecked()) labels << box->text();
    return labels.join(u';');
}

QString TFormProductRetailPriceEdit::GetCloudProductId(const QString& ProductId) {
    return TFormSelectCloudProductPic::LinkedCloudProductId(Dm()->Global(), ProductId);
}

void TFormProductRetailPriceEdit::ToolButtonSaveClick() {
    // Must come before the fields are read below, so that the check sees what the controls hold.
    CommitControls();
    TClientDataSet* cds = Dm()->PriceDataSet();
    {
        // The inner block ends the wait cursor before the base save starts, and also when the
        // check throws.
        const THourGlass hourGlass;
        // The picture link is looked up only when the product is to be published. A refusal leaves
        // HotLabel unwritten and the base save uncalled.
        if (cds->FieldByName(u"O2OVisible"_s)->AsString() == u"发布" &&
            GetCloudProductId(cds->FieldByName(u"ProductId"_s)->AsString()).isEmpty())
            throw EKvoError(u"选择发布到零售商城时，必须先指定商品图片"_s);
    }
    // Every save writes the labels, so it always sends the row.
    if (cds->State() != dsEdit && cds->State() != dsInsert) cds->Edit();
    cds->FieldByName(u"HotLabel"_s)->setAsString(ComposeHotLabel());
    // Comes last, so the labels set above go out with the row.
    TFormProductPriceEdit::ToolButtonSaveClick();
}

void TFormProductRetailPriceEdit::ToolButtonPrintClick() {
    TClientDataSet* cds = Dm()->PriceDataSet();
    // An open edit or insert is refused, since the label is printed from this same data set.
    if (cds->State() == dsEdit || cds->State() == dsInsert) throw EKvoError(u"请先保存数据"_s);
    ShowMessage(u"请在后续的窗口中, 设定商品“"_s + cds->FieldByName(u"ShopProductName"_s)->AsString() +
                u"”的打印份数"_s);
    TFormPrint print(this, &Dm()->Global());
    // The print dialog lives on the stack and borrows the data set, which is enough because
    // ExecModal returns only once it is closed.
    print.setMasterDataset(cds);
    print.setStyleFileName(u"零售价标签.xlt"_s);
    print.setStyleFilterKeyword(u"零售价标签"_s);
    print.setExcelOnly(true);
    ExecModal(print);
}

void TFormProductRetailPriceEdit::ButtonSelectCloudProductPicClick() {
    TClientDataSet* cds = Dm()->PriceDataSet();
    // Works from the product id and name of the loaded row and does not put that row in edit; the
    // save check asks for the link afresh, so nothing is kept here.
    TFormSelectCloudProductPic::Choose(this, cds->FieldByName(u"ProductId"_s)->AsString(),
                                       cds->FieldByName(u"ShopProductName"_s)->AsString(), {},
                                       &Dm()->Global());
}
