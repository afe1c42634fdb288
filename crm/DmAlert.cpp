/*
 * Turns the server's alert rows into the list the page shows and sends deletions back one by one.
 * Open fetches the packet, copies its rows into a local data set with a computed time text, and
 * loads that as the main packet. Deletions travel beside the data set's own delta: CheckRight
 * notes the id of the row and SendDelta later calls the service for the noted ids.
 */
#include "crm/DmAlert.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoSystemWeb.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

namespace {

const std::initializer_list<TFieldSpec>& alertFields() {
    static const std::initializer_list<TFieldSpec> fields = {
        {u"AlertId", u"", ftWideString, 38, fsKey | fsHidden}, {u"AlertTo", u"收件人", ftWideString, 5000},
        {u"AlertContent", u"提醒内容", ftWideString, 2000},    {u"AlertCycle", u"提醒周期", ftWideString, 10},
        {u"CycleAndTime", u"提醒时间", ftWideString, 30},      {u"ModuleName", u"关联数据", ftWideString, 50},
    };
    return fields;
}

} // namespace

TDmAlert::TDmAlert(QObject* Owner) : TDataModule(Owner) {
    setObjectName(u"DmAlert"_s);
    TClientDataSet* cds = new TClientDataSet(this);
    cds->setObjectName(u"CdsAlert"_s);
    DeclareFields(cds, alertFields());
    SetMainDataSet(cds,
                   {.ModuleName = u"事件提醒"_s, .Rights = TModuleRights::Anyone, .KeyField = u"AlertId"_s});
}

QString TDmAlert::CycleAndTime(const QString& Cycle, const QDateTime& Time) {
    // Formatted once for all cycles, on the 24-hour clock: five past two in the afternoon gives
    // "14:05".
    const QString hm = Time.toString(u"hh:mm"_s);
    if (Cycle == u"无") return Time.toString(u"yyyy年MM月dd日 "_s) + hm;
    if (Cycle == u"每天") return u"每天 "_s + hm;
    if (Cycle == u"每周") {
        static const QStringList days{u"一"_s, u"二"_s, u"三"_s, u"四"_s, u"五"_s, u"六"_s, u"日"_s};
        // dayOfWeek counts from Monday = 1 to Sunday = 7, the list from 0. 3 May 2017 is a
        // Wednesday: 3 - 1 = 2 picks 三, giving "每周三 09:05". An invalid date gives 0, and value(-1)
        // yields an empty text instead of failing.
        return u"每周"_s + days.value(Time.date().dayOfWeek() - 1) + u" "_s + hm;
    }
    if (Cycle == u"每月") return Time.toString(u"每月dd日 "_s) + hm;
    if (Cycle == u"每年") return Time.toString(u"每年MM月dd日 "_s) + hm;
    return {};
}

void TDmAlert::Open() {
    TDmGlobal& g = Global();
    const QVariant data = UnpackVariant(g.RIOSystemWeb()->GetAlert(g.LoginId(), QString()));
    TClientDataSet rows;
    if (!data.isNull()) rows.setData(data.toByteArray());
    TClientDataSet list;
    DeclareFields(&list, alertFields());
    list.CreateDataSet();
    // A null answer leaves rows closed; the list then stays empty but still has its columns.
    if (rows.Active())
        for (rows.First(); !rows.Eof(); rows.Next()) {
            list.Append();
            for (const char16_t* f : {u"AlertId", u"AlertTo", u"AlertContent", u"AlertCycle", u"ModuleName"})
                list.FieldByName(QString::fromUtf16(f))
                    ->setValue(rows.FieldByName(QString::fromUtf16(f))->AsString());
            list.FieldByName(u"CycleAndTime"_s)
                ->setValue(CycleAndTime(rows.FieldByName(u"AlertCycle"_s)->AsString(),
                                        rows.FieldByName(u"AlertTime"_s)->AsDateTime()));
            list.Post();
        }
    // The appended rows would otherwise count as pending inserts in the packet loaded next.
    list.MergeChangeLog();
    LoadMainPacket(PackVariant(QVariant(list.Data())));
}

void TDmAlert::CheckRight(const QString& Operation) {
    // The base check comes first, so a refusal thrown there leaves no id behind.
    TDataModule::CheckRight(Operation);
    // The row is still current at this point; its id is kept because SendDelta does not read the
    // delta.
    if (Operation == u"删除") m_deleted << CdsAlert()->FieldByName(u"AlertId"_s)->AsString();
}

QString TDmAlert::SendDelta(const QVariant&) {
    // Takes the ids and empties the member in one step, so a later save does not send them again.
    const QStringList ids = std::exchange(m_deleted, {});
    TDmGlobal& g = Global();
    for (const QString& id : ids)
        g.RIOSystemWeb()->DeleteAlert(g.LoginId(), id);
    return {};
}
