/*
 * Lists the value-added services from the shared cache of the global data module and checks an
 * import sheet before it is taken over. Open has to run before an import check, because both
 * database lookups go through the module pointer it sets. The check tests service codes first,
 * then the combination of brand and name.
 */
#include "erp/analyses/FrameVirtualProductBrowse.h"

#include "core/DmGlobal.h"
#include "erp/analyses/FormVirtualProductEdit.h"
#include "erp/masterdata/DmVirtualProduct.h"
#include "platform/base/Errors.h"
#include "toolkit/FormImportData.h"

using namespace Qt::StringLiterals;

TFrameVirtualProductBrowse::TFrameVirtualProductBrowse(QWidget* Owner)
    : TFrameBrowseBase(Owner,
                       {.Caption = u"增值服务"_s,
                        .SourceName = u"DsVirtualProduct"_s,
                        .GroupFields = u"ProductType,ProductBrand"_s,
                        .SortFields = u"ShopProductName Asc"_s,
                        .Columns = {u"ProductType"_s, u"ProductBrand"_s, u"ShopProductName"_s, u"Price"_s,
                                    u"Note"_s, u"State"_s, u"ProductCode"_s, u"ProductName"_s},
                        .ImportKeyFields = u"ProductBrand;ProductName"_s,
                        .ReloadAfterImport = true,
                        .KeyField = u"ProductId"_s}) {}

// Without a login there is no global module to take the cache from, so the page refuses to open.
void TFrameVirtualProductBrowse::Open() {
    if (!::DmGlobal) throw EKvoError(u"尚未登录"_s);
    m_dmVirtualProduct = ::DmGlobal->DmVirtualProduct();
    OpenOn(m_dmVirtualProduct);
}

TFormEditBase* TFrameVirtualProductBrowse::CreateEditDialog() {
    return new TFormVirtualProductEdit(this);
}

void TFrameVirtualProductBrowse::InnerCheckImportData(TFormImportData* Import) {
    // The full name is built from brand and name further down, so the sheet may not bring its own.
    RefuseColumn(Import, u"服务全称"_s);
    RequireColumns(Import, {u"服务类别"_s, u"服务品牌"_s, u"服务名称"_s});
    // A missing column (index below 0) reads as empty text, so the optional code column needs no
    // test of its own.
    const auto cell = [Import](int col, int row) {
        return col < 0 ? QString() : Import->Cells(col, row).trimmed();
    };
    // A row without a code is a new service whose code the server gives: no key, no check (two
    // such rows are not repeats of each other).
    const int code = Import->FindCol(u"服务编码"_s);
    // The first lambda gives a row's key, the second the message for a key already in the database
    // (empty if there is none), the third the message for a repeat within the sheet.
    CheckImportKeys(
        Import, [&](int row) { return cell(code, row); },
        [&](const QString& c) {
            return m_dmVirtualProduct->IsProductCodeExists(c)
                       ? u"服务编码不能重复，数据库中已存在相同的记录: "_s + c
                       : QString();
        },
        [](int earlier, const QString& c) {
            return u"服务编码不能重复，与第"_s + QString::number(earlier) + u"行重复: "_s + c;
        });
    const int brand = Import->FindCol(u"服务品牌"_s);
    const int name = Import->FindCol(u"服务名称"_s);
    // Keys use the encoding of TDmVirtualProduct, so the same string serves the comparison within
    // the sheet and the lookup of existing full names.
    CheckImportKeys(
        Import,
        [&](int row) { return TDmVirtualProduct::EnCodeShopProductName(cell(brand, row), cell(name, row)); },
        [&](const QString& full) {
            return m_dmVirtualProduct->IsShopProductNameExists(full)
                       ? u"服务品牌+服务名称的组合不能重复，数据库中已存在相同的记录"_s
                       : QString();
        },
        [](int earlier, const QString&) {
            return u"服务品牌+服务名称的组合不能重复，与第"_s + QString::number(earlier) + u"行重复"_s;
        });
}
