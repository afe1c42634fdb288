/*
 * Checks the shared helpers against fixed results: packing values as zlib streams, splitting,
 * scanning and scrambling texts, reading dates, choosing folders, searching trees and scaling
 * pictures. The packet tests take zlib itself as the reference, comparing packed bytes with its
 * own output and feeding back streams that were built by hand or damaged on purpose. Pictures are
 * likewise made in memory, and folder requests are answered by a responder. Tests share no state,
 * and random data comes from fixed seeds, so a failure repeats with the same bytes.
 */
#include "core/Global.h"

#include "platform/base/Errors.h"
#include "platform/ui/ModalSeam.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QLabel>
#include <QPixmap>
#include <QRandomGenerator>
#include <QTreeWidget>

#include <zlib.h>

#include <vector>

using namespace Qt::StringLiterals;

// ---- Data packets ----------------------------------------------------------------------------

namespace {

// The same seed gives the same bytes on every run. Random bytes hardly compress, which makes them
// the counterpart to the repetitive text used elsewhere.
QByteArray RandomBytes(qsizetype size, quint32 seed) {
    QRandomGenerator rng(seed);
    QByteArray b(size, '\0');
    for (char& c : b)
        c = char(rng.bounded(256));
    return b;
}

// What zlib's own one-call compress() makes: default level, 15-bit window.
QByteArray ZlibCompress(const QByteArray& data) {
    // compressBound gives the worst case, so the buffer is large enough even for data that grows.
    // The variable goes in as the capacity and comes back as the length written, which the resize
    // below relies on.
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
              uLong(data.size()), Z_DEFAULT_COMPRESSION);
    out.resize(qsizetype(size));
    return out;
}

// A zlib stream of stored blocks of the given sizes over the data, as the server sends a small
// answer, the last block marked final.
QByteArray StoredStream(const QByteArray& data, const std::vector<qsizetype>& blocks) {
    // The two header bytes read as one number, 0x7801 = 30721, must be divisible by 31 for zlib to
    // accept them: 31 * 991.
    QByteArray out("\x78\x01", 2);
    qsizetype at = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        // A stored block holds at most 65535 bytes, as its length has 16 bits; a larger size would
        // wrap. The sizes must also add up to the data, because the checksum below covers all of
        // it.
        const auto n = quint16(blocks[i]);
        // The first byte holds the final flag, and the length follows low byte first: 1200 =
        // 0x04B0 is written as B0 04.
        out.append(char(i + 1 == blocks.size() ? 0x01 : 0x00)).append(char(n & 0xFF)).append(char(n >> 8));
        // The length is repeated with its bits inverted, 4F FB for 1200, which lets a reader
        // notice a damaged length. The mask is needed because ~n is computed as an int.
        out.append(char(~n & 0xFF)).append(char((~n >> 8) & 0xFF));
        out.append(data.mid(at, n));
        at += n;
    }
    const uLong sum =
        adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size()));
    // The checksum goes out high byte first, unlike the block lengths.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((sum >> shift) & 0xFF));
    return out;
}

} // namespace

TEST(GlobalPacket, NullPassesBothWays) {
    EXPECT_FALSE(PackVariant(QVariant()).isValid());
    EXPECT_FALSE(UnpackVariant(QVariant()).isValid());
    // This variant has a valid type but a null value, so a test with isValid() alone would let it
    // through to the type check.
    EXPECT_FALSE(UnpackVariant(QVariant::fromValue(nullptr)).isValid());
}

TEST(GlobalPacket, ByteArraysRoundTripAsZlibStreams) {
    const QByteArray text = QByteArray("榕岫星笺平台").repeated(1000);
    // An empty array is a value, not null: it packs to a real zlib stream and comes back as an
    // empty byte array.
    const QByteArray cases[] = {QByteArray(),        QByteArray("x"),        RandomBytes(511, 1),
                                RandomBytes(513, 2), RandomBytes(300000, 3), text};
    for (const QByteArray& bytes : cases) {
        const QVariant packed = PackVariant(QVariant(bytes));
        ASSERT_EQ(packed.typeId(), QMetaType::QByteArray);
        // The same stream zlib itself makes, so the server's zlib reads it.
        EXPECT_EQ(packed.toByteArray(), ZlibCompress(bytes)) << bytes.size();
        const QVariant unpacked = UnpackVariant(packed);
        ASSERT_EQ(unpacked.typeId(), QMetaType::QByteArray);
        EXPECT_EQ(unpacked.toByteArray(), bytes) << bytes.size();
    }
    // Six characters of three UTF-8 bytes, 1000 times, make 18000 bytes, so the packet must stay
    // under 1800.
    EXPECT_LT(PackVariant(QVariant(text)).toByteArray().size(), text.size() / 10);
}

TEST(GlobalPacket, ValueThatIsNoByteArrayIsRefused) {
    const QVariant values[] = {QVariant(42), QVariant(u"abc"_s), QVariant(QStringList{u"a"_s}),
                               QVariant(3.5)};
    // The stored type decides, not whether a conversion exists: QVariant could turn the string
    // into bytes, yet it is refused in both directions.
    for (const QVariant& v : values) {
        EXPECT_THROW(PackVariant(v), EVariantError) << v.typeName();
        EXPECT_THROW(UnpackVariant(v), EVariantError) << v.typeName();
    }
}

TEST(GlobalPacket, CorruptDataRaisesCompressionError) {
    const QByteArray good = PackVariant(QVariant(RandomBytes(5000, 7))).toByteArray();
    QByteArray badChecksum = good;
    // The last byte belongs to the checksum, and XOR with a non-zero value is sure to change it.
    // The compressed data before it stays intact, so only the final comparison can fail.
    badChecksum[badChecksum.size() - 1] = char(badChecksum.at(badChecksum.size() - 1) ^ 0x55);
    QByteArray badBody = good;
    // Starting at byte 10 leaves the two-byte header valid, so the damage is met while inflating
    // and not at the header check.
    for (qsizetype i = 10; i < 60; ++i)
        badBody[i] = char(0xFF);
    // The preset dictionary case has a header that passes the divisibility check (0x78BB = 30907 =
    // 31 * 997) but asks for a dictionary the reader does not have. It must end in the same
    // exception as the other kinds of damage.
    const struct {
        const char* Name;
        QByteArray Bytes;
        const char* ZlibText;
    } cases[] = {
        {"empty", QByteArray(), "数据不完整"},
        {"no zlib header", QByteArray("this is no packet"), "incorrect header check"},
        {"random", RandomBytes(4096, 9), ""},
        {"cut off", good.left(good.size() / 2), "数据不完整"},
        {"checksum", badChecksum, "incorrect data check"},
        {"body", badBody, ""},
        {"preset dictionary", QByteArray("\x78\xBB\x00\x00\x00\x01", 6), ""},
    };
    for (const auto& c : cases) {
        // Only ECompressionError is caught; an exception of another type leaves the test body and
        // fails it.
        try {
            UnpackVariant(QVariant(c.Bytes));
            ADD_FAILURE() << c.Name << ": no error";
        } catch (const ECompressionError& e) {
            EXPECT_TRUE(e.message().startsWith(u"数据解压缩失败："_s)) << c.Name;
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.ZlibText))) << c.Name << " " << e.what();
        }
    }
}

// Streams of stored blocks (a small answer) read to the same bytes as zlib reads them, and a
// damaged one is refused with zlib's words: a stream of other blocks after stored ones, a wrong
// checksum or length, one cut off or over the limit.
TEST(GlobalPacket, StoredBlocksReadAsZlibReadsThem) {
    // More than one stored block can hold, so the case over all the data needs several: 65535 +
    // 4000 + 465 = 70000.
    const QByteArray data = RandomBytes(70000, 21);
    const QByteArray one = StoredStream(data.left(1200), {1200});
    QByteArray badSum = one;
    badSum[badSum.size() - 1] = char(badSum.back() ^ 0x01);
    // Bytes 0 and 1 are the header, 2 the final flag, 3 and 4 the length, so 5 is the low byte of
    // the inverted length.
    QByteArray badLength = one;
    badLength[5] = char(badLength[5] ^ 0x01); // the length's complement
    // A stored block, then the rest compressed in a final block of its own.
    QByteArray mixed;
    {
        // Zeroed allocator fields make zlib use its own memory functions.
        z_stream z{};
        deflateInit(&z, Z_BEST_SPEED);
        QByteArray raw(70000, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData() + 100));
        z.avail_in = 1100;
        z.next_out = reinterpret_cast<Bytef*>(raw.data());
        // The room is far larger than 1100 input bytes can need, so a single deflate call with
        // Z_FINISH completes the stream and no loop is needed.
        z.avail_out = uInt(raw.size());
        deflate(&z, Z_FINISH);
        raw.resize(qsizetype(z.total_out));
        deflateEnd(&z);
        // zlib's own stream of the rest: its header off, its first block kept as the final one.
        const uLong sum =
            adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.constData()), 1200);
        mixed = StoredStream(data.left(100), {100});
        // Takes off the checksum of the first 100 bytes; the joined stream needs one over all
        // 1200.
        mixed.chop(4);
        mixed[2] = char(0x00); // the stored block is no longer the last
        // Drops two header bytes in front and four checksum bytes at the end, six in all. The rest
        // can simply be appended because a stored block ends on a whole byte, where the next
        // block's bits may start.
        mixed += raw.mid(2, raw.size() - 6);
        for (int shift = 24; shift >= 0; shift -= 8)
            mixed.append(char((sum >> shift) & 0xFF));
    }
    const struct {
        const char* Name;
        QByteArray Stream;
        // The empty stream expects QByteArray(""), which is empty without being null and so is not
        // taken for a refusal.
        QByteArray Plain; // null: refused
        const char* Words;
        // The limit counts unpacked bytes and is inclusive: the 1200-byte stream is refused at
        // 1000 and accepted at 1200.
        qsizetype Limit = qsizetype(1) << 30;
    } cases[] = {
        {"one block", one, data.left(1200), ""},
        {"empty", StoredStream(QByteArray(), {0}), QByteArray(""), ""},
        {"three blocks", StoredStream(data, {65535, 4000, 465}), data, ""},
        {"bytes after the stream", one + "tail", data.left(1200), ""},
        {"compressed after stored", mixed, data.left(1200), ""},
        {"checksum", badSum, QByteArray(), "incorrect data check"},
        {"length", badLength, QByteArray(), "invalid stored block lengths"},
        {"cut off", one.left(600), QByteArray(), "数据不完整"},
        {"no checksum", one.left(one.size() - 4), QByteArray(), "数据不完整"},
        {"over the limit", one, QByteArray(), "超过", 1000},
        {"at the limit", one, data.left(1200), "", 1200},
    };
    for (const auto& c : cases) {
        try {
            const QByteArray plain = DecompressBytes(c.Stream, c.Limit);
            EXPECT_FALSE(c.Plain.isNull()) << c.Name << ": no error";
            EXPECT_EQ(plain, c.Plain) << c.Name;
            // An empty stream must give an empty array and not a null one, so that a caller can
            // still tell the two apart.
            EXPECT_FALSE(plain.isNull()) << c.Name;
        } catch (const ECompressionError& e) {
            EXPECT_TRUE(c.Plain.isNull()) << c.Name << " " << e.what();
            EXPECT_TRUE(e.message().startsWith(u"数据解压缩失败："_s)) << c.Name;
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.Words))) << c.Name << " " << e.what();
        }
    }
}

TEST(GlobalPacket, InflationIsBounded) {
    const QByteArray zeros(8 * 1024 * 1024, '\0');
    const QByteArray packed = CompressBytes(zeros);
    // 8 MB of zeros fit in under 16 KB, a ratio above 500, so the size of a packet says nothing
    // about the memory it will need. The limit has to be applied while inflating.
    EXPECT_LT(packed.size(), 16 * 1024);
    EXPECT_EQ(DecompressBytes(packed, zeros.size()), zeros); // exactly at the limit is fine
    try {
        DecompressBytes(packed, 1024 * 1024);
        ADD_FAILURE() << "no error";
    } catch (const ECompressionError& e) {
        EXPECT_TRUE(e.message().contains(u"超过 1 MB"_s)) << e.what();
    }
    EXPECT_EQ(MaxUnpackedSize, qsizetype(1) << 30);
}

TEST(GlobalPacket, StreamsRewoundAfterEveryStep) {
    const QByteArray bytes = RandomBytes(2000, 11);
    QBuffer plain;
    plain.open(QIODevice::ReadWrite);
    // Leaves the position at the end of old content; writing on from there would keep that text in
    // front of the new bytes.
    plain.write("old content that must go, longer than nothing");
    VariantToStream(QVariant(bytes), plain);
    EXPECT_EQ(plain.data(), bytes);
    EXPECT_EQ(plain.pos(), 0);

    // Passed in unopened, so the call has to open its target before it can write.
    QBuffer packed;
    // Each step reads what the one before it wrote, with no seek in between; this works only
    // because both streams are left at position 0.
    CompressStream(plain, packed);
    EXPECT_EQ(plain.pos(), 0);
    EXPECT_EQ(packed.pos(), 0);
    EXPECT_EQ(packed.data(), ZlibCompress(bytes));

    QBuffer back;
    DecompressStream(packed, back);
    EXPECT_EQ(back.pos(), 0);
    EXPECT_EQ(StreamToVariant(back).toByteArray(), bytes);
    EXPECT_EQ(back.pos(), 0);
    EXPECT_THROW(VariantToStream(QVariant(1), plain), EVariantError);
}

// ---- Texts -----------------------------------------------------------------------------------

TEST(GlobalTexts, SplitToList) {
    // The delimiter ends a piece instead of separating two: "a,,b," gives "a", an empty piece and
    // "b", but no fourth after the last comma. A lone delimiter gives one empty piece and an empty
    // text none.
    const struct {
        QString Delimiter, Text;
        QStringList Expected;
    } cases[] = {
        {u","_s, u"a,,b,"_s, {u"a"_s, QString(), u"b"_s}},
        {u","_s, QString(), {}},
        {u","_s, u","_s, {QString()}},
        {u";"_s, u"abc"_s, {u"abc"_s}},
        {u"\r"_s, u"一\r\r二"_s, {u"一"_s, QString(), u"二"_s}},
        {u"::"_s, u"a::b:c"_s, {u"a"_s, u"b:c"_s}},
    };
    for (const auto& c : cases) {
        // The old entry must vanish, also when there is nothing to put in its place.
        QStringList list{u"stale"_s};
        SplitToList(c.Delimiter, c.Text, list);
        EXPECT_EQ(list, c.Expected) << c.Text.toStdString();
    }
}

TEST(GlobalTexts, RemoveAllLeftOfRightOf) {
    // Removal repeats until nothing matches: taking "ab" out of the middle of "aabb" joins a new
    // "ab", which goes too. An empty pattern leaves the text as it is.
    EXPECT_EQ(RemoveAll(u"ab"_s, u"aabb"_s), QString());
    EXPECT_EQ(RemoveAll(u"ab"_s, u"xabyab"_s), u"xy"_s);
    EXPECT_EQ(RemoveAll(QString(), u"abc"_s), u"abc"_s);
    // An empty result has two meanings here, delimiter at the start or not found, and the caller
    // cannot tell them apart. RightOf cuts at the first delimiter, so "a:b:c" gives "b:c".
    EXPECT_EQ(LeftOf(u":"_s, u":80"_s), QString());
    EXPECT_EQ(LeftOf(u":"_s, u"host"_s), QString());
    EXPECT_EQ(LeftOf(u":"_s, u"host:80"_s), u"host"_s);
    EXPECT_EQ(RightOf(u":"_s, u"127.0.0.1:8080"_s), u"8080"_s);
    EXPECT_EQ(RightOf(u":"_s, u"host"_s), QString());
    EXPECT_EQ(RightOf(u":"_s, u"a:b:c"_s), u"b:c"_s);
}

TEST(GlobalTexts, FindSpecialChar) {
    const QString all = u" +-*/&,:.;|(){}'\"^%[]【】"_s;
    ASSERT_EQ(all.size(), 23);
    for (QChar c : all) {
        QString found;
        EXPECT_TRUE(FindSpecialChar(u"张"_s + c + u"三"_s, found));
        // A space is reported by its name because the character itself would be invisible in a
        // message.
        EXPECT_EQ(found, c == QLatin1Char(' ') ? u"空格"_s : QString(c));
    }
    // Preset to show that a search without a hit clears the result instead of leaving the old one.
    QString found = u"x"_s;
    EXPECT_FALSE(FindSpecialChar(u"张三_李四#1"_s, found));
    EXPECT_TRUE(found.isEmpty());
    // The order of the list decides, not the position in the text.
    EXPECT_TRUE(FindSpecialChar(u"a%b c"_s, found));
    EXPECT_EQ(found, u"空格"_s);
}

TEST(GlobalTexts, MobileNumbers) {
    QStringList list{u"stale"_s};
    ExtractMobiles(u"张三１３８００１３８０００，李四15912345678;王五13800138000 "
                   "1381234567 138123456789 14712345678 16612345678 19912345678 17712345678x18600000000"_s,
                   list);
    // Order and duplicates are kept, and full-width digits come out as plain ones. A run must have
    // exactly eleven digits: the ten-digit one is skipped, and no number is cut out of the
    // twelve-digit one. The numbers starting 147, 166 and 199 are left out, so the prefix counts
    // as well.
    EXPECT_EQ(list, (QStringList{u"13800138000"_s, u"15912345678"_s, u"13800138000"_s, u"17712345678"_s,
                                 u"18600000000"_s}));
    ExtractMobiles(QString(), list);
    EXPECT_TRUE(list.isEmpty());

    // IsMobile judges differently from the extraction: any eleven plain digits starting with 1
    // pass, even 10000000000, while full-width digits are refused. The two are not
    // interchangeable.
    const struct {
        QString Text;
        bool Expected;
    } cases[] = {
        {u"13800138000"_s, true},  {u"19912345678"_s, true},
        {u"10000000000"_s, true},  {u"1380013800a"_s, false},
        {u"1380013800"_s, false},  {u"138001380001"_s, false},
        {u"23800138000"_s, false}, {u"１３８００１３８０００"_s, false},
        {QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsMobile(c.Text), c.Expected) << c.Text.toStdString();
}

TEST(GlobalTexts, WeekDayNames) {
    const QStringList names = {u"星期天"_s, u"星期一"_s, u"星期二"_s, u"星期三"_s,
                               u"星期四"_s, u"星期五"_s, u"星期六"_s};
    // The names start at Sunday, whereas QDate numbers Monday 1 and Sunday 7, so Sunday is the day
    // where the numbering has to wrap.
    for (int i = 0; i < 7; ++i) // 7 May 2017 was a Sunday
        EXPECT_EQ(GetWeekDayName(QDate(2017, 5, 7 + i)), names[i]);
    EXPECT_EQ(GetWeekDayName(QDate()), QString());
}

TEST(GlobalTexts, Scramble) {
    const QString key = u"ABCDEFGH"_s;
    EXPECT_EQ(ScrambleText(QString(), key), QString());
    EXPECT_EQ(UnscrambleText(QString(), key), QString());
    // 0 → (0+97)%255 xor 'A' = 0x20 → (0x20+98)%255 xor 'B' = 0xC0 → (0xC0+99)%255 xor 'C' = 0x67
    EXPECT_EQ(ScrambleText(u"abc"_s, key), u"0020C067"_s);
    // The leading 00 is the start value. Each byte is mixed with the result before it, so decoding
    // needs that value first; hex digits are read in either case.
    EXPECT_EQ(UnscrambleText(u"0020C067"_s, key), u"abc"_s);
    EXPECT_EQ(UnscrambleText(u"0020c067"_s, key), u"abc"_s);

    // The last text has 100 characters against a key of eight, so the key must serve more than
    // once.
    const QString texts[] = {u"pass"_s, u"密码123"_s, u"测试＋全角ＡＢＣ金额"_s.repeated(5),
                             QString(u"a1!Z~"_s).repeated(20)};
    for (const QString& t : texts) {
        const QString s = ScrambleText(t, u"k3y$Key9"_s);
        EXPECT_TRUE(s.startsWith(u"00"_s));
        EXPECT_NE(s.mid(2), t);
        EXPECT_EQ(UnscrambleText(s, u"k3y$Key9"_s), t) << t.toStdString();
        // A wrong key gives a different text and no error, so the caller gets no sign that the key
        // did not match.
        EXPECT_NE(UnscrambleText(s, key), t);
    }
    EXPECT_EQ(ScrambleText(u"密码"_s, key).size(), 2 + 4 * 2); // two GBK bytes per character
    EXPECT_THROW(ScrambleText(u"x"_s, QString()), EKvoError);
}

// Only a text with the GUID layout is changed: outer spaces are trimmed and braces added or
// removed as asked. A text with a non-hex digit or without hyphens comes back unchanged, with no
// error, and the case of the letters is kept.
TEST(GlobalTexts, FormatGuid) {
    const QString head = u"{88888888-8888-8888-8888-888888888888}"_s;
    const QString inner = u"88888888-8888-8888-8888-888888888888"_s;
    const struct {
        QString Text;
        bool WithBraces;
        QString Expected;
    } cases[] = {
        {head, false, inner},
        {u"  "_s + head + u" "_s, false, inner},
        {inner, true, head},
        {u" "_s + inner, true, head},
        {head, true, head},
        {inner, false, inner},
        {u"不是GUID"_s, true, u"不是GUID"_s},
        {u"{88888888-8888-8888-8888-88888888888G}"_s, false, u"{88888888-8888-8888-8888-88888888888G}"_s},
        {u"8888888888888888888888888888888888ab"_s, true, u"8888888888888888888888888888888888ab"_s},
        {u"{3F2504E0-4F89-11d3-9A0C-0305E82C3301}"_s, false, u"3F2504E0-4F89-11d3-9A0C-0305E82C3301"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatGuid(c.Text, c.WithBraces), c.Expected) << c.Text.toStdString();
}

// Two-digit years below 30 fall in the 2000s and the others in the 1900s: 29 gives 2029, 30 gives
// 1930. A missing time means midnight. On the 12-hour clock the afternoon adds 12, so 3:20 becomes
// 15:20, except for hour 12, which stays 12 in the afternoon and becomes 0 in the morning.
TEST(GlobalTexts, ParseDateTimeText) {
    const struct {
        QString Text;
        QDateTime Expected;
    } cases[] = {
        {u"2017年5月3日 星期三 下午 3:20"_s, QDateTime(QDate(2017, 5, 3), QTime(15, 20))},
        {u"2017年5月3日 星期三 上午 9:05"_s, QDateTime(QDate(2017, 5, 3), QTime(9, 5))},
        {u"2017/5/3 15:20:00"_s, QDateTime(QDate(2017, 5, 3), QTime(15, 20))},
        {u"17/5/3"_s, QDateTime(QDate(2017, 5, 3), QTime(0, 0))},
        {u"99-1-2"_s, QDateTime(QDate(1999, 1, 2), QTime(0, 0))},
        {u"29.12.31"_s, QDateTime(QDate(2029, 12, 31), QTime(0, 0))},
        {u"30-1-1"_s, QDateTime(QDate(1930, 1, 1), QTime(0, 0))},
        {u"2017年5月3日 15时20分30秒"_s, QDateTime(QDate(2017, 5, 3), QTime(15, 20, 30))},
        {u" 2017-05-03 PM 3:20:09 "_s, QDateTime(QDate(2017, 5, 3), QTime(15, 20, 9))},
        {u"2016-2-29 am 7:01"_s, QDateTime(QDate(2016, 2, 29), QTime(7, 1))},
        // Noon and midnight on the 12-hour clock.
        {u"2017-5-3 下午 12:30"_s, QDateTime(QDate(2017, 5, 3), QTime(12, 30))},
        {u"2017-5-3 上午 12:30"_s, QDateTime(QDate(2017, 5, 3), QTime(0, 30))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseDateTimeText(c.Text), c.Expected) << c.Text.toStdString();

    // The afternoon marker needs a space before the time, which is all that sets the first text
    // apart from a valid one. An hour without minutes, a trailing colon, a signed number and a day
    // the month does not have are errors too, not values to be corrected.
    const QString bad[] = {u"2017年5月3日 星期三 下午3:20"_s,
                           u"abc"_s,
                           QString(),
                           u"2017-13-1"_s,
                           u"2017-2-30"_s,
                           u"2017-5"_s,
                           u"2017-5-3 25:00"_s,
                           u"2017-5-3 15"_s,
                           u"2017-5-x"_s,
                           u"2017-5-3 15:20:"_s,
                           u"-1-2-3"_s,
                           u"2017-+5-3"_s};
    for (const QString& t : bad)
        EXPECT_THROW(ParseDateTimeText(t), EConvertError) << t.toStdString();
}

TEST(GlobalTexts, ProvinceCities) {
    const QStringList entries = GetProvinceCities().split(QLatin1Char(','));
    // Stops the test on a wrong count, since the fixed index and the first and last entries below
    // need a filled list.
    ASSERT_EQ(entries.size(), 31);
    EXPECT_EQ(entries.first(), u"北京:北京"_s);
    EXPECT_TRUE(entries[6].startsWith(u"广东:广州/深圳/珠海/"_s));
    EXPECT_EQ(entries.last(), u"江西:南昌/九江/景德镇/上饶/萍乡/贵溪/鹰潭/新余/德兴/赣州/吉安/"
                              "乐平/抚州/井冈山/樟树/丰城/宜春/高安/瑞昌/南康"_s);
    for (const QString& e : entries) {
        // One colon between province and cities lets a reader split an entry without ambiguity;
        // commas separate entries and slashes separate cities.
        EXPECT_EQ(e.count(QLatin1Char(':')), 1) << e.toStdString();
        EXPECT_FALSE(e.contains(QLatin1Char(' ')));
    }
}

// ---- Folders and this computer -----------------------------------------------------------------

TEST(GlobalMachine, FoldersAndIdentity) {
    // The closing slash is part of the result, so a file name can be appended directly.
    EXPECT_TRUE(GetTempFolder().endsWith(QLatin1Char('/')));
    EXPECT_TRUE(GetDesktopFolder().endsWith(QLatin1Char('/')));
    EXPECT_FALSE(GetLocalComputerName().isEmpty());
    EXPECT_LE(GetLocalComputerName().size(), 16);
    EXPECT_EQ(GetFileVersionText(QCoreApplication::applicationFilePath()), QStringLiteral(KVO_VERSION_TEXT));
    // The test program looks for its own file name and is running, so at least one process must be
    // found; other copies may run at the same time, hence no exact count.
    EXPECT_GE(CountProcesses(QCoreApplication::applicationFilePath().section(QLatin1Char('/'), -1)), 1);
}

TEST(GlobalMachine, BrowseFolderThroughTheSeam) {
    QStringList captions;
    QString answer;
    // Only the file request callback is filled. It captures by reference, so changing the answer
    // between calls changes what the next BrowseFolder receives.
    TScopedModalResponder responder({}, {}, [&](const TFileRequest& r) {
        captions.append(r.Caption);
        EXPECT_EQ(r.Kind, TFileRequestKind::ExistingFolder);
        return answer;
    });
    answer = u"/home/li/导出"_s;
    EXPECT_EQ(BrowseFolder(), u"/home/li/导出/"_s);
    answer = u"/"_s;
    // The root already ends in a slash and must not get a second one. An empty answer also stays
    // empty, or it would turn into the root folder.
    EXPECT_EQ(BrowseFolder(), u"/"_s);
    answer.clear();
    EXPECT_EQ(BrowseFolder(), QString());
    EXPECT_EQ(captions, QStringList(3, u"请选择文件夹："_s));
}

// ---- Trees and pictures ----------------------------------------------------------------------

TEST(GlobalTree, FindNodeByLevelAndText) {
    QTreeWidget tree;
    // Each item belongs to its parent and the top ones to the tree, which deletes them all when it
    // goes out of scope.
    auto* a = new QTreeWidgetItem(&tree, QStringList{u"华南区"_s});
    auto* a1 = new QTreeWidgetItem(a, QStringList{u"深圳Store"_s});
    auto* a11 = new QTreeWidgetItem(a1, QStringList{u"主仓"_s});
    auto* b = new QTreeWidgetItem(&tree, QStringList{u"华北区"_s});
    auto* b1 = new QTreeWidgetItem(b, QStringList{u"北京store"_s});
    auto* b11 = new QTreeWidgetItem(b1, QStringList{u"主仓"_s});

    // Level and text must both match, and case is ignored. Where several nodes fit, the first in
    // tree order wins: "store" finds the Shenzhen node, and the shared leaf name finds the one in
    // the first branch.
    const struct {
        QString Text;
        int Level;
        bool Exact;
        QTreeWidgetItem* Expected;
    } cases[] = {
        {u"华北区"_s, 0, true, b},     {u"华北"_s, 0, true, nullptr},   {u"华北"_s, 0, false, b},
        {u"北京STORE"_s, 1, true, b1}, {u"store"_s, 1, false, a1},      {u"主仓"_s, 2, true, a11},
        {u"主仓"_s, 1, true, nullptr}, {u"华北区"_s, 1, true, nullptr}, {u"无"_s, 2, false, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindTreeNode(&tree, c.Text, c.Level, c.Exact), c.Expected)
            << c.Text.toStdString() << c.Level;
    // The level counts from the root of the tree, not from the starting node, so level 2 finds the
    // same leaf from either ancestor. The search never climbs: starting at the leaf, its own
    // parent is not found.
    EXPECT_EQ(FindTreeNodeIn(b, u"主仓"_s, 2, true), b11);
    EXPECT_EQ(FindTreeNodeIn(b1, u"主仓"_s, 2, true), b11);
    EXPECT_EQ(FindTreeNodeIn(b11, u"北京store"_s, 1, true), nullptr);
    EXPECT_EQ(FindTreeNode(nullptr, u"x"_s, 0, true), nullptr);
}

namespace {

// Draws a single-colour picture, so a scaled copy can be judged by one pixel. The bytes stay empty
// when Qt has no JPEG writer, which the caller checks for.
QByteArray MakeJpeg(int w, int h, QImage::Format format = QImage::Format_RGB32, QColor color = Qt::red) {
    QImage img(w, h, format);
    img.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPEG", 90);
    return bytes;
}

} // namespace

TEST(GlobalPicture, FitJpegKeepsProportionsTruncated) {
    // The tighter side sets the scale and the other is cut to a whole number: 333 x 100 in 100 x
    // 100 gives 100 * 100 / 333 = 30, and 640 x 480 in 1000 x 100 is bound by its height, 640 *
    // 100 / 480 = 133.
    const struct {
        int W, H, MaxW, MaxH;
        QSize Expected;
    } cases[] = {
        {400, 300, 200, 200, QSize(200, 150)}, {300, 400, 200, 200, QSize(150, 200)},
        {333, 100, 100, 100, QSize(100, 30)},  {100, 50, 100, 50, QSize(100, 50)},
        {1000, 10, 100, 100, QSize(100, 1)},   {640, 480, 1000, 100, QSize(133, 100)},
    };
    for (const auto& c : cases) {
        QByteArray jpeg = MakeJpeg(c.W, c.H);
        ASSERT_FALSE(jpeg.isEmpty()) << "the JPEG image plugin is missing";
        // Kept to compare bytes, not just sizes: encoding a fitting picture again would lose
        // quality for nothing.
        const QByteArray before = jpeg;
        FitJpeg(jpeg, c.MaxW, c.MaxH);
        const QImage out = QImage::fromData(jpeg, "JPEG");
        EXPECT_EQ(out.size(), c.Expected) << c.W << "x" << c.H;
        if (c.Expected == QSize(c.W, c.H))
            EXPECT_EQ(jpeg, before); // fits: left as it is
        else {
            // JPEG is lossy, so the colour is checked within bounds and not for equality.
            const QColor centre = out.pixelColor(out.width() / 2, out.height() / 2);
            EXPECT_GT(centre.red(), 200);
            EXPECT_LT(centre.green(), 60);
        }
    }
    // A grey JPEG has one channel instead of three and must pass through the scaling as well.
    QByteArray grey = MakeJpeg(300, 300, QImage::Format_Grayscale8, QColor(128, 128, 128));
    FitJpeg(grey, 100, 100);
    EXPECT_EQ(QImage::fromData(grey, "JPEG").size(), QSize(100, 100));
}

TEST(GlobalPicture, FitJpegRefusesWhatIsNoJpeg) {
    const QByteArray good = MakeJpeg(50, 50);
    // The last case begins as a genuine JPEG but breaks off after 20 bytes, so a correct start is
    // not enough to be accepted.
    const QByteArray cases[] = {QByteArray(), QByteArray("GIF89a not a jpeg"), good.left(20)};
    for (const QByteArray& c : cases) {
        QByteArray jpeg = c;
        EXPECT_THROW(FitJpeg(jpeg, 10, 10), EKvoError);
        // FitJpeg works on its argument in place, so after a refusal the caller must still hold
        // the original bytes.
        EXPECT_EQ(jpeg, c);
    }
}

TEST(GlobalPicture, FitImageSizesTheLabel) {
    QLabel label;
    label.setPixmap(QPixmap(400, 300));
    FitImage(&label, 200, 200);
    EXPECT_TRUE(label.hasScaledContents());
    EXPECT_EQ(label.size(), QSize(200, 150));

    // The same label is used again on purpose: a picture that fits must switch scaling off and
    // take its own size, leaving nothing of the previous call.
    label.setPixmap(QPixmap(100, 50));
    FitImage(&label, 200, 200);
    EXPECT_FALSE(label.hasScaledContents());
    EXPECT_EQ(label.size(), QSize(100, 50));
}
