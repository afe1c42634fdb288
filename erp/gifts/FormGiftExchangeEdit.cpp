#include "erp/gifts/FormGiftExchangeEdit.h"

#include "core/DmGlobal.h"
#include "core/KvoCommon.h"
#include "erp/gifts/DmGiftExchange.h"
#include "erp/masterdata/DmDepot.h"
#include "erp/workspace/DmStock.h"
#include "erp/workspace/FormSelectDepot.h"
#include "erp/workspace/FormSelectStock.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "platform/dbctrls/DBMemo.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/FormImportData.h"
#include "toolkit/SumDBGrid.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

const QString Exchange = u"礼品兑换出库单"_s;
const QString Cancelled = u"本次选择操作被取消"_s;

} // namespace

TFormGiftExchangeEdit::TFormGiftExchangeEdit(QWidget* Parent)
    : TFormBillEditBase(Parent, {.HeadSource = u"DsGiftExchange"_s, .LineSource = u"DsGiftExchangeDtl"_s}) {
    setObjectName(u"FormGiftExchangeEdit"_s);
    m_dmGiftExchange = new TDmGiftExchange(this);
    BindModule(m_dmGiftExchange);
    AddShopContactFooter();

    QPushButton* handler = findChild<QPushButton*>(u"ButtonSelectHandler"_s);
    QPushButton* member =
        HeadPicker(u"ButtonSelectMember"_s, u"F7"_s, Qt::Key_F7, [this] { ButtonSelectMemberClick(); });
    QPushButton* card = HeadPicker(u"ButtonMemberBizList"_s, u"会员信息 F8"_s, Qt::Key_F8,
                                   [this] { ButtonMemberBizListClick(); });
    QPushButton* indent = MakeButton(u"ButtonSelectIndent"_s, u"…"_s, [this] { ButtonSelectIndentClick(); });
    indent->setFixedWidth(28);
    indent->setFocusPolicy(Qt::NoFocus);
    AddHeadField(0, 0, u"单据编号"_s, HeadEdit(u"DBEditSerialNo"_s, u"SerialNo"_s, true));
    AddHeadField(0, 1, u"单据日期"_s, HeadEdit(u"DBDateTimePickerBillDate"_s, u"BillDate"_s, false));
    AddHeadField(0, 2, u"经手人"_s, HeadEdit(u"DBEditHandler"_s, u"Handler"_s, true), handler);
    AddHeadField(1, 0, u"会员手机号"_s, HeadEdit(u"DBEditMobile"_s, u"Mobile"_s, true), member);
    AddHeadField(1, 1, u"会员姓名"_s, HeadEdit(u"DBEditMemberName"_s, u"MemberName"_s, true), card);
    AddHeadField(1, 2, u"门店"_s, HeadEdit(u"DBEditNodeName"_s, u"NodeName"_s, true));
    AddHeadField(2, 0, u"订单编号"_s, HeadEdit(u"DBEditIndentSerialNo"_s, u"IndentSerialNo"_s, true), indent);
    auto* note = MakeDB<TDBMemo>(u"DBMemoNote"_s, u"Note"_s);
    note->setFixedHeight(note->fontMetrics().lineSpacing() * 2 + 10);
    HeadGrid()->addWidget(new QLabel(u"备注"_s, this), 3, 0);
    HeadGrid()->addWidget(note, 3, 1, 1, 7);

    SetLineColumns({u"DepotName"_s, u"ProductType"_s, u"ShopProductName"_s, u"Quantity"_s, u"Bonuse"_s,
                    u"TotalBonuse"_s, u"UniqueCode"_s, u"Remark"_s, u"ProductCode"_s, u"ProductUnit"_s},
                   {u"DepotName"_s, u"ProductType"_s, u"ShopProductName"_s, u"Bonuse"_s, u"TotalBonuse"_s,
                    u"ProductCode"_s, u"ProductUnit"_s},
                   {u"Quantity"_s, u"UniqueCode"_s});
    // The bonus is the gift list's: no price to copy.
    SetCopyPriceVisible(false);
}

bool TFormGiftExchangeEdit::IsExchange() const {
    return m_dmGiftExchange->BillType() == Exchange;
}

void TFormGiftExchangeEdit::ShapeDialog() {
    SetSumTabVisible(false);
    SetCostTabsVisible(false);
    SetCodeBoxVisible(true);
    LineGrid()->setSumFields(u"Quantity;TotalBonuse"_s);
    LineGrid()->setSortFields(u"DepotName;ProductType;ShopProductName"_s);
}

// ------------------------------------------------------------------------------- member

void TFormGiftExchangeEdit::ButtonSelectMemberClick() {
    SelectHeadMember([this](TClientDataSet* Member) { MemberSelected(Member); });
}

void TFormGiftExchangeEdit::MemberSelected(TClientDataSet* Member) {
    TakeHeadMember(Member);
    // The lines of an order belong to its member: another member starts them over.
    if (!HeadText(u"IndentSerialNo"_s).isEmpty()) {
        CdsHead()->Edit();
        m_dmGiftExchange->DropOrderLink();
    }
}

void TFormGiftExchangeEdit::ButtonMemberBizListClick() {
    ShowHeadMemberCard();
}

// ------------------------------------------------------------------------------- lines

void TFormGiftExchangeEdit::FillLine(TClientDataSet* Lines) {
    Lines->FieldByName(u"DepotId"_s)->setAsString(m_lastDepotId);
    Lines->FieldByName(u"DepotName"_s)->setAsString(m_lastDepotName);
    const QString product = Lines->FieldByName(u"ProductId"_s)->AsString().toUpper();
    auto it = m_bonuses.constFind(product);
    if (it == m_bonuses.constEnd())
        it = m_bonuses.insert(product, GetGiftBonuse(m_dmGiftExchange->Global(), product));
    SetFieldMoney(Lines->FieldByName(u"Bonuse"_s), *it);
}

void TFormGiftExchangeEdit::PrepareCodes(const QStringList&) {
    m_bonuses.clear();
}

void TFormGiftExchangeEdit::AddLines() {
    if (HeadText(u"MemberId"_s).isEmpty()) throw EKvoError(u"请先选择会员手机号"_s);
    if (!IsExchange()) return;
    const QString node = HeadText(u"NodeId"_s);
    TFormSelectStock picker(this);
    picker.Open(node, QString());
    TDmDepot* depots = m_dmGiftExchange->Global().DmDepot();
    const QString nodeName = HeadText(u"NodeName"_s);
    for (const QString& name : {u"保修坏品仓"_s, u"非保坏品仓"_s})
        if (depots->IsNameExists(nodeName, name)) picker.HideItem(depots->GetDepotId(node, name), QString());
    // Only gifts can be picked.
    picker.KeepProducts(GiftProductIds(m_dmGiftExchange->Global()));
    m_bonuses.clear();
    picker.OnSelect = [this](TClientDataSet* Row) { StockSelected(Row); };
    ExecModal(picker);
    LinesAdded();
}

void TFormGiftExchangeEdit::StockSelected(TClientDataSet* Row) {
    const TPickedProduct p = ProductOf(Row->FieldByName(u"ProductId"_s)->AsString());
    m_lastDepotId = Row->FieldByName(u"DepotId"_s)->AsString();
    m_lastDepotName = Row->FieldByName(u"DepotName"_s)->AsString();
    InputLines(p, Currency(), false, false, HeadText(u"NodeId"_s), m_lastDepotId);
}

void TFormGiftExchangeEdit::LookupCode(const QString& Code) {
    if (!IsExchange()) return;
    const QString match = Code.size() < 11 ? FilterLike(u"UniqueCode"_s, Code, TLikeMatch::Suffix)
                                           : FilterEquals(u"UniqueCode"_s, Code);
    Stock()->OpenIn(match + u" and (InRemainQuantity > 0)"_s);
    TClientDataSet* in = Stock()->CdsIn();
    std::vector<TStockRecord> matches;
    const int rows = in->DisplayRowCount();
    for (int row = 0; row < rows; ++row)
        in->WithDisplayRow(row, [&] {
            matches.push_back({in->FieldByName(u"ProductId"_s)->AsString(),
                               in->FieldByName(u"ProductCode"_s)->AsString(),
                               in->FieldByName(u"ProductType"_s)->AsString(),
                               in->FieldByName(u"ShopProductName"_s)->AsString(),
                               in->FieldByName(u"ProductUnit"_s)->AsString(),
                               in->FieldByName(u"UniqueCode"_s)->AsString(), Currency(), Currency()});
        });
    const std::optional<TStockRecord> r = PickAmong(matches);
    if (!r) return;
    for (int row = 0; row < rows; ++row) {
        bool found = false;
        in->WithDisplayRow(row, [&] {
            if (in->FieldByName(u"UniqueCode"_s)->AsString().compare(r->UniqueCode, Qt::CaseInsensitive) != 0)
                return;
            found = true;
            if (in->FieldByName(u"NodeId"_s)
                    ->AsString()
                    .compare(HeadText(u"NodeId"_s), Qt::CaseInsensitive) != 0)
                throw EKvoError(u"唯一码属于门店: "_s + in->FieldByName(u"NodeName"_s)->AsString());
            m_lastDepotId = in->FieldByName(u"DepotId"_s)->AsString();
            m_lastDepotName = in->FieldByName(u"DepotName"_s)->AsString();
        });
        if (found) break;
    }
    if (BillHasCode(r->UniqueCode)) return;
    AppendStockLine(*r, Currency());
}

// ------------------------------------------------------------------------------- order

void TFormGiftExchangeEdit::ButtonSelectIndentClick() {
    if (HeadText(u"MemberId"_s).isEmpty()) throw EKvoError(u"请先填写会员手机号"_s);
    if (!IsExchange()) throw EKvoError(u"当前的业务单据不能关联订单"_s);
    m_bonuses.clear();
    SelectOrderLines(u"礼品兑换订单"_s, true, false, u"MemberId"_s, [this] {
        bool chosen = false;
        TFormSelectDepot::Choose(this, HeadText(u"NodeId"_s),
                                 [&](TClientDataSet* Row) {
                                     m_lastDepotId = Row->FieldByName(u"DepotId"_s)->AsString();
                                     m_lastDepotName = Row->FieldByName(u"DepotName"_s)->AsString();
                                     chosen = true;
                                 },
                                 {.Discribe = u"选择从哪个仓库出库"_s});
        if (!chosen) throw EKvoError(Cancelled);
        return m_lastDepotId;
    });
}

// ------------------------------------------------------------------------------- import

void TFormGiftExchangeEdit::CheckImportColumns(TFormImportData* Import) {
    TFormBillEditBase::CheckImportColumns(Import);
    // The bonus comes from the gift list, never from a sheet.
    RefuseImportColumn(Import, u"抵扣奖励金"_s);
}

void TFormGiftExchangeEdit::AfterImport() {
    m_dmGiftExchange->RefreshGiftBonuse();
}
