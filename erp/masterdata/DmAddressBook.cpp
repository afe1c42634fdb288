#include "erp/masterdata/DmAddressBook.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/FieldValueReader.h"

using namespace Qt::StringLiterals;

TDmAddressBook::TDmAddressBook(QObject* Owner)
    : TDataModule(Owner),
      m_cdsAddressBook(DeclareDataSet(
          this, u"CdsAddressBook"_s,
          {
              {u"AddressBookId", u"", ftGuid, 38, fsKey | fsRequired | fsHidden},
              {u"AddressBookType", u"类别", ftWideString, 30, fsRequired | fsHidden},
              {u"AddressBookName", u"名称", ftWideString, 60, fsRequired},
              {u"AddressBookSubType", u"客户性质", ftWideString, 30, fsRequired},
              {u"Area", u"区域", ftWideString, 30, fsRequired},
              {u"AddressBookCode", u"编码", ftWideString, 30},
              {u"LinkMan", u"联系人", ftWideString, 30},
              {u"Mobile", u"手机", ftWideString, 30},
              {u"Tel", u"电话", ftWideString, 30},
              {u"Fax", u"传真", ftWideString, 30},
              {u"Addr", u"地址", ftWideString, 60},
              {u"Note", u"备注", ftWideString, 300},
              {u"State", u"启用状态", ftWideString, 10, fsRequired},
              {u"ModifyTime", u"修改时间", ftDateTime, 0, fsRequired | fsHidden, u"yyyy-mm-dd hh:nn:ss"},
              {u"ModifyUser", u"", ftWideString, 30, fsRequired | fsHidden},
          })),
      m_area(this, u"CdsArea"_s, {{u"Area", u"", ftWideString, 30}}),
      m_subType(this, u"CdsAddressBookSubType"_s, {{u"AddressBookSubType", u"", ftWideString, 30}}) {
    setObjectName(u"DmAddressBook"_s);
    SetMainDataSet(
        m_cdsAddressBook,
        {.KeyField = u"AddressBookId"_s, .CodeField = u"AddressBookCode"_s, .CodeLabel = u"编码"_s});
}

void TDmAddressBook::Open(const QString& DataType) {
    m_addressBookType = DataType;
    // The kind is the permission module of the rows.
    SetMainDataSet(m_cdsAddressBook, {.ModuleName = DataType,
                                      .KeyField = u"AddressBookId"_s,
                                      .CodeField = u"AddressBookCode"_s,
                                      .CodeLabel = u"编码"_s});
    LoadMainPacket(Global().RIOErpWeb()->GetAddressBook(Global().LoginId(), DataType, QString(), QString()));
    m_cdsAddressBook->FieldByName(u"AddressBookSubType"_s)
        ->setVisible(DataType != AddressBookVendor && DataType != AddressBookNode);
    m_area.EnsureOpen();
    m_subType.EnsureOpen();
    {
        const TQuietScope quiet(m_cdsAddressBook);
        TFieldValueReader area(m_cdsAddressBook->FieldByName(u"Area"_s));
        TFieldValueReader subType(m_cdsAddressBook->FieldByName(u"AddressBookSubType"_s));
        QString b1, b2;
        TFieldValueReader::ForEachShownRow(m_cdsAddressBook, {&area, &subType}, [&] {
            m_area.Add({area.Text(b1)});
            m_subType.Add({subType.Text(b2)});
        });
        m_cdsAddressBook->First();
    }
    DropLookup();
}

void TDmAddressBook::InnerAddLookupValues() {
    m_area.Add({m_cdsAddressBook->FieldByName(u"Area"_s)->AsString()});
    m_subType.Add({m_cdsAddressBook->FieldByName(u"AddressBookSubType"_s)->AsString()});
}

// ------------------------------------------------------------------------------- lookups

QString TDmAddressBook::ById(const QString& AddressBookId, const QString& Field) {
    return LookupText(u"AddressBookId"_s, AddressBookId, Field, u"没有找到往来单位"_s);
}

QString TDmAddressBook::GetAddressBookName(const QString& AddressBookId) {
    return ById(AddressBookId, u"AddressBookName"_s);
}
QString TDmAddressBook::GetAddressBookAddr(const QString& AddressBookId) {
    return ById(AddressBookId, u"Addr"_s);
}
QString TDmAddressBook::GetAddressBookTel(const QString& AddressBookId) {
    return ById(AddressBookId, u"Tel"_s);
}
QString TDmAddressBook::GetAddressBookState(const QString& AddressBookId) {
    return ById(AddressBookId, u"State"_s);
}

QString TDmAddressBook::GetAddressBookId(const QString& AddressBookName) {
    return LookupText(u"AddressBookName"_s, AddressBookName, u"AddressBookId"_s,
                      u"没有找到"_s + m_addressBookType + u": "_s + AddressBookName);
}

bool TDmAddressBook::IsNameExists(const QString& AddressBookName) {
    return Exists(u"AddressBookName"_s, AddressBookName);
}

// ------------------------------------------------------------------------------- rules

void TDmAddressBook::NewRecord() {
    TDataModule::NewRecord();
    m_cdsAddressBook->FieldByName(u"Area"_s)->setAsString(u"无"_s);
    m_cdsAddressBook->FieldByName(u"AddressBookType"_s)->setAsString(m_addressBookType);
    m_cdsAddressBook->FieldByName(u"AddressBookSubType"_s)->setAsString(u"无"_s);
}

void TDmAddressBook::BeforePost() {
    NormalizeRow();
    CheckRequired();
    CheckCode();
    CheckRanges();
    TField* mobile = m_cdsAddressBook->FieldByName(u"Mobile"_s);
    if (!mobile->AsString().isEmpty() && !IsMobile(mobile->AsString())) {
        m_cdsAddressBook->FocusControl(mobile);
        throw EKvoError(u"手机号码填写不正确"_s);
    }
    CheckState();
}

// ------------------------------------------------------------------------------- save

QString TDmAddressBook::SetAddressBook(bool RestOnFail) {
    return Save(RestOnFail);
}

QString TDmAddressBook::SendDelta(const QVariant& PackedDelta) {
    return Global().RIOErpWeb()->SetAddressBook(Global().LoginId(), m_addressBookType, PackedDelta);
}

void TDmAddressBook::Saved(const QString&) {
    if (m_addressBookType == AddressBookNode && m_cdsAddressBook->UpdateStatus() == usInserted)
        ShowMessage(
            u"【重要提示】\n默认情况下，总部的用户账号无法看到新增加门店的数据。需要管理员在进销存权限中，"
            "为相关用户账号设定对新门店的查看权限。"_s);
}

// ------------------------------------------------------------------------------- the caches

TDmAddressBook* TDmGlobal::DmVendor() {
    return SharedModule<TDmAddressBook>(u"DmVendor"_s, [](TDmAddressBook& m) { m.Open(AddressBookVendor); });
}

TDmAddressBook* TDmGlobal::DmCustom() {
    return SharedModule<TDmAddressBook>(u"DmCustom"_s, [](TDmAddressBook& m) { m.Open(AddressBookCustom); });
}

TDmAddressBook* TDmGlobal::DmNode() {
    return SharedModule<TDmAddressBook>(u"DmNode"_s, [](TDmAddressBook& m) { m.Open(AddressBookNode); });
}

TDmAddressBook* AddressBookOfType(TDmGlobal& Global, const QString& AddressBookType) {
    if (AddressBookType == AddressBookVendor) return Global.DmVendor();
    if (AddressBookType == AddressBookCustom) return Global.DmCustom();
    if (AddressBookType == AddressBookNode) return Global.DmNode();
    return nullptr;
}

void FillNodeId(TDmGlobal& Global, TClientDataSet* DataSet) {
    TField* id = DataSet->FieldByName(u"NodeId"_s);
    if (!id->AsString().isEmpty()) return;
    id->setAsString(Global.DmNode()->GetAddressBookId(DataSet->FieldByName(u"NodeName"_s)->AsString()));
}
