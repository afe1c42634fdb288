/*
 * Holds the shifts in one client dataset and carries them to and from the server. Open fills it,
 * NewRecord gives a new row its default times, BeforePost checks the ranges row by row, and
 * SendDelta passes the packed changes on when saving. The name lookups work on this module's data,
 * so Open has to come before them.
 */
#include "shop/attendance/DmWorkClass.h"

#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

TDmWorkClass::TDmWorkClass(QObject* Owner) : TDataModule(Owner) {
    setObjectName(u"DmWorkClass"_s);
    m_cdsWorkClass =
        DeclareDataSet(this, u"CdsWorkClass"_s,
                       {{u"WorkClassId", u"", ftGuid, 38, fsKey | fsHidden},
                        {u"WorkClassName", u"班次名称", ftWideString, 30, fsRequired},
                        {u"FromH", u"上班时", ftInteger},
                        {u"FromM", u"上班分", ftInteger},
                        {u"ToH", u"下班时", ftInteger},
                        {u"ToM", u"下班分", ftInteger},
                        {u"Note", u"备注", ftWideString, 300},
                        {u"ModifyUser", u"修改人", ftWideString, 30, fsHidden},
                        {u"ModifyTime", u"修改时间", ftDateTime, 0, fsHidden, u"yyyy-mm-dd hh:nn:ss"}});
    SetMainDataSet(m_cdsWorkClass, {.ModuleName = u"班次"_s, .KeyField = u"WorkClassId"_s});
}

void TDmWorkClass::Open() {
    LoadMainPacket(Global().RIOErpWeb()->GetWorkClass(Global().LoginId()));
}

// The server call hands back nothing to keep, so the result is always empty, unlike a request's
// number in TDmWorkException.
QString TDmWorkClass::SendDelta(const QVariant& PackedDelta) {
    Global().RIOErpWeb()->SetWorkClass(Global().LoginId(), PackedDelta);
    return QString();
}

bool TDmWorkClass::IsNameExists(const QString& WorkClassName) {
    return Exists(u"WorkClassName"_s, WorkClassName);
}

// No match becomes an empty id, which callers must test for before using it.
QString TDmWorkClass::FindWorkClassId(const QString& Name) {
    return FindText(u"WorkClassName"_s, {Name}, u"WorkClassId"_s).value_or(QString());
}

// The base runs first, so that these defaults are written after its own setup.
void TDmWorkClass::NewRecord() {
    TDataModule::NewRecord();
    m_cdsWorkClass->FieldByName(u"FromH"_s)->setAsInteger(8);
    m_cdsWorkClass->FieldByName(u"FromM"_s)->setAsInteger(30);
    m_cdsWorkClass->FieldByName(u"ToH"_s)->setAsInteger(17);
    m_cdsWorkClass->FieldByName(u"ToM"_s)->setAsInteger(30);
}

void TDmWorkClass::BeforePost() {
    TDataModule::BeforePost();
    const struct {
        const char16_t* Field;
        int Max;
        const char16_t* Message;
    } times[] = {{u"FromH", 23, u"上班时间中的时必须介于0至23之间"},
                 {u"ToH", 23, u"下班时间中的时必须介于0至23之间"},
                 {u"FromM", 59, u"上班时间中的分必须介于0至59之间"},
                 {u"ToM", 59, u"下班时间中的分必须介于0至59之间"}};
    // The first field out of range stops the post, with the focus put on it. The table's order
    // decides which: a start of 24:75 reports the hour, since FromH comes before FromM. Both ends
    // are allowed, so 0:00 and 23:59 pass.
    for (const auto& t : times) {
        TField* f = m_cdsWorkClass->FieldByName(QString::fromUtf16(t.Field));
        if (f->AsInteger() < 0 || f->AsInteger() > t.Max) {
            m_cdsWorkClass->FocusControl(f);
            throw EKvoError(QString::fromUtf16(t.Message));
        }
    }
}
