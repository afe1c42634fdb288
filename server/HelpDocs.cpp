/*
 * Builds help pages as MHT archives, stores them in the HelpDoc table and serves them to clients.
 * Seeding wraps each text in a page, packs it with its pictures through BuildMht and saves it
 * under its title, which is the key for updates and for fetching. The list and search methods
 * return rows without the archive, and a separate method delivers one archive in packed form.
 * Searching decodes the stored archives again, so BuildMht and TMhtDocument must agree on the
 * format.
 */
#include "server/HelpDocs.h"

#include "platform/web/MhtDocument.h"
#include "server/KvoServer.h"
#include "server/Packets.h"
#include "server/ServerDb.h"
#include "server/TableMethods.h"

#include <QRegularExpression>
#include <QUuid>

#include <zlib.h>

using namespace Qt::StringLiterals;

namespace kvo::server {

using soap::toSoap;

namespace {

// MIME allows at most 76 characters per encoded line. 100 bytes become 136 characters, hence one
// line of 76 and one of 60, each ended by CR LF; empty data gives no line.
QByteArray base64Lines(const QByteArray& data) {
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + "\r\n";
    return out;
}

// Title and body go in as markup without escaping, so both must be valid HTML. The two-argument
// arg() leaves a "%1" inside the body alone.
QString page(const QString& title, const QString& body) {
    return u"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
           "<title>%1</title></head><body lang=ZH-CN><h1>%1</h1>%2</body></html>"_s.arg(title, body);
}

// A small picture for the start page (a blue disc on yellow), written as a PNG by hand so the
// server needs no graphics library.
QByteArray logoPng() {
    constexpr int size = 48;
    QByteArray raw;
    for (int y = 0; y < size; ++y) {
        raw += char(0); // filter: none
        for (int x = 0; x < size; ++x) {
            // Measured from the pixel's centre, so the disc is symmetric. In row 24, x = 8 gives
            // 15.5² + 0.5² = 240.5, within 256, while x = 7 gives 272.5 and stays yellow.
            const double dx = x + 0.5 - size / 2.0, dy = y + 0.5 - size / 2.0;
            const bool disc = dx * dx + dy * dy <= 16.0 * 16.0;
            raw += disc ? QByteArray("\x28\x5a\xa0", 3) : QByteArray("\xfb\xe9\x4a", 3);
        }
    }
    // compressBound gives the worst-case size for the buffer; compress then sets packedSize to the
    // real length, to which the buffer is cut.
    uLongf packedSize = compressBound(uLong(raw.size()));
    QByteArray packed(qsizetype(packedSize), Qt::Uninitialized);
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
             reinterpret_cast<const Bytef*>(raw.constData()), uLong(raw.size()));
    packed.resize(qsizetype(packedSize));

    auto bigEndian = [](quint32 v) {
        const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(bytes, 4);
    };
    // The length field counts the data alone, while the checksum covers the type and the data.
    auto chunk = [&](const char* type, const QByteArray& data) {
        const QByteArray body = QByteArray(type, 4) + data;
        return bigEndian(quint32(data.size())) + body +
               bigEndian(
                   quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
    };
    // 48 x 48, 8 bits per sample, RGB, deflate, no filter choice, no interlace.
    const QByteArray header = bigEndian(size) + bigEndian(size) + QByteArray("\x08\x02\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) +
           chunk("IEND", {});
}

// The text a search looks in: the title and the page's text without markup.
QString searchableText(const QString& title, const QByteArray& mht) {
    QString text = title;
    try {
        static const QRegularExpression tags(u"<[^>]*>"_s);
        // Each tag becomes a blank, so that the last word of one paragraph and the first of the
        // next do not run together.
        text += u'\n' + QString(TMhtDocument::Decode(mht).Html()).replace(tags, u" "_s);
    } catch (const EKvoError&) {
        // A damaged archive is still found by its title.
    }
    return text;
}

} // namespace

QByteArray BuildMht(const QString& html, const QList<MhtPart>& parts) {
    // The underscore is not a base64 character and every body is base64, so no content line can be
    // mistaken for the boundary.
    const QByteArray boundary = "----=_NextPart_" + QUuid::createUuid().toByteArray(QUuid::Id128);
    QByteArray out = "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"" + boundary +
                     "\"; type=\"text/html\"\r\n\r\nThis is a multi-part message in MIME format.\r\n\r\n";
    out += "--" + boundary +
           "\r\nContent-Type: text/html; charset=\"utf-8\"\r\nContent-Transfer-Encoding: base64\r\n"
           "Content-Location: file:///C:/KvoHelp/index.htm\r\n\r\n" +
           base64Lines(html.toUtf8()) + "\r\n";
    // A part's location is relative to the folder of the page, so it must equal the src the HTML
    // uses, and it must fit Latin-1.
    for (const MhtPart& part : parts)
        out += "--" + boundary + "\r\nContent-Type: " + part.contentType.toLatin1() +
               "\r\nContent-Transfer-Encoding: base64\r\nContent-Location: file:///C:/KvoHelp/" +
               part.location.toLatin1() + "\r\n\r\n" + base64Lines(part.data) + "\r\n";
    out += "--" + boundary + "--\r\n";
    return out;
}

// Updating first keeps the Sequence of an existing title and so its place in the list. A new title
// goes to the end, with 1 in an empty table.
void SetHelpDoc(ServerDb& db, const QString& category, const QString& title, const QByteArray& mht,
                bool visible, const QDateTime& appendTime) {
    const int changed = db.exec(u"UPDATE HelpDoc SET Category = ?, Visible = ?, AppendTime = ?, "
                                "Blob = ? WHERE Title = ?"_s,
                                {category, visible, appendTime, mht, title});
    if (changed > 0) return;
    db.exec(u"INSERT INTO HelpDoc (Sequence, Category, Title, Visible, AppendTime, Blob) "
            "VALUES ((SELECT COALESCE(MAX(Sequence), 0) + 1 FROM HelpDoc), ?, ?, ?, ?, ?)"_s,
            {category, title, visible, appendTime, mht});
}

// Can run again: the titles are found and overwritten, not added twice. Links between pages are a
// title plus ".mht", so renaming a document means changing the links to it.
void SeedHelpDocs(ServerDb& db) {
    const QString start = u"首页"_s;
    SetHelpDoc(
        db, start, start,
        BuildMht(page(start,
                      u"<p><img src=\"index.files/logo.png\" width=48 height=48></p>"
                      "<p>欢迎使用星笺手机连锁管理软件。点击窗口右上角的“帮助文档”，可以按分类查看全部文档，"
                      "也可以按关键字搜索。</p>"
                      "<ul><li><a href=\"登录与密码.mht\">登录与密码</a></li>"
                      "<li><a href=\"零售出库单.mht\">零售出库单</a></li></ul>"_s),
                 {MhtPart{u"index.files/logo.png"_s, u"image/png"_s, logoPng()}}));
    struct Doc {
        const char* category;
        const char* title;
        const char* body;
    };
    // The array's order is the list's order: in an empty table 首页 gets 1 and these four get 2 to
    // 5.
    static const Doc docs[] = {
        {"入门", "登录与密码",
         "<p>登录时填写企业编号、用户名和密码。忘记密码时请联系本企业的管理员重设密码。</p>"},
        {"入门", "用户权限", "<p>管理员在用户权限页面新建员工账号，并为每个员工设置进销存权限。</p>"},
        {"进销存", "零售出库单",
         "<p>零售出库单记录门店卖给顾客的商品，审核后扣减库存并生成收款。</p>"
         "<p>返回<a href=\"首页.mht\">首页</a>。</p>"},
        {"进销存", "采购入库单", "<p>采购入库单记录从上游供货商购入的商品，审核后增加库存。</p>"},
    };
    for (const Doc& d : docs) {
        const QString title = QString::fromUtf8(d.title);
        SetHelpDoc(db, QString::fromUtf8(d.category), title,
                   BuildMht(page(title, QString::fromUtf8(d.body))));
    }
}

void RegisterHelpDocMethods(KvoServer& server) {
    QuerySpec list;
    list.source = u"HelpDoc"_s;
    list.companyScoped = false;
    // Help is open before login, since one of its pages explains how to log in.
    list.needsLogin = false;
    list.keyFields = {u"Title"_s};
    list.selectParam.clear();
    list.orderBy = u"Sequence,Id"_s;
    // The archives stay out of the list to keep it small; GetHelpDocBlob fetches one by title.
    list.hiddenColumns = {u"Blob"_s};
    AddQueryMethod(server, Sys, u"GetHelpDoc"_s, list);

    // Visible documents holding every word of the input, in the title or the page's text.
    QuerySpec search = list;
    search.filterParam.clear();
    search.params = {u"UserInput"_s};
    // Works out the matching ids first and turns them into a condition. "库存 审核" matches the seeded
    // 零售出库单 and 采购入库单, giving "(Id IN (?,?))" with two parameters; every "?" needs its value
    // pushed in the same order.
    search.restrict = [](CallContext& c, QStringList& conditions, std::vector<QVariant>& params) {
        const QStringList words =
            c.text(u"UserInput").split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts);
        QStringList ids;
        if (!words.isEmpty()) {
            Statement st(c.db(), u"SELECT Id, Title, Blob FROM HelpDoc WHERE Visible = 1"_s);
            while (st.next()) {
                const QString text = searchableText(st.text(1), st.blob(2));
                bool all = true;
                for (const QString& w : words)
                    all = all && text.contains(w, Qt::CaseInsensitive);
                if (all) {
                    ids << u"?"_s;
                    params.push_back(st.integer(0));
                }
            }
        }
        // "(0)" is false for every row, so blank input or no match answers an empty list, not all
        // documents.
        conditions << (ids.isEmpty() ? u"(0)"_s : u"(Id IN (%1))"_s.arg(ids.join(u',')));
    };
    AddQueryMethod(server, Sys, u"SearchHelpDoc"_s, search);

    server.addDeclaredMethod(
        Sys, u"GetHelpDocAppendTime"_s,
        [](CallContext& c) {
            const QVariant v =
                c.db().scalar(u"SELECT AppendTime FROM HelpDoc WHERE Title = ?"_s, {c.text(u"Title")});
            c.setResult(toSoap(v.isValid() ? dbParseDateTime(v.toString()) : QDateTime()));
        },
        MethodAccess::Read);
    server.addDeclaredMethod(
        Sys, u"GetHelpDocBlob"_s,
        [](CallContext& c) {
            Statement st(c.db(), u"SELECT Blob FROM HelpDoc WHERE Title = ?"_s);
            st.bind(c.text(u"Title"));
            QByteArray packed; // null: no such document
            if (st.next() && !st.isNull(0)) {
                QByteArray content = st.blob(0);
                // A stored but empty archive must not look like a missing one, so a null array is
                // replaced by an empty one before packing.
                if (content.isNull()) content = QByteArray("");
                packed = PackBytes(content);
            }
            c.setResult(toSoap(packed));
        },
        MethodAccess::Read);
}

} // namespace kvo::server
