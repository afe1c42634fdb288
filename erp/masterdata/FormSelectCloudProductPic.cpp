/*
 * Shows the picture catalogue as a tree and sells one entry's pictures for a product. FormShow
 * loads the catalogue without pictures or parameters; reaching a full-name node makes ShowEntry
 * fetch those for that entry alone. ShowEntry also records the id and path shown, and
 * ButtonSelectClick goes by this record, not by wherever the tree has moved since. OnSelect runs
 * after a paid order only, so closing with acceptance can also mean that the entry was linked
 * already. The last place in the tree is written to the configuration on closing.
 */
#include "erp/masterdata/FormSelectCloudProductPic.h"

#include "core/DmEmployee.h"
#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "core/KvoSystemWeb.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"
#include "platform/ui/ScreenRoom.h"
#include "toolkit/DBTreeView.h"
#include "toolkit/FormFeedBack.h"
#include "toolkit/FormWeixinPayQRCode.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int NameLevel = 4; // type, brand, model, full name
// The order has to match the group fields set in FormShow, since these values are used as a path
// from the top of the tree down.
const char16_t* const PathFields[] = {u"ProductType", u"ProductBrand", u"ProductName", u"ShopProductName"};

// Reads the current row, so the dataset must stand on the wanted entry before the call.
QStringList pathOf(TClientDataSet* Cds) {
    QStringList path;
    for (const char16_t* f : PathFields)
        path << Cds->FieldByName(QString::fromUtf16(f))->AsString();
    return path;
}

} // namespace

TFormSelectCloudProductPic::TFormSelectCloudProductPic(QWidget* Parent, TDmGlobal* Global)
    : TFormBase(Parent), m_global(Global) {
    setObjectName(u"FormSelectCloudProductPic"_s);
    setWindowTitle(u"选择商品图片"_s);
    m_cdsCloudProduct = new TClientDataSet(this);
    m_cdsCloudProduct->setObjectName(u"CdsCloudProduct"_s);
    m_dsCloudProduct = new TDataSource(this);
    m_dsCloudProduct->setObjectName(u"DsCloudProduct"_s);
    m_dsCloudProduct->setDataSet(m_cdsCloudProduct);

    auto* panel3 = Make<QFrame>(u"Panel3"_s);
    auto* label2 = new QLabel(
        u"为了保证商城的布局效果和展示质量，商品的图片以及功能参数统一从星笺平台的图库中选择，"
        "每个商品的服务费用是1元。如果图库中没有您所需要的商品，请反馈给我们，我们将尽快帮您找到。"_s,
        panel3);
    label2->setObjectName(u"Label2"_s);
    label2->setWordWrap(true);
    auto* topRow = new QHBoxLayout(panel3);
    topRow->addWidget(label2, 1);
    topRow->addWidget(MakeButton(
        u"ButtonFeedNBack"_s, u"反馈"_s, [this] { ButtonFeedBackClick(); }, panel3));

    m_panelTreeViewContainer = Make<QFrame>(u"PanelTreeViewContainer"_s);
    m_editSearch = Make<QLineEdit>(u"EditSearch"_s, m_panelTreeViewContainer);
    m_editSearch->setPlaceholderText(u"请输入商品型号"_s);
    // Leaving the box starts the same search as the button does.
    BindExit(m_editSearch, [this] { SpeedButtonSearchClick(); });
    auto* search = MakeToolButton(
        u"SpeedButtonSearch"_s, u"查找"_s, [this] { SpeedButtonSearchClick(); }, m_panelTreeViewContainer);
    m_tree = Make<TDBTreeView>(u"DBTreeView1"_s, m_panelTreeViewContainer);
    m_tree->setMaxLimit(0);
    m_tree->setDataSource(m_dsCloudProduct);
    m_tree->OnChange = [this](TDBTreeView*, QTreeWidgetItem* node) {
        // Type, brand and model nodes cover several entries, so only a full-name node triggers the
        // server calls. Moving to a higher node leaves the earlier pictures on display.
        if (node && TDBTreeView::Level(node) == NameLevel) {
            node->setExpanded(true);
            ShowEntry();
        }
    };
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(m_editSearch, 1);
    searchRow->addWidget(search);
    auto* left = new QVBoxLayout(m_panelTreeViewContainer);
    left->addLayout(searchRow);
    left->addWidget(m_tree, 1);
    m_panelTreeViewContainer->setMinimumWidth(260);

    auto* panel2 = Make<QFrame>(u"Panel2"_s);
    m_panelTitle = Make<QLabel>(u"PanelTitle"_s, panel2);
    QFont bold = m_panelTitle->font();
    bold.setBold(true);
    m_panelTitle->setFont(bold);
    m_scrollBox = Make<QScrollArea>(u"ScrollBox1"_s, panel2);
    m_scrollBox->setWidgetResizable(true);
    // Made without a parent because setWidget below hands it over to the scroll area.
    m_pictures = new QWidget;
    m_pictureColumn = new QVBoxLayout(m_pictures);
    m_pictureColumn->setContentsMargins(0, 0, 0, 0);
    m_pictureColumn->setSpacing(0);
    // The stretch pushes the pictures to the top and must stay the last item: ShowPictures clears
    // down to one item and inserts before it.
    m_pictureColumn->addStretch();
    m_scrollBox->setWidget(m_pictures);
    m_stringGrid = Make<QTableWidget>(u"StringGrid1"_s, panel2);
    m_stringGrid->setColumnCount(2);
    m_stringGrid->setHorizontalHeaderLabels({u"功能"_s, u"参数"_s});
    m_stringGrid->verticalHeader()->hide();
    m_stringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_stringGrid->setColumnWidth(0, 110);
    m_stringGrid->horizontalHeader()->setStretchLastSection(true);
    // One blank row stands in the table before an entry is shown, the same minimum that
    // ShowParameters keeps.
    m_stringGrid->setRowCount(1);
    auto* right = new QHBoxLayout;
    right->addWidget(m_scrollBox, 3);
    right->addWidget(m_stringGrid, 2);
    auto* column = new QVBoxLayout(panel2);
    column->addWidget(m_panelTitle);
    column->addLayout(right, 1);

    auto* panel1 = Make<QFrame>(u"Panel1"_s);
    auto* buttons = new QHBoxLayout(panel1);
    buttons->addStretch();
    buttons->addWidget(MakeButton(
        u"ButtonSelect"_s, u"选择"_s, [this] { ButtonSelectClick(); }, panel1));
    buttons->addWidget(MakeButton(
        u"BitBtnClose"_s, u"取消"_s, [this] { reject(); }, panel1));

    auto* middle = new QHBoxLayout;
    middle->addWidget(m_panelTreeViewContainer);
    middle->addWidget(panel2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel3);
    layout->addLayout(middle, 1);
    layout->addWidget(panel1);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Leaves 60 pixels of the usable height free but never goes below 480: a room of 1040 gives
    // 980, while 500 would give 440 and so becomes 480. Without a screen the height is 700.
    resize(960, screen ? qMax(480, ScreenRoom(screen).height() - 60) : 700);
}

bool TFormSelectCloudProductPic::Choose(QWidget* Parent, const QString& ProductId,
                                        const QString& ShopProductName,
                                        std::function<void(TClientDataSet*)> OnSelect, TDmGlobal* Global) {
    TFormSelectCloudProductPic picker(Parent, Global);
    // Everything is set before ExecModal, because showing the dialog runs FormShow, which already
    // needs DefaultCloudProductId to choose the starting node.
    picker.SourceProductId = ProductId;
    picker.SourceShopProductName = ShopProductName;
    picker.DefaultCloudProductId = LinkedCloudProductId(picker.Global(), ProductId);
    picker.OnSelect = std::move(OnSelect);
    return ExecModal(picker) == QDialog::Accepted;
}

// Returns the catalogue id the product is linked to, or an empty text when the server sends no
// data or no row. If several rows came back, the first would count.
QString TFormSelectCloudProductPic::LinkedCloudProductId(TDmGlobal& Global, const QString& ProductId) {
    const QVariant data = UnpackVariant(
        Global.RIOErpWeb()->GetProductPicLink(Global.LoginId(), FilterEquals(u"ProductId"_s, ProductId)));
    if (data.isNull()) return QString();
    TClientDataSet links;
    links.setData(data.toByteArray());
    return links.IsEmpty() ? QString() : links.FieldByName(u"CloudProductId"_s)->AsString();
}

// A data module given to the constructor goes before the application-wide one; with neither there
// is no session to call the server with, and it raises.
TDmGlobal& TFormSelectCloudProductPic::Global() const {
    if (m_global) return *m_global;
    if (!::DmGlobal) throw EKvoError(u"尚未登录"_s);
    return *::DmGlobal;
}

void TFormSelectCloudProductPic::showEvent(QShowEvent* Event) {
    TFormBase::showEvent(Event);
    // Qt sends a show event each time the window appears again; the flag keeps the catalogue from
    // being reloaded and the user's place from being lost.
    if (m_shown) return;
    m_shown = true;
    FormShow();
}

void TFormSelectCloudProductPic::FormShow() {
    // Only the tree's fields and the id are requested, which keeps the load of the whole catalogue
    // small; FuncParam is fetched for one entry at a time.
    const QVariant data = UnpackVariant(Global().RIOSystemWeb()->GetCloudProduct(
        QString(), u"ProductId,ProductType,ProductBrand,ProductName,ShopProductName"_s));
    if (data.isNull()) throw EKvoError(u"服务器没有返回数据"_s);
    m_cdsCloudProduct->setData(data.toByteArray());
    m_tree->setGroupFields(u"ProductType,ProductBrand,ProductName,ShopProductName"_s);
    // An existing link decides the starting place by itself. If its entry is no longer in the
    // catalogue, the remembered place is not used instead.
    if (!DefaultCloudProductId.isEmpty()) {
        if (m_cdsCloudProduct->Locate(u"ProductId"_s, DefaultCloudProductId, loCaseInsensitive))
            m_tree->FindPosition(pathOf(m_cdsCloudProduct));
        return;
    }
    QStringList last;
    for (const char16_t* key : {u"LastProductType", u"LastProductBrand", u"LastProductName"})
        last << ReadConfig(u"CloudProduct"_s, QString::fromUtf16(key));
    // Empty levels are cut from the end, since a path can stop at a higher node: 手机, "", ""
    // becomes just 手机, and three empty values leave no path at all.
    while (!last.isEmpty() && last.last().isEmpty())
        last.removeLast();
    if (!last.isEmpty()) m_tree->FindPosition(last);
}

void TFormSelectCloudProductPic::ShowEntry() {
    // Keeps the user from choosing another node or searching while this entry is being fetched.
    m_panelTreeViewContainer->setEnabled(false);
    // The destructor enables the panel again on every way out, including an exception from a
    // server call.
    struct Restore {
        QWidget* panel;
        ~Restore() { panel->setEnabled(true); }
    } restore{m_panelTreeViewContainer};
    const THourGlass hourGlass;
    // Cleared first and set last, so if a fetch raises halfway the path stays empty and
    // ButtonSelectClick refuses to sell a half-loaded entry.
    m_shownPath.clear();
    m_panelTitle->setText(m_cdsCloudProduct->FieldByName(u"ShopProductName"_s)->AsString());
    const QString id = m_cdsCloudProduct->FieldByName(u"ProductId"_s)->AsString();
    ShowParameters(id);
    ShowPictures(id);
    m_shownId = id;
    m_shownPath = pathOf(m_cdsCloudProduct);
}

// Turns the entry's parameter text into rows of two cells, one per line. For "【屏幕】", "尺寸：5.5",
// "【电池】" it makes a heading row, the pair 尺寸 and 5.5, a blank row and the second heading. Missing
// data is treated like an empty text.
void TFormSelectCloudProductPic::ShowParameters(const QString& CloudProductId) {
    TClientDataSet entry;
    const QVariant data = UnpackVariant(Global().RIOSystemWeb()->GetCloudProduct(
        FilterEquals(u"ProductId"_s, CloudProductId), u"FuncParam"_s));
    QString text;
    if (!data.isNull()) {
        entry.setData(data.toByteArray());
        if (!entry.IsEmpty()) text = entry.FieldByName(u"FuncParam"_s)->AsString();
    }
    QList<QStringList> rows;
    const QStringList lines = text.split(QRegularExpression(u"\r\n|\n|\r"_s));
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        // A closing line break yields one empty piece at the end, which is dropped; empty lines in
        // the middle are kept as blank rows.
        if (line.isEmpty() && i == lines.size() - 1) break;
        // A blank row sets each group off from the one before; the first line needs none.
        if (i > 0 && line.startsWith(u"【")) rows.append(QStringList{QString(), QString()});
        // Only the first full-width colon divides the line, so later ones stay in the value:
        // "接口：USB：C" gives 接口 and USB：C.
        const qsizetype colon = line.indexOf(u'：');
        if (colon >= 0)
            rows.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        else
            rows.append({line, QString()});
    }
    m_stringGrid->clearContents();
    // An entry without parameters still gets one row, so the table never shrinks to its header.
    m_stringGrid->setRowCount(qMax(1, int(rows.size())));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 2; ++c)
            m_stringGrid->setItem(r, c, new QTableWidgetItem(rows[r][c]));
}

void TFormSelectCloudProductPic::ShowPictures(const QString& CloudProductId) {
    // Takes off everything except the stretch at the end. The layout item does not own its widget,
    // so the label has to be deleted separately.
    while (m_pictureColumn->count() > 1) {
        QLayoutItem* item = m_pictureColumn->takeAt(0);
        delete item->widget();
        delete item;
    }
    // Counts pictures really displayed, not those the server announces; while it is zero
    // ButtonSelectClick refuses the entry.
    m_shownPictures = 0;
    IKvoSystemWeb* sys = Global().RIOSystemWeb();
    const int count = sys->GetCloudProductPicCount(CloudProductId);
    // The pictures fill the width of the scroll area but are at least 120 pixels: a viewport of 90
    // gives 120, one of 400 gives 400.
    const int side = qMax(120, m_scrollBox->viewport()->width());
    for (int k = 1; k <= count; ++k) {
        auto* picture = new QLabel(m_pictures);
        picture->setObjectName(u"ImagePicture%1"_s.arg(k));
        picture->setFixedSize(side, side);
        picture->setAlignment(Qt::AlignCenter);
        // Picture numbers start at 1 and layout positions at 0, so picture k goes to k - 1, which
        // is always in front of the stretch.
        m_pictureColumn->insertWidget(k - 1, picture);
        const QVariant packed = sys->GetCloudProductPicBlob(CloudProductId, k, side, side);
        const QVariant jpeg = UnpackVariant(packed);
        if (jpeg.isNull() || jpeg.toByteArray().isEmpty()) continue; // a missing picture: an empty square
        QByteArray bytes = jpeg.toByteArray();
        FitJpeg(bytes, side, side);
        QPixmap pixmap;
        // Data that cannot be decoded leaves its empty square standing and is not counted.
        if (!pixmap.loadFromData(bytes, "JPEG")) continue;
        picture->setPixmap(pixmap);
        ++m_shownPictures;
    }
}

// Goes to the model of the first entry whose full name contains the text, ignoring case. The
// trimmed text is written back to the box, and an empty one changes nothing.
void TFormSelectCloudProductPic::SpeedButtonSearchClick() {
    const QString text = m_editSearch->text().trimmed();
    m_editSearch->setText(text);
    if (text.isEmpty()) return;
    // The branches opened by an earlier search are closed, so that only the new hit stands open;
    // without a hit the tree stays on its root.
    m_tree->collapseAll();
    m_tree->setSelected(m_tree->Root());
    // The scan must cover the whole catalogue, so a filter left on the dataset is taken off first.
    m_cdsCloudProduct->setFiltered(false);
    m_cdsCloudProduct->setFilter(QString());
    for (m_cdsCloudProduct->First(); !m_cdsCloudProduct->Eof(); m_cdsCloudProduct->Next()) {
        if (!m_cdsCloudProduct->FieldByName(u"ShopProductName"_s)
                 ->AsString()
                 .contains(text, Qt::CaseInsensitive))
            continue;
        QStringList path;
        // The path ends at the model, one level above the full name, so a search brings the user
        // to the variants without fetching any pictures.
        for (const char16_t* f : {u"ProductType", u"ProductBrand", u"ProductName"})
            path << m_cdsCloudProduct->FieldByName(QString::fromUtf16(f))->AsString();
        m_tree->FindPosition(path);
        return;
    }
}

void TFormSelectCloudProductPic::ButtonFeedBackClick() {
    TDmGlobal& g = Global();
    TFormFeedBack feedBack(this, g);
    // The prepared message names the product from which the picker was opened and the signed-in
    // employee's contact details; the user sees it in the dialog before it goes out.
    feedBack.SetDefaultSuggestion(u"图库欠缺商品："_s + SourceShopProductName + u"，联系电话："_s +
                                  g.DmEmployee()->GetMobile(g.EmployeeName()) + u"，QQ："_s +
                                  g.DmEmployee()->GetQQ(g.EmployeeName()));
    ExecModal(feedBack);
}

void TFormSelectCloudProductPic::ButtonSelectClick() {
    if (m_shownPictures == 0 || m_shownPath.isEmpty()) throw EKvoError(u"当前商品还未上传图片，请稍后再试"_s);
    // The pictures stay while the user moves to a type or brand node; what is bought is the
    // entry shown, so the catalogue goes back to it first.
    if (m_cdsCloudProduct->FieldByName(u"ProductId"_s)->AsString().compare(m_shownId, Qt::CaseInsensitive) !=
        0)
        m_tree->FindPosition(m_shownPath);
    const QString id = m_shownId;
    // Tested again after the move: if the path did not lead back to the entry shown, buying stops
    // here, since OnSelect would otherwise receive a different row from the one paid for.
    if (m_cdsCloudProduct->FieldByName(u"ProductId"_s)->AsString().compare(id, Qt::CaseInsensitive) != 0)
        throw EKvoError(u"当前商品还未上传图片，请稍后再试"_s);
    // An unlinked product has an empty default id, which no shown entry matches, so it goes on to
    // the order.
    if (id.compare(DefaultCloudProductId, Qt::CaseInsensitive) == 0) {
        accept(); // linked to it already: nothing is bought
        return;
    }
    TDmGlobal& g = Global();
    QString serialNo;
    QString url;
    // serialNo and url are filled by this call, so the order has to exist before the payment
    // window can be opened with them.
    g.RIOSystemWeb()->NewPayProductPic(g.LoginId(), SourceProductId, id, QString(), serialNo, url);
    const bool paid = TFormWeixinPayQRCode::Pay(this, g, u"商品图片服务订单"_s, serialNo, url,
                                                g.RIOSystemWeb()->GetProductPicCost());
    // Only a paid order links the picture.
    if (!paid) {
        ShowWarning(u"订单没有支付，商品图片未指定。"_s);
        // The picker stays open, so the user can try again or choose another entry.
        return;
    }
    // The dataset still stands on the entry bought, and the handler runs before accept, while the
    // picker and its rows are alive.
    if (OnSelect) OnSelect(m_cdsCloudProduct);
    accept();
}

// accept and reject both end here, so the place is remembered after a cancel as well.
void TFormSelectCloudProductPic::done(int Result) {
    // If the catalogue failed to load or is empty there is no row to read, and the place
    // remembered earlier is kept.
    if (m_cdsCloudProduct->Active() && !m_cdsCloudProduct->IsEmpty()) {
        const std::pair<const char16_t*, const char16_t*> keys[] = {{u"LastProductType", u"ProductType"},
                                                                    {u"LastProductBrand", u"ProductBrand"},
                                                                    {u"LastProductName", u"ProductName"}};
        for (const auto& [key, field] : keys)
            WriteConfig(u"CloudProduct"_s, QString::fromUtf16(key),
                        m_cdsCloudProduct->FieldByName(QString::fromUtf16(field))->AsString());
    }
    TFormBase::done(Result);
}
