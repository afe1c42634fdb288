// Query answers streamed row by row into the packet: byte for byte the packet the data set
// builds of the same rows, with the same refusals.

#include "server/Packets.h"

#include "platform/base/Errors.h"
#include "platform/data/PacketCompression.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QStringDecoder>

#include <functional>

using namespace Qt::StringLiterals;
using namespace kvo::server;

namespace {

ResultColumn column(const char16_t* name, TFieldType type, int size = 0) {
    ResultColumn c;
    c.name = QString::fromUtf16(name);
    c.type = type;
    c.size = size;
    return c;
}

// Every kind of column a query streams, as the server's columns declare them.
ResultColumns allKinds() {
    ResultColumns cols{
        column(u"Name", ftWideString, 5), column(u"Id", ftGuid, 38),    column(u"Memo", ftWideMemo),
        column(u"Flag", ftBoolean),       column(u"Small", ftSmallint), column(u"Count", ftInteger),
        column(u"Big", ftLargeint),       column(u"Ratio", ftFloat),    column(u"Cash", ftCurrency),
        column(u"Price", ftBCD, 4),       column(u"Day", ftDate),       column(u"At", ftDateTime)};
    cols[1].flags = TProviderFlags(pfInUpdate) | pfInWhere | pfInKey;
    cols[2].flags = {};
    return cols;
}

// A value as the query reads it: wall-clock dates, money as Currency, integers as qlonglong,
// texts as they are stored (UTF-8) or as text objects.
void write(PacketWriter& w, int c, const QVariant& v, bool utf8) {
    if (v.isNull()) return;
    if (v.metaType() == QMetaType::fromType<Currency>())
        w.setMoney(c, v.value<Currency>());
    else if (v.typeId() == QMetaType::QDateTime)
        w.setWallClock(c, v.toDateTime());
    else if (v.typeId() == QMetaType::Double)
        w.setReal(c, v.toDouble());
    else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Bool)
        w.setInteger(c, v.toLongLong());
    else if (utf8)
        w.setTextUtf8(c, v.toString().toUtf8());
    else
        w.setText(c, v.toString());
}

QByteArray written(const ResultSet& rs, bool utf8 = false) {
    PacketWriter w(rs.columns);
    for (const auto& row : rs.rows) {
        w.beginRow();
        for (size_t c = 0; c < row.size(); ++c)
            write(w, int(c), row[c], utf8);
        w.endRow();
    }
    return w.packet();
}

QVariant rawMoney(qint64 raw) {
    return QVariant::fromValue(Currency::fromRaw(raw));
}

QVariant wallClock(int y, int mo, int d, int h, int mi, int s, int ms) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

} // namespace

TEST(PacketWriter, WritesThePacketTheDataSetBuildsOfTheSameRows) {
    ResultSet rs;
    rs.columns = allKinds();
    rs.rows = {
        {u"短"_s, u"{D1000000-0000-4000-8000-000000000001}"_s, u"备注\n两行"_s, true, qlonglong(-32768),
         qlonglong(2147483647), qlonglong(1) << 40, 0.1, rawMoney(-12345678), rawMoney(19995000),
         wallClock(2026, 12, 13, 0, 0, 0, 0), wallClock(2026, 2, 28, 23, 59, 59, 999)},
        // A text beyond its width is cut as the field cuts it; nulls stay null.
        {u"超过五个字的名字"_s, QVariant(), QVariant(), false, QVariant(), qlonglong(0), QVariant(),
         QVariant(), rawMoney(0), rawMoney(-1), wallClock(1899, 12, 30, 12, 0, 0, 0),
         wallClock(1, 1, 1, 0, 0, 0, 1)},
        {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
         QVariant(), rawMoney(std::numeric_limits<qint64>::max()), QVariant(), QVariant()},
    };
    // ASCII beyond its width, and an empty text (no null); two-byte characters.
    rs.rows.push_back({u"abcdefgh"_s, QVariant(), u""_s, QVariant(), QVariant(), QVariant(), QVariant(),
                       QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
    rs.rows.push_back({u"été ß"_s, QVariant(), u"Ünïcødé ©"_s, QVariant(), QVariant(), QVariant(), QVariant(),
                       QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
    // Cut inside a pair of surrogates as the field cuts it.
    rs.rows.push_back({u"名字三四😀"_s, QVariant(), u"😀"_s, QVariant(), QVariant(), QVariant(), QVariant(),
                       QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
    const QByteArray built = BuildPacket(rs);
    EXPECT_EQ(written(rs), built);
    EXPECT_EQ(written(rs, true), built);

    rs.rows.clear(); // an empty answer still carries its fields
    EXPECT_EQ(written(rs), BuildPacket(rs));
}

// Stored text that is not UTF-8 (or not of the plane most text is in) reads as the text decoder
// reads it.
TEST(PacketWriter, StoredBytesReadAsTheDecoderReadsThem) {
    const ResultColumns memo{column(u"Name", ftWideString, 40)};
    for (const char* bytes :
         {"\xC3(", "\xE0\x80\x80", "\xED\xA0\x80x",
          "a\xF0\x9F\x98\x80"
          "b",
          "\xC3\xA9t\xC3\xA9", "\xE4\xB8\xAD\xE4\xB8", "\xC0\xAF", "\xEF\xBB\xBF\xE4\xB8\xAD", "\xFF"}) {
        PacketWriter fromBytes(memo), fromText(memo);
        fromBytes.beginRow();
        fromBytes.setTextUtf8(0, QByteArrayView(bytes));
        fromBytes.endRow();
        fromText.beginRow();
        const QString text =
            QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless).decode(bytes);
        fromText.setText(0, text);
        fromText.endRow();
        EXPECT_EQ(fromBytes.packet(), fromText.packet()) << bytes;
    }
}

TEST(PacketWriter, RefusesAValueOutsideItsFieldAsTheDataSetDoes) {
    struct Case {
        TFieldType type;
        QVariant value;
    };
    const Case cases[] = {
        {ftInteger, qlonglong(1) << 40}, {ftSmallint, qlonglong(40000)}, {ftWord, qlonglong(-1)}};
    for (const Case& k : cases) {
        ResultSet rs;
        rs.columns = {column(u"N", k.type)};
        rs.rows = {{k.value}};
        QString built, streamed;
        try {
            BuildPacket(rs);
        } catch (const EKvoError& e) {
            built = e.message();
        }
        try {
            written(rs);
        } catch (const EKvoError& e) {
            streamed = e.message();
        }
        EXPECT_FALSE(built.isEmpty()) << k.value.toLongLong();
        EXPECT_EQ(streamed, built);
    }
}

TEST(PacketWriter, LeavesNestedSetsAndBytesToTheDataSet) {
    EXPECT_TRUE(PacketWriter::canWrite(allKinds()));
    EXPECT_FALSE(PacketWriter::canWrite({column(u"Photo", ftBlob)}));
    ResultColumn lines = column(u"Lines", ftDataSet);
    lines.children = std::make_shared<const ResultColumns>(allKinds());
    EXPECT_FALSE(PacketWriter::canWrite({column(u"SerialNo", ftWideString, 30), lines}));
}

TEST(PackBytes, EveryAnswerIsPackedAfreshAndUnpacksToItself) {
    const QByteArray a = QByteArray("IMEI 860000000000001;").repeated(5000), b(70000, 'x');
    const QByteArray first = PackBytes(a);
    EXPECT_EQ(UnpackBytes(PackBytes(b)), b);
    EXPECT_EQ(PackBytes(a), first); // the thread's state starts over for every answer
    EXPECT_EQ(UnpackBytes(first), a);
    EXPECT_TRUE(PackBytes(QByteArray()).isNull());
    EXPECT_TRUE(UnpackBytes(PackBytes(QByteArray(""))).isEmpty());
}

// Small answers go stored, larger ones compressed: either way a zlib stream that the server and
// the client both unpack to the same bytes, across the size where the one gives way to the other.
// Answers to a client on the same machine go stored whatever their size, in as many blocks as
// they take.
TEST(PackBytes, SmallAndLargeAnswersUnpackOnBothSides) {
    for (const bool local : {false, true}) {
        const LocalAnswers scope(local);
        for (const qsizetype size : {0, 1, 300, 8191, 8192, 8193, 65535, 65536, 200000}) {
            QByteArray data(size, Qt::Uninitialized);
            for (qsizetype i = 0; i < size; ++i)
                data[i] = char((i * 7919) >> 3);
            const QByteArray packed = PackBytes(data);
            EXPECT_EQ(UnpackBytes(packed), data) << size;
            EXPECT_EQ(kvo::data::inflatePacket(packed), data) << size;
            // The first block's type: stored (00) or compressed.
            EXPECT_EQ((packed[2] & 0x06) == 0, local || size < 8192) << size << ' ' << local;
            if (local) {
                EXPECT_LE(packed.size(), size + (size / 65535 + 1) * 5 + 6) << size;
            }
            // A damaged stream is refused, never read as other bytes.
            QByteArray damaged = packed;
            damaged[damaged.size() - 1] = char(damaged.back() ^ 0x5A);
            EXPECT_THROW(UnpackBytes(damaged), EKvoError) << size;
        }
    }
}
