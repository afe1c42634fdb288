// Employee messages, member chats and alerts. Every message lives twice: the sender's copy
// ("发送", read) and the receiver's ("接收", unread), each with its own number; a user reads,
// marks, deletes and clears only his own copies. An attachment is stored once and shared by both
// copies; it goes when the last copy naming it goes.

#include "server/MessageMethods.h"

#include "platform/base/Errors.h"
#include "server/CompanyData.h"
#include "server/KvoServer.h"
#include "server/Packets.h"
#include "server/PushHub.h"
#include "server/TableMethods.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <mutex>

using namespace Qt::StringLiterals;

namespace kvo::server {

using soap::toSoap;

namespace messages {

// FileId is null for a message without an attachment. When there is one, both copies of the
// message carry the same FileId, and the bytes sit in MessageFile under it. In Alert, a null
// NextTime means that nothing more is due; the AlertDue index serves the search for due rows in
// FireDueAlerts.
const char* SchemaStep() {
    return R"SQL(
ALTER TABLE Message ADD COLUMN FileId INTEGER;
CREATE INDEX MessageOwner ON Message (CompanyCode, OwnerName, TalkToName);
CREATE TABLE MessageFile (
  FileId INTEGER PRIMARY KEY AUTOINCREMENT,
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  Data BLOB);
CREATE INDEX O2OChatMember ON O2OChat (CompanyCode, MemberId);
CREATE TABLE Alert (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  AlertId GUID NOT NULL,
  AppName VARCHAR(30),
  ModuleName VARCHAR(50),
  PositionId VARCHAR(60),
  AlertTo VARCHAR(5000) NOT NULL,
  AlertContent VARCHAR(2000) NOT NULL,
  AlertCycle VARCHAR(10) NOT NULL,
  AlertTime DATETIME NOT NULL,
  NextTime DATETIME,
  AppendUser VARCHAR(30),
  AppendTime DATETIME,
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME,
  PRIMARY KEY (CompanyCode, AlertId));
CREATE INDEX AlertDue ON Alert (NextTime);
)SQL";
}

// Gives the first occurrence strictly later than `after`, or an invalid time when there is none.
// Occurrences missed in between are skipped, not listed. A first time still ahead is returned as
// it is, whatever the cycle.
QDateTime NextAlertTime(const QString& Cycle, const QDateTime& AlertTime, const QDateTime& after) {
    if (!AlertTime.isValid()) return {};
    if (AlertTime > after) return AlertTime;
    if (Cycle == u"每天" || Cycle == u"每周") {
        const qint64 step = Cycle == u"每天" ? 1 : 7;
        // Jumps close to `after` by whole cycles instead of stepping from the first time. Weekly
        // from 1 March 09:00 with `after` 17 March 10:00: 16 days, 16 / 7 * 7 = 14, so t starts at
        // 15 March 09:00. AlertTime is not later than `after` here, so the count cannot be
        // negative.
        const qint64 days = AlertTime.date().daysTo(after.date());
        QDateTime t = AlertTime.addDays(days / step * step);
        // The jump compares dates only, so t may still be at or before `after`; one more step then
        // passes it. In the weekly example 15 March becomes 22 March. Equality steps on too,
        // otherwise an alert firing exactly on time would be due again at once.
        while (t <= after)
            t = t.addDays(step);
        return t;
    }
    if (Cycle == u"每月" || Cycle == u"每年") {
        const int step = Cycle == u"每月" ? 1 : 12;
        const QDate a = AlertTime.date(), b = after.date();
        // Whole months between the two dates, rounded down to full cycles. Yearly from 10 May 2023
        // with `after` 1 July 2025: 26 months, 26 / 12 * 12 = 24, which gives 10 May 2025; the
        // loop then moves on to 36 months, 10 May 2026.
        int months = ((b.year() - a.year()) * 12 + b.month() - a.month()) / step * step;
        // Counted from the first time every time, so a day clamped in February comes back.
        QDateTime t = AlertTime.addMonths(months);
        // Monthly from 31 January 09:00 with `after` 28 February 12:00: one month gives 28
        // February 09:00, which is not later, so two months are added to the first time and the
        // result is 31 March, not 28 March.
        while (t <= after) {
            months += step;
            t = AlertTime.addMonths(months);
        }
        return t;
    }
    // The cycle "无" ends here: once its time has passed there is no next one, and the caller
    // stores null.
    return {};
}

namespace {

// The cycles setAlert accepts. NextAlertTime compares with the same words, so a cycle added here
// needs a branch there too, or it would fire once and stop.
const QStringList KCycles{u"无"_s, u"每天"_s, u"每周"_s, u"每月"_s, u"每年"_s};
// The empty entry stands for an alert or a message that is linked to nothing; without it the lists
// would refuse those.
const QStringList KAlertApps{QString(), u"进销存"_s, u"自定义OA"_s};
const QStringList KMessageApps{QString(), u"进销存"_s, u"自定义OA"_s, u"Wifi考勤"_s};

// A time as a statement binds it: null when there is none.
QVariant timeOrNull(const QDateTime& t) {
    return t.isValid() ? QVariant(t) : QVariant();
}

// Drops the milliseconds, so stored times are whole seconds. Rows written within one second tie on
// AppendTime, which is why the message and chat queries also order by Id.
QDateTime nowToTheSecond() {
    const QDateTime now = QDateTime::currentDateTime();
    return QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
}

// Only announces a message that is already stored. Without a hub nothing is sent, and the receiver
// still finds the row when he reads his messages. Callers run this after their write is finished,
// so a notice never names a row that was not kept.
void push(KvoServer& server, const QString& company, const QString& receiver, const QString& sender,
          const QString& text, qint64 id) {
    if (!server.pushHub()) return;
    // The number travels as a JSON number made from a double, which is exact for whole numbers up
    // to 2^53.
    const QJsonObject message{{u"SenderName"_s, sender}, {u"Message"_s, text}, {u"Id"_s, double(id)}};
    server.pushHub()->Push(company, receiver,
                           QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void requireLength(const QString& value, int max, const QString& what) {
    RequireTextWidth(value, max, what);
}

// The enabled employee of the company by that name, as stored.
QString requireEmployee(ServerDb& db, const QString& company, const QString& name) {
    // A missing and a disabled employee give the same error. Callers must go on with the returned
    // name, not the typed one, so that OwnerName, TalkToName and AlertTo hold one spelling per
    // employee.
    const auto e = FindEmployee(db, company, name.trimmed());
    if (!e || e->disabled) throw EKvoError(u"没有找到员工: "_s + name.trimmed());
    return e->employeeName;
}

// A file name as the receiver will be offered it: no folder, no control characters.
QString plainFileName(const QString& name) {
    QString n = name.trimmed();
    // Both kinds of slash count, whichever comes last. "C:\docs\a.txt" becomes "a.txt"; with no
    // slash both searches give -1, and mid(0) keeps the whole name. A name ending in a slash
    // becomes empty, which newMessage refuses for an attachment.
    n = n.mid(std::max(n.lastIndexOf(u'/'), n.lastIndexOf(u'\\')) + 1);
    QString out;
    for (QChar ch : n)
        if (ch.unicode() >= 0x20 && ch != QChar(0x7f)) out += ch;
    // Trimmed again because removing control characters can leave spaces at the ends.
    return out.trimmed();
}

bool isAdministrator(ServerDb& db, const Session& s) {
    const EmployeeRow e = SessionEmployee(db, s);
    return e.isSa || e.isAssistant;
}

// True for the one employee named in the company's O2OAssistant setting, whatever the letter case.
// An empty setting matches nobody.
bool isCustomerService(ServerDb& db, const Session& s) {
    const QString cs = db.scalar(u"SELECT O2OAssistant FROM Company WHERE CompanyCode = ?"_s, {s.companyCode})
                           .toString()
                           .trimmed();
    return !cs.isEmpty() && cs.compare(s.employeeName, Qt::CaseInsensitive) == 0;
}

// Room in a user's box for one more message (an attachment of `bytes` bytes with it): his copies and
// the attachments they name, and the company's attachments, within the store's bounds.
void requireMessageRoom(ServerDb& db, const StoreLimits& l, const QString& company, const QString& owner,
                        bool own, qsizetype bytes) {
    // A message without an attachment gives a null length, which SUM passes over; COALESCE turns
    // the null sum of a box without attachments into 0. The aggregate gives one row even for an
    // empty box, so the result of next() needs no check.
    Statement kept(
        db, u"SELECT COUNT(*), COALESCE(SUM((SELECT LENGTH(f.Data) FROM MessageFile f "
            "WHERE f.FileId = m.FileId)), 0) FROM Message m WHERE m.CompanyCode = ? AND m.OwnerName = ?"_s);
    kept.bindAll({company, owner});
    kept.next();
    // The new message is counted in: with a bound of 500, a box of 499 takes one more and a box of
    // 500 refuses. `own` only chooses the wording, since the sender can make room in his own box
    // but not in the receiver's.
    if (kept.integer(0) + 1 > l.messagesPerUser)
        throw EKvoError(own ? u"你的消息太多，最多保存 %1 条，请先删除一些消息"_s.arg(l.messagesPerUser)
                            : u"%1的消息太多，不能再接收消息"_s.arg(owner));
    // A message without bytes skips this bound, so plain text still passes when the attachments
    // are at their limit. The shift by 20 turns bytes into whole megabytes for the text.
    if (bytes > 0 && kept.integer(1) + bytes > l.attachmentBytesPerUser)
        throw EKvoError(
            own ? u"你的附件太多，最多保存 %1 MB，请先删除一些消息"_s.arg(l.attachmentBytesPerUser >> 20)
                : u"%1的附件太多，不能再接收附件"_s.arg(owner));
}

void dropOrphanFiles(ServerDb& db, const QString& company) {
    // Call this after the message rows are deleted and in the same transaction. A file still named
    // by the other party's copy stays. FileId is unique over all companies, so the inner query
    // needs no company.
    db.exec(u"DELETE FROM MessageFile WHERE CompanyCode = ? AND NOT EXISTS "
            "(SELECT 1 FROM Message m WHERE m.FileId = MessageFile.FileId)"_s,
            {company});
}

// NewMessage: the sender's copy answers its number; the receiver's copy is pushed.
void newMessage(CallContext& c) {
    // The input is checked first, without the write lock. Then the lock is taken, the bounds are
    // counted, and the attachment and both copies are written in one transaction. The push waits
    // until that is committed.
    const Session& s = c.session();
    const QString text = c.text(u"Msg").trimmed();
    const QString app = c.text(u"AppName").trimmed();
    const QString module = c.text(u"ModuleName").trimmed();
    const QString position = c.text(u"PositionId").trimmed();
    const QByteArray packed = c.bytes(u"Attachment");
    QString fileName = plainFileName(c.text(u"FileName"));
    requireLength(text, 2000, u"消息内容"_s);
    requireLength(module, 50, u"关联模块"_s);
    requireLength(position, 60, u"关联数据"_s);
    requireLength(fileName, 200, u"附件名称"_s);
    if (!KMessageApps.contains(app)) throw EKvoError(u"错误的关联应用: "_s + app);
    // The three link fields come together or not at all: an application without a module or a
    // position is refused, and so is a position without an application.
    if (app.isEmpty() != position.isEmpty() || app.isEmpty() != module.isEmpty())
        throw EKvoError(u"关联数据不完整"_s);
    const StoreLimits& l = c.server().options().limits.stores;
    QByteArray data;
    // Tests for null, not for empty: null means that no attachment was sent. The same test decides
    // below whether a MessageFile row is written.
    if (!packed.isNull()) {
        // The extra byte lets the next check tell data over the limit from data exactly at it.
        data = UnpackBytes(packed, l.attachmentBytes + 1);
        if (data.size() > l.attachmentBytes)
            throw EKvoError(u"附件太大，最多 %1 MB"_s.arg(l.attachmentBytes >> 20));
        if (fileName.isEmpty()) throw EKvoError(u"附件名称不能空白"_s);
    } else {
        // A file name without an attachment is dropped, so a stored FileName goes with a stored
        // file.
        fileName.clear();
    }
    // Text may be missing only when there is an attachment.
    if (text.isEmpty() && packed.isNull()) throw EKvoError(u"消息内容不能空白"_s);
    const QString sender = SessionEmployee(c.db(), s).employeeName;
    const QString receiver = requireEmployee(c.db(), s.companyCode, c.text(u"ReceiverName"));
    if (receiver.compare(sender, Qt::CaseInsensitive) == 0) throw EKvoError(u"不能给自己发送消息"_s);

    // The room is counted under the lock. Otherwise two senders could both see the last free place
    // and both fill it.
    c.lockWrites();
    ServerDb& db = c.db();
    ServerDb::Transaction tx(db);
    // Both boxes keep a copy, and the attachment once for the company.
    requireMessageRoom(db, l, s.companyCode, sender, true, data.size());
    // The attachment counts in full in each party's box, although it is stored once. If either box
    // is full, neither copy is written.
    requireMessageRoom(db, l, s.companyCode, receiver, false, data.size());
    // This total is taken from MessageFile, so a file shared by two copies counts once for the
    // company.
    if (!packed.isNull() &&
        db.scalar(u"SELECT COALESCE(SUM(LENGTH(Data)), 0) FROM MessageFile WHERE CompanyCode = ?"_s,
                  {s.companyCode})
                    .toLongLong() +
                data.size() >
            l.attachmentBytesPerCompany)
        throw EKvoError(u"附件太多，每个企业最多保存 %1 MB"_s.arg(l.attachmentBytesPerCompany >> 20));
    // Stays null without an attachment, and both copies then store a null FileId.
    QVariant fileId;
    if (!packed.isNull()) {
        db.exec(u"INSERT INTO MessageFile (CompanyCode, Data) VALUES (?, ?)"_s, {s.companyCode, data});
        // Must be read before the message rows go in, since each insert replaces the last row
        // number.
        fileId = db.lastInsertRowId();
    }
    const QDateTime now = nowToTheSecond();
    // Writes one copy and answers its number. The two calls swap owner and partner; the text,
    // link, file and time are the same in both.
    const auto add = [&](const QString& owner, const QString& talkTo, const QString& direction, bool read) {
        db.exec(
            u"INSERT INTO Message (CompanyCode, OwnerName, TalkToName, Direction, Msg, AppName, ModuleName, "
            "PositionId, FileName, FileId, Readed, AppendTime) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
            {s.companyCode, owner, talkTo, direction, text, app, module, position, fileName, fileId, read,
             now});
        return db.lastInsertRowId();
    };
    const qint64 sentId = add(sender, receiver, u"发送"_s, true);
    const qint64 receivedId = add(receiver, sender, u"接收"_s, false);
    tx.commit();
    // The texts and the number are captured by value because the locals may be gone when this
    // runs. The number pushed is that of the receiver's copy, the only one of the two he can mark,
    // delete or open.
    c.afterCommit([&server = c.server(), company = s.companyCode, receiver, sender, text, receivedId] {
        push(server, company, receiver, sender, text, receivedId);
    });
    c.setResult(toSoap(int(sentId)));
}

// Required where one copy is named by number. A right number with the other direction finds no
// row.
QString direction(CallContext& c) {
    const QString d = c.text(u"Direction").trimmed();
    if (d != u"发送" && d != u"接收") throw EKvoError(u"错误的消息方向: "_s + d);
    return d;
}

void registerMessages(KvoServer& server) {
    // A user reads only the messages he owns; the attachment's store is the server's own.
    QuerySpec read;
    read.source = u"Message"_s;
    read.keyFields = {u"Id"_s};
    read.orderBy = u"AppendTime,Id"_s;
    read.hiddenColumns = {u"FileId"_s};
    // Each condition's question marks and the values pushed to params must stay in the same order.
    read.restrict = [](CallContext& c, QStringList& conditions, std::vector<QVariant>& params) {
        conditions << u"(OwnerName = ?)"_s;
        params.push_back(c.session().employeeName);
    };
    AddQueryMethod(server, Crm, u"GetMessage"_s, read);

    // newMessage calls lockWrites itself, after its checks, hence LocksItself.
    server.addDeclaredMethod(Crm, u"NewMessage"_s, newMessage, MethodAccess::LocksItself);
    server.addDeclaredMethod(Crm, u"SetMessageReaded"_s, [](CallContext& c) {
        const Session& s = c.session();
        // Marks everything received from one partner at once. Sent copies are stored as read, so
        // only "接收" rows are touched; a repeated call changes nothing.
        c.db().exec(
            u"UPDATE Message SET Readed = 1 WHERE CompanyCode = ? AND OwnerName = ? AND TalkToName = ? "
            "AND Direction = '接收' AND Readed = 0"_s,
            {s.companyCode, s.employeeName, c.text(u"TalkToName").trimmed()});
    });
    server.addDeclaredMethod(Crm, u"DeleteMessage"_s, [](CallContext& c) {
        const Session& s = c.session();
        const QString d = direction(c);
        // Removing the message and its unused attachment is one step, so a failure between them
        // cannot leave a file that no message names.
        ServerDb::Transaction tx(c.db());
        const int n = c.db().exec(
            u"DELETE FROM Message WHERE CompanyCode = ? AND OwnerName = ? AND Direction = ? AND Id = ?"_s,
            {s.companyCode, s.employeeName, d, c.integer(u"Id")});
        // A number in someone else's box, or with the other direction, gives the same answer as
        // one already deleted.
        if (n == 0) throw EKvoError(u"消息不存在或者已被删除"_s);
        dropOrphanFiles(c.db(), s.companyCode);
        tx.commit();
    });
    server.addDeclaredMethod(Crm, u"ClearMessage"_s, [](CallContext& c) {
        const Session& s = c.session();
        ServerDb::Transaction tx(c.db());
        // Clears both directions of one conversation in the caller's box; the partner's copies
        // stay. Finding nothing is no error here, unlike DeleteMessage.
        c.db().exec(u"DELETE FROM Message WHERE CompanyCode = ? AND OwnerName = ? AND TalkToName = ?"_s,
                    {s.companyCode, s.employeeName, c.text(u"TalkToName").trimmed()});
        dropOrphanFiles(c.db(), s.companyCode);
        tx.commit();
    });
    server.addDeclaredMethod(
        Crm, u"GetMessageAttachment"_s,
        [](CallContext& c) {
            const Session& s = c.session();
            // The file is reached only through a copy the caller owns, never by its FileId. An
            // unknown number and a message without an attachment both end in the error below.
            const QVariant data = c.db().scalar(
                u"SELECT f.Data FROM Message m JOIN MessageFile f ON f.FileId = m.FileId "
                "WHERE m.CompanyCode = ? AND m.OwnerName = ? AND m.Direction = ? AND m.Id = ?"_s,
                {s.companyCode, s.employeeName, direction(c), c.integer(u"Id")});
            if (!data.isValid() || data.isNull()) throw EKvoError(u"附件不存在或者已被删除"_s);
            c.setResult(toSoap(PackBytes(data.toByteArray())));
        },
        MethodAccess::Read);
}

// Room for one more message of a member's chat (both ways).
void requireChatRoom(ServerDb& db, const StoreLimits& l, const QString& company, const QVariant& member) {
    // At the bound there is no room for one more, hence >=. Member messages and staff replies
    // share this count, so either side can use it up for both.
    if (db.scalar(u"SELECT COUNT(*) FROM O2OChat WHERE CompanyCode = ? AND MemberId = ? COLLATE NOCASE"_s,
                  {company, member})
            .toLongLong() >= l.chatsPerMember)
        throw EKvoError(u"与该会员的消息太多，最多保存 %1 条，请先清除消息"_s.arg(l.chatsPerMember));
}

void registerChats(KvoServer& server) {
    // Only the customer-service employee and the administrators read the chats.
    QuerySpec read;
    read.source = u"vO2OChat"_s;
    read.keyFields = {u"Id"_s};
    read.readOnlyFields = {u"Mobile"_s, u"MemberName"_s};
    read.orderBy = u"AppendTime,Id"_s;
    // Other users get the condition (0), which is false for every row: they see an empty list, not
    // an error.
    read.restrict = [](CallContext& c, QStringList& conditions, std::vector<QVariant>&) {
        if (!isCustomerService(c.db(), c.session()) && !isAdministrator(c.db(), c.session()))
            conditions << u"(0)"_s;
    };
    AddQueryMethod(server, Crm, u"GetO2OChat"_s, read);

    server.addDeclaredMethod(Crm, u"NewO2OChat"_s, [](CallContext& c) {
        const Session& s = c.session();
        // Administrators may read the chats, but only the customer-service employee replies.
        if (!isCustomerService(c.db(), s)) throw EKvoError(u"只有指定的零售商城客服人员才能发送消息"_s);
        const QString text = c.text(u"Msg").trimmed();
        if (text.isEmpty()) throw EKvoError(u"消息内容不能空白"_s);
        requireLength(text, 2000, u"消息内容"_s);
        const QString member = c.text(u"MemberId").trimmed();
        // Fetches the member number as stored, so the new row carries that spelling even if the
        // caller typed another letter case.
        const QVariant stored = c.db().scalar(
            u"SELECT MemberId FROM Member WHERE CompanyCode = ? AND MemberId = ? COLLATE NOCASE"_s,
            {s.companyCode, member});
        if (!stored.isValid() || stored.isNull()) throw EKvoError(u"没有找到会员"_s);
        requireChatRoom(c.db(), c.server().options().limits.stores, s.companyCode, stored);
        // A staff reply is stored as already read, so it does not count among the unread messages
        // waiting for staff.
        c.db().exec(u"INSERT INTO O2OChat (CompanyCode, MemberId, Msg, IsCSReply, Readed, AppendTime) "
                    "VALUES (?, ?, ?, 1, 1, ?)"_s,
                    {s.companyCode, stored, text, nowToTheSecond()});
        c.setResult(toSoap(int(c.db().lastInsertRowId())));
    });
    server.addDeclaredMethod(Crm, u"SetO2OChatReaded"_s, [](CallContext& c) {
        const Session& s = c.session();
        if (!isCustomerService(c.db(), s) && !isAdministrator(c.db(), s))
            throw EKvoError(u"只有指定的商城客服人员以及管理员才能查看商城客服消息"_s);
        // Touches only what the member wrote (IsCSReply = 0); PostMemberChat stores those rows
        // unread.
        c.db().exec(u"UPDATE O2OChat SET Readed = 1 WHERE CompanyCode = ? AND MemberId = ? COLLATE NOCASE "
                    "AND IsCSReply = 0 AND Readed = 0"_s,
                    {s.companyCode, c.text(u"MemberId").trimmed()});
    });
    server.addDeclaredMethod(Crm, u"ClearO2OChat"_s, [](CallContext& c) {
        const Session& s = c.session();
        RequireAdministrator(c.db(), s);
        c.db().exec(u"DELETE FROM O2OChat WHERE CompanyCode = ? AND MemberId = ? COLLATE NOCASE"_s,
                    {s.companyCode, c.text(u"MemberId").trimmed()});
    });
}

// The receivers of an alert, each an enabled employee, as stored and without repeats.
QStringList alertReceivers(ServerDb& db, const QString& company, const QString& list) {
    // One unknown or disabled name refuses the whole list, while empty parts are skipped. "
    // li,Li,,Wang" gives "Li,Wang" when those are the stored names. The result may be empty, which
    // setAlert refuses.
    QStringList out;
    for (const QString& part : list.split(u',')) {
        const QString name = part.trimmed();
        if (name.isEmpty()) continue;
        const QString stored = requireEmployee(db, company, name);
        if (!out.contains(stored, Qt::CaseInsensitive)) out << stored;
    }
    return out;
}

// Creator, receivers and administrators may change or delete an alert.
void requireAlertUser(ServerDb& db, const Session& s, const QString& appendUser, const QString& alertTo) {
    // The comparisons that need no database come first. Receivers are compared name by name, so
    // "Li" does not match an alert sent to "Lily".
    if (appendUser.compare(s.employeeName, Qt::CaseInsensitive) == 0) return;
    for (const QString& part : alertTo.split(u','))
        if (part.trimmed().compare(s.employeeName, Qt::CaseInsensitive) == 0) return;
    if (isAdministrator(db, s)) return;
    throw EKvoError(u"没有修改这条事件提醒的权限"_s);
}

QString alertId(CallContext& c) {
    const QString id = c.text(u"AlertId").trimmed();
    // 38 characters is the form with braces: 32 digits, 4 hyphens and 2 braces. QUuid also reads
    // other forms, so the length pins this one. Upper case then gives each alert a single spelling
    // as its key.
    if (QUuid::fromString(id).isNull() || id.size() != 38) throw EKvoError(u"错误的事件提醒编号: "_s + id);
    return id.toUpper();
}

void setAlert(CallContext& c) {
    // Creates the alert or replaces the one with the same number; the caller chooses the number.
    // Input is checked before the lock, rights and the per-user bound after it.
    const Session& s = c.session();
    const QString id = alertId(c);
    const QString app = c.text(u"AppName").trimmed();
    const QString module = c.text(u"ModuleName").trimmed();
    const QString position = c.text(u"PositionId").trimmed();
    const QString content = c.text(u"AlertContent").trimmed();
    const QString cycle = c.text(u"AlertCycle").trimmed();
    const QDateTime time = c.dateTime(u"AlertTime");
    if (!KAlertApps.contains(app)) throw EKvoError(u"错误的关联应用: "_s + app);
    requireLength(module, 50, u"关联模块"_s);
    requireLength(position, 60, u"关联数据"_s);
    requireLength(content, 2000, u"提醒内容"_s);
    if (content.isEmpty()) throw EKvoError(u"提醒内容不能空白"_s);
    if (!KCycles.contains(cycle)) throw EKvoError(u"错误的提醒周期: "_s + cycle);
    if (!time.isValid()) throw EKvoError(u"提醒时间不能空白"_s);
    // Any time of today passes, by the server's clock.
    if (time.date() < QDate::currentDate()) throw EKvoError(u"提醒时间不能早于今天"_s);
    const QStringList receivers = alertReceivers(c.db(), s.companyCode, c.text(u"AlertTo"));
    if (receivers.isEmpty()) throw EKvoError(u"接收人不能空白"_s);
    if (receivers.size() > 1000) throw EKvoError(u"接收人不能超过1000人"_s);
    // Joined by bare commas, without spaces. The search in GetAlert puts commas round the whole
    // list and depends on this form.
    const QString alertTo = receivers.join(u',');
    requireLength(alertTo, 5000, u"接收人"_s);

    c.lockWrites();
    ServerDb& db = c.db();
    ServerDb::Transaction tx(db);
    // Read under the lock, so the rights are checked against the very row that is then
    // overwritten.
    Statement old(db, u"SELECT AppendUser, AlertTo FROM Alert WHERE CompanyCode = ? AND AlertId = ?"_s);
    old.bindAll({s.companyCode, id});
    const QDateTime now = nowToTheSecond();
    // A time of today already past is due at once (and then follows its cycle).
    const QVariant next = timeOrNull(time);
    const QString user = SessionEmployee(db, s).employeeName;
    const bool stored = old.next();
    if (stored) {
        requireAlertUser(db, s, old.text(0), old.text(1));
    } else {
        // Only a new alert counts against the bound, so a user at his limit can still change the
        // alerts he has.
        const int most = c.server().options().limits.stores.alertsPerUser;
        if (db.scalar(u"SELECT COUNT(*) FROM Alert WHERE CompanyCode = ? AND AppendUser = ? COLLATE NOCASE"_s,
                      {s.companyCode, user})
                .toLongLong() >= most)
            throw EKvoError(u"事件提醒太多，每个用户最多 %1 条"_s.arg(most));
    }
    if (stored) {
        // AppendUser and AppendTime stay, so the creator keeps his rights after someone else's
        // change. NextTime starts again from the new time, so an alert that had finished can fire
        // again. ModifyUser is the name FireDueAlerts shows to the receivers.
        db.exec(
            u"UPDATE Alert SET AppName = ?, ModuleName = ?, PositionId = ?, AlertTo = ?, AlertContent = ?, "
            "AlertCycle = ?, AlertTime = ?, NextTime = ?, ModifyUser = ?, ModifyTime = ? "
            "WHERE CompanyCode = ? AND AlertId = ?"_s,
            {app, module, position, alertTo, content, cycle, time, next, user, now, s.companyCode, id});
    } else {
        db.exec(u"INSERT INTO Alert (CompanyCode, AlertId, AppName, ModuleName, PositionId, AlertTo, "
                u"AlertContent, "
                "AlertCycle, AlertTime, NextTime, AppendUser, AppendTime, ModifyUser, ModifyTime) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
                {s.companyCode, id, app, module, position, alertTo, content, cycle, time, next, user, now,
                 user, now});
    }
    tx.commit();
}

void registerAlerts(KvoServer& server) {
    // Each user sees the alerts he wrote or receives.
    QuerySpec read;
    read.source = u"Alert"_s;
    read.keyFields = {u"AlertId"_s};
    read.selectParam.clear();
    read.orderBy = u"AlertTime"_s;
    read.hiddenColumns = {u"NextTime"_s};
    read.restrict = [](CallContext& c, QStringList& conditions, std::vector<QVariant>& params) {
        // The commas on both sides make it match whole names: "Li,Wang" is searched as
        // ",li,wang,", where ",wang," is found and ",wan," is not. The name is pushed twice, once
        // for each question mark.
        conditions
            << u"(AppendUser = ? COLLATE NOCASE OR instr(',' || lower(AlertTo) || ',', ',' || lower(?) || ',') > 0)"_s;
        params.push_back(c.session().employeeName);
        params.push_back(c.session().employeeName);
    };
    AddQueryMethod(server, Sys, u"GetAlert"_s, read);
    server.addDeclaredMethod(Sys, u"SetAlert"_s, setAlert, MethodAccess::LocksItself);
    server.addDeclaredMethod(Sys, u"DeleteAlert"_s, [](CallContext& c) {
        const Session& s = c.session();
        const QString id = alertId(c);
        Statement old(c.db(),
                      u"SELECT AppendUser, AlertTo FROM Alert WHERE CompanyCode = ? AND AlertId = ?"_s);
        old.bindAll({s.companyCode, id});
        // Existence is checked before rights. Notices the alert has already sent are ordinary
        // messages and stay in their boxes.
        if (!old.next()) throw EKvoError(u"事件提醒不存在"_s);
        requireAlertUser(c.db(), s, old.text(0), old.text(1));
        c.db().exec(u"DELETE FROM Alert WHERE CompanyCode = ? AND AlertId = ?"_s, {s.companyCode, id});
    });
}

} // namespace

// Turns each due alert into one unread message per receiver and moves the alert to its next time,
// all in one transaction. Answers the number of messages stored, whether or not they could be
// pushed.
int FireDueAlerts(KvoServer& server, ServerDb& db, const QDateTime& now) {
    struct Notice {
        QString company, receiver, text;
        qint64 id;
    };
    // Collected during the transaction and pushed after it, when the rows are committed and the
    // lock is released.
    std::vector<Notice> notices;
    // Most heartbeats find nothing due: no lock for them.
    if (db.scalar(u"SELECT COUNT(*) FROM Alert WHERE NextTime IS NOT NULL AND NextTime <= ?"_s, {now})
            .toInt() == 0)
        return 0;
    {
        // The count above ran without the lock, so the due alerts are read again here; one may
        // have been changed or deleted in between.
        std::lock_guard lock(server.writeMutex());
        ServerDb::Transaction tx(db);
        Statement due(
            db,
            u"SELECT CompanyCode, AlertId, AppName, ModuleName, PositionId, AlertTo, AlertContent, "
            "AlertCycle, AlertTime, NextTime, ModifyUser FROM Alert WHERE NextTime IS NOT NULL AND NextTime <= ?"_s);
        due.bind(now);
        struct Row {
            QString company, id, app, module, position, to, content, cycle;
            QDateTime time, next;
            QString setter;
        };
        // All rows are read before the first write, because the loop below updates NextTime, the
        // very column this query selects by.
        std::vector<Row> rows;
        while (due.next())
            rows.push_back({due.text(0), due.text(1), due.text(2), due.text(3), due.text(4), due.text(5),
                            due.text(6), due.text(7), dbParseDateTime(due.text(8)),
                            dbParseDateTime(due.text(9)), due.text(10)});
        for (const Row& r : rows) {
            for (const QString& part : r.to.split(u',')) {
                const auto e = FindEmployee(db, r.company, part.trimmed());
                if (!e || e->disabled) continue; // gone since: the others still get it
                // A notice comes from the system, but its words from whoever set the alert last.
                const QString text =
                    r.setter.isEmpty() || r.setter.compare(e->employeeName, Qt::CaseInsensitive) == 0
                        ? r.content
                        : u"（%1设置的事件提醒）"_s.arg(r.setter) + r.content;
                // Only the receiver gets a copy, as SystemSender has no box. Stored as "接收" and
                // unread, it can be marked, deleted and cleared like a colleague's message.
                db.exec(u"INSERT INTO Message (CompanyCode, OwnerName, TalkToName, Direction, Msg, AppName, "
                        "ModuleName, PositionId, FileName, Readed, AppendTime) "
                        "VALUES (?, ?, ?, '接收', ?, ?, ?, ?, '', 0, ?)"_s,
                        {r.company, e->employeeName, SystemSender, text, r.app, r.module, r.position, now});
                notices.push_back({r.company, e->employeeName, text, db.lastInsertRowId()});
            }
            // Runs even when no receiver is left, otherwise the alert would stay due at each call.
            // Counting from `now` gives one notice after a pause: a daily 09:00 alert due on 1
            // March and first handled on 5 March at 10:00 fires once and is next due on 6 March.
            db.exec(u"UPDATE Alert SET NextTime = ? WHERE CompanyCode = ? AND AlertId = ?"_s,
                    {timeOrNull(NextAlertTime(r.cycle, r.time, now)), r.company, r.id});
        }
        tx.commit();
    }
    for (const Notice& n : notices)
        push(server, n.company, n.receiver, SystemSender, n.text, n.id);
    return int(notices.size());
}

// Stores a message from a member to the shop and tells the customer-service employee. It takes the
// write mutex itself and answers the number of the new row.
int PostMemberChat(KvoServer& server, const QString& companyCode, const QString& memberId,
                   const QString& text) {
    QString cs, member;
    qint64 id = 0;
    {
        std::lock_guard lock(server.writeMutex());
        ServerDb& db = server.db();
        // A missing member gives an empty string, refused below. The stored spelling is used for
        // the row and as the sender's name in the push.
        member =
            db.scalar(u"SELECT MemberId FROM Member WHERE CompanyCode = ? AND MemberId = ? COLLATE NOCASE"_s,
                      {companyCode, memberId})
                .toString();
        if (member.isEmpty()) throw EKvoError(u"没有找到会员"_s);
        if (text.size() > 2000) throw EKvoError(u"消息内容太长，最多 2000 个字符"_s);
        requireChatRoom(db, server.options().limits.stores, companyCode, member);
        // The reverse of a staff reply: IsCSReply and Readed are both 0, so the row waits until
        // SetO2OChatReaded marks it.
        db.exec(u"INSERT INTO O2OChat (CompanyCode, MemberId, Msg, IsCSReply, Readed, AppendTime) "
                "VALUES (?, ?, ?, 0, 0, ?)"_s,
                {companyCode, member, text, nowToTheSecond()});
        id = db.lastInsertRowId();
        cs = db.scalar(u"SELECT O2OAssistant FROM Company WHERE CompanyCode = ?"_s, {companyCode})
                 .toString()
                 .trimmed();
    }
    // Outside the block, so the mutex is not held while pushing. With no customer-service employee
    // set, the message is kept and nobody is told.
    if (!cs.isEmpty()) push(server, companyCode, cs, member, text, id);
    return int(id);
}

} // namespace messages

void RegisterMessageMethods(KvoServer& server) {
    messages::registerMessages(server);
    messages::registerChats(server);
    messages::registerAlerts(server);
}

} // namespace kvo::server
