/*
 * Shows the product cache that belongs to the login object, so the page borrows its data module
 * instead of creating one. Open fetches that module and binds the page to it; the import check
 * uses the same pointer and therefore needs an opened page. The check makes two passes over the
 * sheet, first by product code and then by the combination of brand, model, colour and
 * specification, each against the cache and against earlier rows.
 */
#include "erp/masterdata/FrameProductBrowse.h"

#include "core/DmGlobal.h"
#include "erp/masterdata/DmProduct.h"
#include "erp/masterdata/FormProductEdit.h"
#include "platform/base/Errors.h"
#include "toolkit/FormImportData.h"

using namespace Qt::StringLiterals;

TFrameProductBrowse::TFrameProductBrowse(QWidget* Owner)
    : TFrameBrowseBase(Owner, {.Caption = u"商品"_s,
                               .SourceName = u"DsProduct"_s,
                               .GroupFields = u"ProductType,ProductBrand"_s,
                               .SortFields = u"ShopProductName Asc"_s,
                               .Columns = {u"ProductType"_s, u"ProductSubType"_s, u"ProductBrand"_s,
                                           u"ShopProductName"_s, u"ProductCode"_s, u"HasUniqueCode"_s,
                                           u"HasAuxCode"_s, u"Note"_s, u"ProductName"_s, u"ProductColor"_s,
                                           u"ProductEquip"_s, u"ProductUnit"_s, u"State"_s},
                               .ImportKeyFields = u"ProductBrand;ProductName;ProductColor;ProductEquip"_s,
                               .ReloadAfterImport = true,
                               .KeyField = u"ProductId"_s}) {}

void TFrameProductBrowse::Open() {
    // The cache hangs on the login object, so without a login there is nothing to bind to.
    if (!::DmGlobal) throw EKvoError(u"尚未登录"_s);
    m_dmProduct = ::DmGlobal->DmProduct();
    OpenOn(m_dmProduct);
}

TFormEditBase* TFrameProductBrowse::CreateEditDialog() {
    return new TFormProductEdit(this);
}

void TFrameProductBrowse::InnerCheckImportData(TFormImportData* Import) {
    // The full name is made from its four parts, as the second pass below does, so a sheet may not
    // bring its own.
    RefuseColumn(Import, u"商品全称"_s);
    RequireColumns(Import, {u"商品类别"_s, u"商品子类别"_s, u"商品品牌"_s, u"商品型号"_s, u"商品规格"_s,
                            u"商品颜色"_s, u"有无唯一码"_s});
    const auto cell = [Import](int col, int row) {
        // The code column is not among the required ones. If it is absent, col is negative and
        // each row yields an empty text.
        return col < 0 ? QString() : Import->Cells(col, row).trimmed();
    };
    // A new product may come without a code (the server gives it one): no key, no check.
    const int code = Import->FindCol(u"商品编码"_s);
    CheckImportKeys(
        Import, [&](int row) { return cell(code, row); },
        [&](const QString& c) {
            // A non-empty answer is the refusal message; an empty one lets the code pass.
            return m_dmProduct->IsProductCodeExists(c) ? u"商品编码不能重复，数据库中已存在相同的记录: "_s + c
                                                       : QString();
        },
        [](int earlier, const QString& c) {
            return u"商品编码不能重复，与第"_s + QString::number(earlier) + u"行重复: "_s + c;
        });
    // Compared as they will be stored: trimmed (a blank in front must not slip a repeat in).
    const int brand = Import->FindCol(u"商品品牌"_s);
    const int model = Import->FindCol(u"商品型号"_s);
    const int colour = Import->FindCol(u"商品颜色"_s);
    const int equip = Import->FindCol(u"商品规格"_s);
    CheckImportKeys(
        Import,
        [&](int row) {
            // The separator keeps the parts apart: without it, brand AB with model C and brand A
            // with model BC would both give ABC.
            return QStringList{cell(brand, row), cell(model, row), cell(colour, row), cell(equip, row)}.join(
                QChar(0x1F));
        },
        [&](const QString& key) {
            // Splitting keeps empty parts, so a blank colour still leaves four entries for p[0] to
            // p[3]. Their order must match the join above.
            const QStringList p = key.split(QChar(0x1F));
            return m_dmProduct->IsShopProductNameExists(
                       TDmProduct::EnCodeShopProductName(p[0], p[1], p[2], p[3]))
                       ? u"商品品牌+商品型号+商品颜色+商品规格的组合不能重复，数据库中已存在相同的记录"_s
                       : QString();
        },
        [](int earlier, const QString&) {
            return u"商品品牌+商品型号+商品颜色+商品规格的组合不能重复，与第"_s + QString::number(earlier) +
                   u"行重复"_s;
        });
}
