/*
 * Runs the load, edit and save cycle of one shop record, leaving the server calls to the subclass.
 * FormShow unpacks the record into m_cdsShop, the bound controls and the picture button change it
 * there, and ButtonSaveClick checks it, posts it and sends only the delta. The state and change
 * count of m_cdsShop decide whether 保存 is enabled. FormShow must run before the picture and save
 * handlers, because the dataset has no record until then.
 */
#include "shop/FormSetShop.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/Global.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBMemo.h"
#include "platform/ui/HourGlass.h"
#include "shop/ShopPicture.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormSetShop::TFormSetShop(QWidget* Parent, TDmGlobal& Global, TShopKind Kind)
    : TFormBase(Parent), m_global(Global), m_kind(std::move(Kind)) {
    // Reads m_kind and not Kind, whose strings were moved out in the initializer list.
    setWindowTitle(m_kind.Caption);
    setMinimumSize(217, 217);
    m_cdsShop = new TClientDataSet(this);
    m_cdsShop->setObjectName(m_kind.DataSet);
    m_dsShop = new TDataSource(this);
    m_dsShop->setObjectName(m_kind.DataSource);
    m_dsShop->setDataSet(m_cdsShop);
    // InnerSetButtonState uses m_buttonSave, which is created only near the end of the
    // constructor, so nothing between here and there may change the dataset's state.
    m_dsShop->OnStateChange = [this](TDataSource*) { InnerSetButtonState(); };

    auto* body = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    body->addLayout(grid);
    int row = 0;
    // Puts a label and its control into the same grid row and then moves on, so an optional field
    // leaves no gap: 售后电话 lands in row 5 for the wholesale shop, after 财务电话 in row 4, and in row 4
    // for the retail shop.
    const auto add = [&](const QString& label, QWidget* control) {
        grid->addWidget(new QLabel(label, this), row, 0, Qt::AlignTop);
        grid->addWidget(control, row++, 1);
    };
    const auto edit = [&](const QString& name, const QString& field, const QString& label) {
        auto* e = Make<TDBEdit>(name);
        e->setDataSource(m_dsShop);
        e->setDataField(field);
        add(label, e);
    };
    const auto memo = [&](const QString& name, const QString& field, const QString& label) {
        auto* m = Make<TDBMemo>(name);
        m->setDataSource(m_dsShop);
        m->setDataField(field);
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m->setFixedHeight(70);
        add(label, m);
    };
    edit(u"DBEditShopName"_s, u"ShopName"_s, u"商城名称"_s);
    auto* picture = new QWidget(this);
    auto* pictureRow = new QHBoxLayout(picture);
    pictureRow->setContentsMargins(0, 0, 0, 0);
    m_panelShopPic = Make<QWidget>(u"PanelShopPic"_s, picture);
    m_panelShopPic->setStyleSheet(u"background-color: white;"_s);
    m_panelShopPic->setFixedSize(240, 180);
    m_imageShopPic = Make<QLabel>(u"ImageShopPic"_s, m_panelShopPic);
    pictureRow->addWidget(m_panelShopPic);
    pictureRow->addWidget(
        MakeButton(
            u"ButtonLocalShopPic"_s, u"选择图片"_s, [this] { ButtonLocalShopPicClick(); }, picture),
        0, Qt::AlignBottom);
    pictureRow->addStretch();
    add(u"商城图片"_s, picture);
    memo(u"DBMemoIntro"_s, u"Intro"_s, u"商城简介"_s);
    edit(u"DBEditSaleTel"_s, u"SaleTel"_s, u"销售电话"_s);
    if (m_kind.Wholesale) edit(u"DBEditFinanceTel"_s, u"FinanceTel"_s, u"财务电话"_s);
    edit(u"DBEditCSTel"_s, u"CSTel"_s, u"售后电话"_s);
    edit(u"DBEditAddr"_s, u"Addr"_s, u"地址"_s);
    memo(u"DBMemoBank"_s, u"Bank"_s, u"银行账户"_s);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    m_buttonSave = MakeButton(u"ButtonSave"_s, u"保存"_s, [this] { ButtonSaveClick(); });
    bottom->addWidget(m_buttonSave);
    bottom->addWidget(MakeButton(u"ButtonClose"_s, u"取消"_s, [this] { ButtonCloseClick(); }));
    body->addLayout(bottom);
    InnerSetButtonState();
}

// Kept apart from the constructor because FetchShop is pure virtual here, and a virtual call from
// a base constructor does not reach the subclass.
void TFormSetShop::FormShow() {
    const QVariant data = UnpackVariant(FetchShop());
    if (data.isNull()) throw EKvoError(u"服务器没有返回数据"_s);
    m_cdsShop->setData(data.toByteArray());
    // The company's one row: the last save wins, nothing of it is compared (a picture neither).
    for (int i = 0; i < m_cdsShop->FieldCount(); ++i)
        m_cdsShop->Fields()->Fields(i)->setProviderFlags(TProviderFlags(pfInUpdate));
    // A company that never saved its shop starts from an empty record.
    if (m_cdsShop->IsEmpty()) {
        m_cdsShop->Append();
        // Posting ends the insert state, so typing or picking a picture later edits an existing
        // row.
        m_cdsShop->Post();
    }
    ShowPicture(u"ShopPic"_s, m_imageShopPic);
    InnerSetButtonState();
}

// An open edit counts before it is posted, and posted changes count through the log. After a
// failed send, for example, the dataset is only browsing, but its change count is still above 0,
// so 保存 stays enabled. Active is tested because the constructor calls this before any data is
// loaded.
void TFormSetShop::InnerSetButtonState() {
    const bool editing = m_cdsShop->State() == dsEdit || m_cdsShop->State() == dsInsert;
    m_buttonSave->setEnabled(m_cdsShop->Active() && (editing || m_cdsShop->ChangeCount() > 0));
}

void TFormSetShop::ShowPicture(const QString& FieldName, QLabel* Image) {
    TField* field = m_cdsShop->FindField(FieldName);
    // A field missing from the server's record is treated like a null one: both give an empty
    // array.
    ShowShopPicture(field && !field->IsNull() ? field->AsBytes() : QByteArray(), Image);
}

void TFormSetShop::ButtonLocalShopPicClick() {
    const QString file = ChooseShopPictureFile(u"选择图片"_s);
    if (file.isEmpty()) return;
    TakePictureFile(file);
}

void TFormSetShop::TakePictureFile(const QString& FileName) {
    // A file that is no JPEG raises before the record changes.
    const QByteArray jpeg = LoadShopPicture(FileName);
    if (m_cdsShop->State() != dsEdit && m_cdsShop->State() != dsInsert) m_cdsShop->Edit();
    m_cdsShop->FieldByName(u"ShopPic"_s)->setAsBytes(jpeg);
    InnerSetButtonState();
    ShowPicture(u"ShopPic"_s, m_imageShopPic);
}

// A field missing from the record fails just like one holding only spaces. With the label 地址 the
// message reads 地址不能空白.
void TFormSetShop::RequireText(const QString& FieldName, const QString& Label) {
    TField* field = m_cdsShop->FindField(FieldName);
    if (!field || field->AsString().trimmed().isEmpty()) throw EKvoError(Label + u"不能空白"_s);
}

void TFormSetShop::ButtonSaveClick() {
    // Comes before the checks because they read the dataset's fields, not the text in the
    // controls.
    PostTabAndProcess();
    RequireText(u"ShopName"_s, u"商城名称"_s);
    TField* picture = m_cdsShop->FindField(u"ShopPic"_s);
    // The picture is tested by its bytes, since the trimmed text test of RequireText does not suit
    // binary data.
    if (!picture || picture->IsNull() || picture->AsBytes().isEmpty()) throw EKvoError(u"商城图片不能空白"_s);
    RequireText(u"Intro"_s, u"商城简介"_s);
    RequireText(u"SaleTel"_s, u"销售电话"_s);
    if (m_kind.Wholesale) RequireText(u"FinanceTel"_s, u"财务电话"_s);
    RequireText(u"CSTel"_s, u"售后电话"_s);
    RequireText(u"Addr"_s, u"地址"_s);
    RequireText(u"Bank"_s, u"银行账户"_s);
    if (m_cdsShop->State() == dsEdit || m_cdsShop->State() == dsInsert) {
        // ModifyTime is optional in the record and is set only while the row is open for editing.
        // A row posted by an earlier attempt keeps the stamp it got then.
        if (TField* stamp = m_cdsShop->FindField(u"ModifyTime"_s))
            stamp->setAsVariant(m_global.RapidServerTime());
        m_cdsShop->Post();
    }
    // If this raises, the row is already posted locally but nothing has been sent, and the change
    // log still holds the edit.
    m_global.DmErpPermission()->CheckPermission(m_kind.Caption, u"编辑"_s, QString(), true);
    if (m_cdsShop->ChangeCount() > 0) {
        THourGlass hourGlass({this});
        // A failed call keeps the change log, so a second 保存 sends the same changes.
        SendShop(PackVariant(m_cdsShop->Delta()));
        // Makes the sent values the new baseline. The change count falls to 0, and the next line
        // can disable 保存.
        m_cdsShop->MergeChangeLog();
        InnerSetButtonState();
    }
    // Also reached when there was nothing to send: a complete, unchanged record closes the dialog
    // without a call to SendShop.
    accept();
}
