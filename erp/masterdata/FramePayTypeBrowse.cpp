#include "erp/masterdata/FramePayTypeBrowse.h"

#include "erp/masterdata/DmPayType.h"
#include "erp/masterdata/FormPayTypeEdit.h"
#include "toolkit/FormImportData.h"

using namespace Qt::StringLiterals;

TFramePayTypeBrowse::TFramePayTypeBrowse(QWidget* Owner)
    : TFrameBrowseBase(Owner, {.Caption = u"支付方式"_s,
                               .SourceName = u"DsPayType"_s,
                               .GroupFields = u"PayType"_s,
                               .FixedGrouping = true,
                               .SortFields = u"PayType Asc"_s,
                               .ImportKeyFields = u"PayType"_s,
                               .KeyField = u"PayType"_s}),
      m_dmPayType(new TDmPayType(this)) {}

void TFramePayTypeBrowse::Open() {
    m_dmPayType->Open(QString());
    OpenOn(m_dmPayType);
}

TFormEditBase* TFramePayTypeBrowse::CreateEditDialog() {
    return new TFormPayTypeEdit(this);
}

void TFramePayTypeBrowse::InnerCheckImportData(TFormImportData* Import) {
    RequireColumns(Import, {u"支付方式"_s});
    const int payType = Import->FindCol(u"支付方式"_s);
    CheckImportKeys(
        Import, [&](int row) { return Import->Cells(payType, row).trimmed(); },
        [&](const QString& key) {
            return m_dmPayType->IsPayTypeExists(key) ? u"支付方式不能重复，数据库中已存在相同的记录"_s
                                                     : QString();
        },
        [](int earlier, const QString&) {
            return u"支付方式不能重复，与第"_s + QString::number(earlier) + u"行重复"_s;
        });
}
