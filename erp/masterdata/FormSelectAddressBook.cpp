/*
 * Lists the enabled partners of one kind from a private copy of that kind's cache.
 * SetAddressBookType finds the cache and Load copies its rows, removes the disabled ones and shows
 * the rest; Refresh reopens the cache and goes through Load again. Since Load replaces the whole
 * copy, hiding rows only has effect after it. The kind's text also selects the stored grouping,
 * the caption and the help page.
 */
#include "erp/masterdata/FormSelectAddressBook.h"

#include "core/DmGlobal.h"
#include "erp/masterdata/DmAddressBook.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/PersonalSettings.h"

#include <QLineEdit>

using namespace Qt::StringLiterals;

TFormSelectAddressBook::TFormSelectAddressBook(QWidget* Parent) : TFormSelectBase(Parent, {}) {
    setObjectName(u"FormSelectAddressBook"_s);
    // The field names and sizes have to suit the cache's rows, because Load puts the cache's data
    // straight into this dataset. The hidden fields are still needed by code: the id for HideItem,
    // State for leaving out disabled partners.
    m_cdsResult = DeclareDataSet(this, u"CdsResult"_s,
                                 {
                                     {u"AddressBookId", u"", ftGuid, 38, fsKey | fsHidden},
                                     {u"AddressBookType", u"类别", ftWideString, 30, fsHidden},
                                     {u"Area", u"区域", ftWideString, 30},
                                     {u"AddressBookName", u"名称", ftWideString, 60},
                                     {u"AddressBookSubType", u"客户性质", ftWideString, 30},
                                     {u"AddressBookCode", u"编码", ftWideString, 30},
                                     {u"LinkMan", u"联系人", ftWideString, 30},
                                     {u"Mobile", u"手机", ftWideString, 30},
                                     {u"Tel", u"电话", ftWideString, 30},
                                     {u"Fax", u"传真", ftWideString, 30},
                                     {u"Addr", u"地址", ftWideString, 60},
                                     {u"Note", u"备注", ftWideString, 300},
                                     {u"State", u"启用状态", ftWideString, 10, fsHidden},
                                     {u"ModifyUser", u"", ftWideString, 30, fsHidden},
                                     {u"ModifyTime", u"修改时间", ftDateTime, 0, fsHidden},
                                 });
    SetResultDataSet(m_cdsResult);
}

bool TFormSelectAddressBook::Choose(QWidget* Parent, const QString& AddressBookType, TSelectEvent OnSelect,
                                    const TSelectAddressBookOptions& Options) {
    TFormSelectAddressBook dialog(Parent);
    dialog.SetOnlyOnce(Options.OnlyOnce);
    dialog.OnSelect = std::move(OnSelect);
    // The kind is loaded before the loop below, since HideItem can only take out rows that are
    // already there.
    dialog.SetAddressBookType(AddressBookType);
    for (const QString& id : Options.Hide)
        dialog.HideItem(id);
    return ExecModal(dialog) == QDialog::Accepted;
}

void TFormSelectAddressBook::SetAddressBookType(const QString& AddressBookType) {
    TDmAddressBook* cache = AddressBookOfType(SignedIn(), AddressBookType);
    // Thrown before anything is stored, so an unknown kind leaves the earlier kind and its rows in
    // place.
    if (!cache) throw EKvoError(u"错误的类别: "_s + AddressBookType);
    // Stored before Load, which reads it for the visible columns, the grouping and the caption.
    m_addressBookType = AddressBookType;
    Load(cache);
}

void TFormSelectAddressBook::Load(TDmAddressBook* Cache) {
    TClientDataSet* ds = m_cdsResult;
    {
        const TQuietScope quiet(ds);
        // The deletes below work on this copy, so the cache keeps its disabled partners for its
        // other users.
        ds->setData(Cache->CdsAddressBook()->Data());
        // The customer kind alone shows this column; it is set on every load because the same form
        // can be given another kind.
        ds->FieldByName(u"AddressBookSubType"_s)->setVisible(m_addressBookType == AddressBookCustom);
        // Switched off before the deletes, so that they are not recorded as changes to the data.
        ds->setLogChanges(false);
        TField* state = ds->FieldByName(u"State"_s);
        // There is no step in the loop head because Delete already moves on to the following row.
        // With rows A (启用), B (禁用), C (禁用), deleting B puts the cursor on C; a further Next would
        // skip C and leave it in the list.
        for (ds->First(); !ds->Eof();)
            if (state->AsString() == u"禁用")
                ds->Delete();
            else
                ds->Next();
    }
    // The picker never stores a grouping of its own: it takes the one stored under its name.
    QString group = personal_settings::ErpStore(SignedIn())
                        .GetPersonal(personal_settings::GroupFieldsApp, u"选择"_s + m_addressBookType);
    // Blanks count as no stored grouping, and the list then falls back to the area.
    if (group.trimmed().isEmpty()) group = u"Area"_s;
    SetCaption(u"选择"_s + m_addressBookType);
    ShowRows(group, u"AddressBookName Asc"_s);
}

void TFormSelectAddressBook::HideItem(const QString& AddressBookId) {
    HideRow(u"AddressBookId"_s, AddressBookId);
}

QString TFormSelectAddressBook::SearchCondition(const QString& Literal) const {
    // A single arg call replaces every %1, so the same literal is tested against all four fields.
    // It must arrive already quoted.
    return u"(AddressBookName Like %1) or (AddressBookCode Like %1) or (LinkMan Like %1) or (Mobile Like %1)"_s
        .arg(Literal);
}

// Judges the row the dataset stands on, so the caller positions it first.
bool TFormSelectAddressBook::RowDisabled() const {
    return m_cdsResult->FieldByName(u"State"_s)->AsString() == u"禁用";
}

void TFormSelectAddressBook::Refresh() {
    TDmAddressBook* cache = AddressBookOfType(SignedIn(), m_addressBookType);
    if (!cache) return;
    {
        const THourGlass hourGlass;
        // Only the fetch is under the hourglass; the inner scope ends before the list is rebuilt.
        cache->Open(m_addressBookType);
    }
    // The reloaded list starts whole again, so an old search text must not remain in the box.
    EditContent()->clear();
    Load(cache);
}

void TFormSelectAddressBook::Help() {
    SignedIn().ShowHelpDoc(u"选择"_s + m_addressBookType);
}
