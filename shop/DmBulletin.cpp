/*
 * Holds what the shops' bulletin modules have in common: the columns, the loading and the dating.
 * Open gets its rows from the derived class through Fetch, which each shop answers with its own
 * service call.
 */
#include "shop/DmBulletin.h"

#include "core/DmGlobal.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "toolkit/FieldSpec.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

TDmBulletin::TDmBulletin(QObject* Owner, const QString& Caption, const QString& DataSetName)
    : TDataModule(Owner),
      m_cdsBulletin(
          DeclareDataSet(this, DataSetName,
                         {
                             {u"Id", u"", ftGuid, 38, fsKey | fsHidden},
                             {u"FillDate", u"公告日期", ftDateTime, 0, fsRequired, u"yyyy-mm-dd"},
                             {u"Note", u"公告内容", ftWideString, 2000, fsRequired},
                             {u"ModifyUser", u"", ftWideString, 30, fsHidden},
                             {u"ModifyTime", u"修改时间", ftDateTime, 0, fsHidden, u"yyyy-mm-dd hh:nn:ss"},
                         })) {
    SetMainDataSet(m_cdsBulletin, {.ModuleName = Caption, .KeyField = u"Id"_s});
}

void TDmBulletin::Open() {
    LoadMainPacket(Fetch(QString()));
}

void TDmBulletin::NewRecord() {
    TDataModule::NewRecord();
    // The time is cut to midnight so the field holds a plain day: 14:20 on the 3rd is stored as
    // 00:00 on the 3rd.
    m_cdsBulletin->FieldByName(u"FillDate"_s)
        ->setAsVariant(QDateTime(Global().RapidServerTime().date(), QTime(0, 0)));
}

// Overwrites whatever FillDate the row has, so a date entered by hand does not survive the stamp.
void TDmBulletin::Stamp() {
    TDataModule::Stamp();
    // Editing a bulletin dates it anew.
    m_cdsBulletin->FieldByName(u"FillDate"_s)
        ->setAsVariant(QDateTime(Global().RapidServerTime().date(), QTime(0, 0)));
}
