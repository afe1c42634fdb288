#include "erp/workspace/FormKeptValueEdit.h"

#include "core/DmGlobal.h"
#include "erp/masterdata/DmAddressBook.h"
#include "erp/masterdata/DmKeptValue.h"
#include "platform/data/ClientDataSet.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"

#include <QGridLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

TFormKeptValueEdit::TFormKeptValueEdit(QWidget* Parent, const QString& Caption, const QString& SourceName,
                                       TDmKeptValue* Dm)
    : TFormKeyedEdit(Parent, Caption, SourceName), m_dm(Dm) {
    m_dm->setParent(this);
}

void TFormKeptValueEdit::AddKeyNames(QGridLayout* Grid) {
    AddBand(Grid, u" 基本信息"_s);
    const bool partner = m_dm->Kept().KeyField == u"PartnerId";
    const std::pair<const char16_t*, const char16_t*> names[] = {{u"DBEditPartnerName", u"PartnerName"},
                                                                 {u"DBEditProductCode", u"ProductCode"},
                                                                 {u"DBEdit6", u"ShopProductName"}};
    for (int i = partner ? 0 : 1; i < (partner ? 1 : 3); ++i) {
        auto* e = MakeDB<TDBEdit>(QString::fromUtf16(names[i].first), QString::fromUtf16(names[i].second));
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        AddField(Grid, i == 0 ? u"往来单位"_s : i == 1 ? u"商品编码"_s : u"商品全称"_s, e);
    }
}

void TFormKeptValueEdit::AddValue(QGridLayout* Grid, const QString& Band, const QString& Name,
                                  const QString& Label, const QString& Hint) {
    AddBand(Grid, Band);
    m_value = MakeDB<TDBEdit>(Name, m_dm->Kept().ValueField);
    AddField(Grid, Label, m_value, Hint, true);
}

void TFormKeptValueEdit::FocusFirst() {
    if (m_value) m_value->setFocus();
}

TDataModule* TFormKeptValueEdit::LoadKey(const QString& Id) {
    m_dm->OpenKey(Id);
    TClientDataSet* cds = m_dm->KeptDataSet();
    if (!cds->IsEmpty()) return m_dm;
    if (m_dm->Kept().KeyField == u"PartnerId") {
        // The name first: an unknown customer appends nothing.
        const QString name = m_dm->Global().DmCustom()->GetAddressBookName(Id);
        cds->Append();
        cds->FieldByName(u"PartnerId"_s)->setAsString(Id);
        cds->FieldByName(u"PartnerName"_s)->setAsString(name);
    } else {
        static_cast<TDmProductValue*>(m_dm)->AppendProduct(Id);
    }
    return m_dm;
}

// ------------------------------------------------------------------------------- the four

TFormBalanceLimitEdit::TFormBalanceLimitEdit(QWidget* Parent)
    : TFormKeptValueEdit(Parent, u"信用额度"_s, u"DsBalanceLimit"_s, new TDmBalanceLimit(nullptr)) {
    setObjectName(u"FormBalanceLimitEdit"_s);
    QGridLayout* grid = BodyGrid(u"TabSheetBasic"_s, u"基本信息"_s);
    AddKeyNames(grid);
    AddValue(grid, u" 控制信息"_s, u"DBEditMaxBalance"_s, u"信用额度"_s,
             u"如果应收账款超过信用额度，则相应的批发出库单将无法审核。"_s);
    resize(480, 320);
}

TFormPartnerPayDaysEdit::TFormPartnerPayDaysEdit(QWidget* Parent)
    : TFormKeptValueEdit(Parent, u"账期"_s, u"DsPartnerPayDays"_s, new TDmPartnerPayDays(nullptr)) {
    setObjectName(u"FormPartnerPayDaysEdit"_s);
    QGridLayout* grid = BodyGrid(u"TabSheetBasic"_s, u"基本信息"_s);
    AddKeyNames(grid);
    AddValue(
        grid, u" 控制信息"_s, u"DBEditPayDays"_s, u"账期"_s,
        u"例如：账期为3天，在7月1日和7月3日有两张批发出库单，今天是7月5日，则7月1日的欠款超期2天，7月3日的欠款没有超期。"_s);
    resize(480, 320);
}

TDataModule* TFormPartnerPayDaysEdit::LoadKey(const QString& Id) {
    TDataModule* dm = TFormKeptValueEdit::LoadKey(Id);
    // The default of 7 days is shown as a posted, unsaved row.
    TClientDataSet* cds = dm->MainDataSet();
    if (cds->State() == dsInsert) cds->Post();
    return dm;
}

TFormProductInPriceEdit::TFormProductInPriceEdit(QWidget* Parent)
    : TFormKeptValueEdit(Parent, u"考核价"_s, u"DsProductInPrice"_s, new TDmProductInPrice(nullptr)) {
    setObjectName(u"FormProductInPriceEdit"_s);
    QGridLayout* grid = BodyGrid(u"TabSheetBasic"_s, u"基本信息"_s);
    auto* describe = Make<QLabel>(u"PanelDiscribe"_s);
    describe->setText(u"如果要调整库内已有商品的考核价，请使用考核价调整单。"_s);
    describe->setWordWrap(true);
    describe->setStyleSheet(u"color: purple;"_s);
    grid->addWidget(describe, grid->rowCount(), 0, 1, 2);
    AddKeyNames(grid);
    AddValue(
        grid, u" 价格信息"_s, u"DBEditDiffPrice"_s, u"加价"_s,
        u"例如：加价是50，采购入库单中的单价是2000，则采购入库单审核后，实时库存中的成本价是2000，考核价是2050。"_s);
    resize(520, 360);
}

TFormPeriodAlertEdit::TFormPeriodAlertEdit(QWidget* Parent)
    : TFormKeptValueEdit(Parent, u"滞销库龄"_s, u"DsPeriodAlert"_s, new TDmPeriodAlert(nullptr)) {
    setObjectName(u"FormPeriodAlertEdit"_s);
    QGridLayout* grid = BodyGrid(u"TabSheetBasic"_s, u"基本信息"_s);
    AddKeyNames(grid);
    AddValue(grid, u" 预警信息"_s, u"DBEditHighPeriod"_s, u"库龄上限"_s,
             u"当库存商品的库龄天数达到库龄上限时，商品将被认为是滞销商品。"_s);
    resize(520, 340);
}
