/*
 * Puts one kind of partner on the shared browse page. The kind given to the constructor is kept as
 * the caption and steers the rest: Open finds the cache by it and CreateEditDialog passes it to
 * the editor. Open must come before an import check, which reaches the global data through the
 * cache stored there.
 */
#include "erp/masterdata/FrameAddressBookBrowse.h"

#include "core/DmGlobal.h"
#include "erp/masterdata/DmAddressBook.h"
#include "erp/masterdata/FormAddressBookEdit.h"
#include "platform/base/Errors.h"
#include "toolkit/FormImportData.h"

using namespace Qt::StringLiterals;

TFrameAddressBookBrowse::TFrameAddressBookBrowse(QWidget* Owner, const QString& AddressBookType)
    : TFrameBrowseBase(Owner, {.Caption = AddressBookType,
                               .SourceName = u"DsAddressBook"_s,
                               .GroupFields = u"Area"_s,
                               .SortFields = u"AddressBookName Asc"_s,
                               .ImportKeyFields = u"AddressBookName"_s,
                               .ReloadAfterImport = true,
                               .KeyField = u"AddressBookId"_s}) {}

void TFrameAddressBookBrowse::Open() {
    if (!::DmGlobal) throw EKvoError(u"尚未登录"_s);
    TDmAddressBook* cache = AddressBookOfType(*::DmGlobal, Spec().Caption);
    if (!cache) throw EKvoError(u"错误的往来单位类别："_s + Spec().Caption);
    // Stored only after the lookup succeeded, so a failed Open never leaves a null here in place
    // of a working cache.
    m_dmAddressBook = cache;
    OpenOn(cache);
}

TFormEditBase* TFrameAddressBookBrowse::CreateEditDialog() {
    return new TFormAddressBookEdit(this, Spec().Caption);
}

void TFrameAddressBookBrowse::InnerCheckImportData(TFormImportData* Import) {
    RefuseColumn(Import, u"类别"_s);
    RefuseColumn(Import, u"编码"_s);
    RequireColumns(Import, {u"名称"_s});
    const int name = Import->FindCol(u"名称"_s);
    TDmGlobal& global = m_dmAddressBook->Global();
    // A name is one partner across the three kinds, whatever list the sheet goes to.
    const std::pair<TDmAddressBook*, const char16_t*> kinds[] = {
        {global.DmVendor(), u"名称不能重复，上游供应商中已存在相同的记录: "},
        {global.DmCustom(), u"名称不能重复，下游批发商中已存在相同的记录: "},
        {global.DmNode(), u"名称不能重复，下属门店中已存在相同的记录: "}};
    // Keys are trimmed and compared without regard to case: "ABC " in a later row repeats "abc" in
    // an earlier one, and the message names the earlier row.
    CheckImportKeys(
        Import, [&](int row) { return Import->Cells(name, row).trimmed(); },
        [&](const QString& key) {
            // The first kind that holds the name decides the message; an empty result lets the row
            // pass.
            for (const auto& [cache, text] : kinds)
                if (cache->IsNameExists(key)) return QString::fromUtf16(text) + key;
            return QString();
        },
        [](int earlier, const QString& key) {
            return u"名称不能重复，与第"_s + QString::number(earlier) + u"行重复: "_s + key;
        },
        Qt::CaseInsensitive);
}
