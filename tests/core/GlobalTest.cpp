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

// ---- Data packets ----------------------------------------------------------------------------

namespace {

QByteArray RandomBytes(qsizetype size, quint32 seed) {
    QRandomGenerator rng(seed);
    QByteArray b(size, '\0');
    for (char& c : b)
        c = char(rng.bounded(256));
    return b;
}

// What zlib's own one-call compress() makes: default level, 15-bit window.
QByteArray ZlibCompress(const QByteArray& data) {
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
              uLong(data.size()), Z_DEFAULT_COMPRESSION);
    out.resize(qsizetype(size));
    return out;
}

} // namespace

TEST(GlobalPacket, NullPassesBothWays) {
    EXPECT_FALSE(PackVariant(QVariant()).isValid());
    EXPECT_FALSE(UnpackVariant(QVariant()).isValid());
    EXPECT_FALSE(UnpackVariant(QVariant::fromValue(nullptr)).isValid());
}

TEST(GlobalPacket, ByteArraysRoundTripAsZlibStreams) {
    const QByteArray text = QByteArray("榕岫星笺平台").repeated(1000);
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
    EXPECT_LT(PackVariant(QVariant(text)).toByteArray().size(), text.size() / 10);
}

TEST(GlobalPacket, ValueThatIsNoByteArrayIsRefused) {
    const QVariant values[] = {QVariant(42), QVariant(QStringLiteral("abc")),
                               QVariant(QStringList{QStringLiteral("a")}), QVariant(3.5)};
    for (const QVariant& v : values) {
        EXPECT_THROW(PackVariant(v), EVariantError) << v.typeName();
        EXPECT_THROW(UnpackVariant(v), EVariantError) << v.typeName();
    }
}

TEST(GlobalPacket, CorruptDataRaisesCompressionError) {
    const QByteArray good = PackVariant(QVariant(RandomBytes(5000, 7))).toByteArray();
    QByteArray badChecksum = good;
    badChecksum[badChecksum.size() - 1] = char(badChecksum.at(badChecksum.size() - 1) ^ 0x55);
    QByteArray badBody = good;
    for (qsizetype i = 10; i < 60; ++i)
        badBody[i] = char(0xFF);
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
        try {
            UnpackVariant(QVariant(c.Bytes));
            ADD_FAILURE() << c.Name << ": no error";
        } catch (const ECompressionError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("数据解压缩失败："))) << c.Name;
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.ZlibText))) << c.Name << " " << e.what();
        }
    }
}

TEST(GlobalPacket, InflationIsBounded) {
    const QByteArray zeros(8 * 1024 * 1024, '\0');
    const QByteArray packed = CompressBytes(zeros);
    EXPECT_LT(packed.size(), 16 * 1024);
    EXPECT_EQ(DecompressBytes(packed, zeros.size()), zeros); // exactly at the limit is fine
    try {
        DecompressBytes(packed, 1024 * 1024);
        ADD_FAILURE() << "no error";
    } catch (const ECompressionError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("超过 1 MB"))) << e.what();
    }
    EXPECT_EQ(MaxUnpackedSize, qsizetype(1) << 30);
}

TEST(GlobalPacket, StreamsRewoundAfterEveryStep) {
    const QByteArray bytes = RandomBytes(2000, 11);
    QBuffer plain;
    plain.open(QIODevice::ReadWrite);
    plain.write("old content that must go, longer than nothing");
    VariantToStream(QVariant(bytes), plain);
    EXPECT_EQ(plain.data(), bytes);
    EXPECT_EQ(plain.pos(), 0);

    QBuffer packed;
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
    const struct {
        QString Delimiter, Text;
        QStringList Expected;
    } cases[] = {
        {QStringLiteral(","), QStringLiteral("a,,b,"), {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {QStringLiteral(","), QString(), {}},
        {QStringLiteral(","), QStringLiteral(","), {QString()}},
        {QStringLiteral(";"), QStringLiteral("abc"), {QStringLiteral("abc")}},
        {QStringLiteral("\r"),
         QStringLiteral("一\r\r二"),
         {QStringLiteral("一"), QString(), QStringLiteral("二")}},
        {QStringLiteral("::"), QStringLiteral("a::b:c"), {QStringLiteral("a"), QStringLiteral("b:c")}},
    };
    for (const auto& c : cases) {
        QStringList list{QStringLiteral("stale")};
        SplitToList(c.Delimiter, c.Text, list);
        EXPECT_EQ(list, c.Expected) << c.Text.toStdString();
    }
}

TEST(GlobalTexts, RemoveAllLeftOfRightOf) {
    EXPECT_EQ(RemoveAll(QStringLiteral("ab"), QStringLiteral("aabb")), QString());
    EXPECT_EQ(RemoveAll(QStringLiteral("ab"), QStringLiteral("xabyab")), QStringLiteral("xy"));
    EXPECT_EQ(RemoveAll(QString(), QStringLiteral("abc")), QStringLiteral("abc"));
    EXPECT_EQ(LeftOf(QStringLiteral(":"), QStringLiteral(":80")), QString());
    EXPECT_EQ(LeftOf(QStringLiteral(":"), QStringLiteral("host")), QString());
    EXPECT_EQ(LeftOf(QStringLiteral(":"), QStringLiteral("host:80")), QStringLiteral("host"));
    EXPECT_EQ(RightOf(QStringLiteral(":"), QStringLiteral("127.0.0.1:8080")), QStringLiteral("8080"));
    EXPECT_EQ(RightOf(QStringLiteral(":"), QStringLiteral("host")), QString());
    EXPECT_EQ(RightOf(QStringLiteral(":"), QStringLiteral("a:b:c")), QStringLiteral("b:c"));
}

TEST(GlobalTexts, FindSpecialChar) {
    const QString all = QStringLiteral(" +-*/&,:.;|(){}'\"^%[]【】");
    ASSERT_EQ(all.size(), 23);
    for (QChar c : all) {
        QString found;
        EXPECT_TRUE(FindSpecialChar(QStringLiteral("张") + c + QStringLiteral("三"), found));
        EXPECT_EQ(found, c == QLatin1Char(' ') ? QStringLiteral("空格") : QString(c));
    }
    QString found = QStringLiteral("x");
    EXPECT_FALSE(FindSpecialChar(QStringLiteral("张三_李四#1"), found));
    EXPECT_TRUE(found.isEmpty());
    // The order of the list decides, not the position in the text.
    EXPECT_TRUE(FindSpecialChar(QStringLiteral("a%b c"), found));
    EXPECT_EQ(found, QStringLiteral("空格"));
}

TEST(GlobalTexts, MobileNumbers) {
    QStringList list{QStringLiteral("stale")};
    ExtractMobiles(
        QStringLiteral("张三１３８００１３８０００，李四15912345678;王五13800138000 "
                       "1381234567 138123456789 14712345678 16612345678 19912345678 17712345678x18600000000"),
        list);
    EXPECT_EQ(list, (QStringList{QStringLiteral("13800138000"), QStringLiteral("15912345678"),
                                 QStringLiteral("13800138000"), QStringLiteral("17712345678"),
                                 QStringLiteral("18600000000")}));
    ExtractMobiles(QString(), list);
    EXPECT_TRUE(list.isEmpty());

    const struct {
        QString Text;
        bool Expected;
    } cases[] = {
        {QStringLiteral("13800138000"), true},
        {QStringLiteral("19912345678"), true},
        {QStringLiteral("10000000000"), true},
        {QStringLiteral("1380013800a"), false},
        {QStringLiteral("1380013800"), false},
        {QStringLiteral("138001380001"), false},
        {QStringLiteral("23800138000"), false},
        {QStringLiteral("１３８００１３８０００"), false},
        {QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsMobile(c.Text), c.Expected) << c.Text.toStdString();
}

TEST(GlobalTexts, WeekDayNames) {
    const QStringList names = {QStringLiteral("星期天"), QStringLiteral("星期一"), QStringLiteral("星期二"),
                               QStringLiteral("星期三"), QStringLiteral("星期四"), QStringLiteral("星期五"),
                               QStringLiteral("星期六")};
    for (int i = 0; i < 7; ++i) // 7 May 2017 was a Sunday
        EXPECT_EQ(GetWeekDayName(QDate(2017, 5, 7 + i)), names[i]);
    EXPECT_EQ(GetWeekDayName(QDate()), QString());
}

TEST(GlobalTexts, Scramble) {
    const QString key = QStringLiteral("ABCDEFGH");
    EXPECT_EQ(ScrambleText(QString(), key), QString());
    EXPECT_EQ(UnscrambleText(QString(), key), QString());
    // 0 → (0+97)%255 xor 'A' = 0x20 → (0x20+98)%255 xor 'B' = 0xC0 → (0xC0+99)%255 xor 'C' = 0x67
    EXPECT_EQ(ScrambleText(QStringLiteral("abc"), key), QStringLiteral("0020C067"));
    EXPECT_EQ(UnscrambleText(QStringLiteral("0020C067"), key), QStringLiteral("abc"));
    EXPECT_EQ(UnscrambleText(QStringLiteral("0020c067"), key), QStringLiteral("abc"));

    const QString texts[] = {QStringLiteral("pass"), QStringLiteral("密码123"),
                             QStringLiteral("测试＋全角ＡＢＣ金额").repeated(5),
                             QString(QStringLiteral("a1!Z~")).repeated(20)};
    for (const QString& t : texts) {
        const QString s = ScrambleText(t, QStringLiteral("k3y$Key9"));
        EXPECT_TRUE(s.startsWith(QStringLiteral("00")));
        EXPECT_NE(s.mid(2), t);
        EXPECT_EQ(UnscrambleText(s, QStringLiteral("k3y$Key9")), t) << t.toStdString();
        EXPECT_NE(UnscrambleText(s, key), t);
    }
    EXPECT_EQ(ScrambleText(QStringLiteral("密码"), key).size(), 2 + 4 * 2); // two GBK bytes per character
    EXPECT_THROW(ScrambleText(QStringLiteral("x"), QString()), EKvoError);
}

TEST(GlobalTexts, FormatGuid) {
    const QString head = QStringLiteral("{88888888-8888-8888-8888-888888888888}");
    const QString inner = QStringLiteral("88888888-8888-8888-8888-888888888888");
    const struct {
        QString Text;
        bool WithBraces;
        QString Expected;
    } cases[] = {
        {head, false, inner},
        {QStringLiteral("  ") + head + QStringLiteral(" "), false, inner},
        {inner, true, head},
        {QStringLiteral(" ") + inner, true, head},
        {head, true, head},
        {inner, false, inner},
        {QStringLiteral("不是GUID"), true, QStringLiteral("不是GUID")},
        {QStringLiteral("{88888888-8888-8888-8888-88888888888G}"), false,
         QStringLiteral("{88888888-8888-8888-8888-88888888888G}")},
        {QStringLiteral("8888888888888888888888888888888888ab"), true,
         QStringLiteral("8888888888888888888888888888888888ab")},
        {QStringLiteral("{3F2504E0-4F89-11d3-9A0C-0305E82C3301}"), false,
         QStringLiteral("3F2504E0-4F89-11d3-9A0C-0305E82C3301")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatGuid(c.Text, c.WithBraces), c.Expected) << c.Text.toStdString();
}

TEST(GlobalTexts, ParseDateTimeText) {
    const struct {
        QString Text;
        QDateTime Expected;
    } cases[] = {
        {QStringLiteral("2017年5月3日 星期三 下午 3:20"), QDateTime(QDate(2017, 5, 3), QTime(15, 20))},
        {QStringLiteral("2017年5月3日 星期三 上午 9:05"), QDateTime(QDate(2017, 5, 3), QTime(9, 5))},
        {QStringLiteral("2017/5/3 15:20:00"), QDateTime(QDate(2017, 5, 3), QTime(15, 20))},
        {QStringLiteral("17/5/3"), QDateTime(QDate(2017, 5, 3), QTime(0, 0))},
        {QStringLiteral("99-1-2"), QDateTime(QDate(1999, 1, 2), QTime(0, 0))},
        {QStringLiteral("29.12.31"), QDateTime(QDate(2029, 12, 31), QTime(0, 0))},
        {QStringLiteral("30-1-1"), QDateTime(QDate(1930, 1, 1), QTime(0, 0))},
        {QStringLiteral("2017年5月3日 15时20分30秒"), QDateTime(QDate(2017, 5, 3), QTime(15, 20, 30))},
        {QStringLiteral(" 2017-05-03 PM 3:20:09 "), QDateTime(QDate(2017, 5, 3), QTime(15, 20, 9))},
        {QStringLiteral("2016-2-29 am 7:01"), QDateTime(QDate(2016, 2, 29), QTime(7, 1))},
        // Noon and midnight on the 12-hour clock.
        {QStringLiteral("2017-5-3 下午 12:30"), QDateTime(QDate(2017, 5, 3), QTime(12, 30))},
        {QStringLiteral("2017-5-3 上午 12:30"), QDateTime(QDate(2017, 5, 3), QTime(0, 30))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseDateTimeText(c.Text), c.Expected) << c.Text.toStdString();

    const QString bad[] = {QStringLiteral("2017年5月3日 星期三 下午3:20"),
                           QStringLiteral("abc"),
                           QString(),
                           QStringLiteral("2017-13-1"),
                           QStringLiteral("2017-2-30"),
                           QStringLiteral("2017-5"),
                           QStringLiteral("2017-5-3 25:00"),
                           QStringLiteral("2017-5-3 15"),
                           QStringLiteral("2017-5-x"),
                           QStringLiteral("2017-5-3 15:20:"),
                           QStringLiteral("-1-2-3"),
                           QStringLiteral("2017-+5-3")};
    for (const QString& t : bad)
        EXPECT_THROW(ParseDateTimeText(t), EConvertError) << t.toStdString();
}

TEST(GlobalTexts, ProvinceCities) {
    const QStringList entries = GetProvinceCities().split(QLatin1Char(','));
    ASSERT_EQ(entries.size(), 31);
    EXPECT_EQ(entries.first(), QStringLiteral("北京:北京"));
    EXPECT_TRUE(entries[6].startsWith(QStringLiteral("广东:广州/深圳/珠海/")));
    EXPECT_EQ(entries.last(), QStringLiteral("江西:南昌/九江/景德镇/上饶/萍乡/贵溪/鹰潭/新余/德兴/赣州/吉安/"
                                             "乐平/抚州/井冈山/樟树/丰城/宜春/高安/瑞昌/南康"));
    for (const QString& e : entries) {
        EXPECT_EQ(e.count(QLatin1Char(':')), 1) << e.toStdString();
        EXPECT_FALSE(e.contains(QLatin1Char(' ')));
    }
}

// ---- Folders and this computer -----------------------------------------------------------------

TEST(GlobalMachine, FoldersAndIdentity) {
    EXPECT_TRUE(GetTempFolder().endsWith(QLatin1Char('/')));
    EXPECT_TRUE(GetDesktopFolder().endsWith(QLatin1Char('/')));
    EXPECT_FALSE(GetLocalComputerName().isEmpty());
    EXPECT_LE(GetLocalComputerName().size(), 16);
    EXPECT_EQ(GetFileVersionText(QCoreApplication::applicationFilePath()), QStringLiteral(KVO_VERSION_TEXT));
    EXPECT_GE(CountProcesses(QCoreApplication::applicationFilePath().section(QLatin1Char('/'), -1)), 1);
}

TEST(GlobalMachine, BrowseFolderThroughTheSeam) {
    QStringList captions;
    QString answer;
    TScopedModalResponder responder({}, {}, [&](const TFileRequest& r) {
        captions.append(r.Caption);
        EXPECT_EQ(r.Kind, TFileRequestKind::ExistingFolder);
        return answer;
    });
    answer = QStringLiteral("/home/li/导出");
    EXPECT_EQ(BrowseFolder(), QStringLiteral("/home/li/导出/"));
    answer = QStringLiteral("/");
    EXPECT_EQ(BrowseFolder(), QStringLiteral("/"));
    answer.clear();
    EXPECT_EQ(BrowseFolder(), QString());
    EXPECT_EQ(captions, QStringList(3, QStringLiteral("请选择文件夹：")));
}

// ---- Trees and pictures ----------------------------------------------------------------------

TEST(GlobalTree, FindNodeByLevelAndText) {
    QTreeWidget tree;
    auto* a = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("华南区")});
    auto* a1 = new QTreeWidgetItem(a, QStringList{QStringLiteral("深圳Store")});
    auto* a11 = new QTreeWidgetItem(a1, QStringList{QStringLiteral("主仓")});
    auto* b = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("华北区")});
    auto* b1 = new QTreeWidgetItem(b, QStringList{QStringLiteral("北京store")});
    auto* b11 = new QTreeWidgetItem(b1, QStringList{QStringLiteral("主仓")});

    const struct {
        QString Text;
        int Level;
        bool Exact;
        QTreeWidgetItem* Expected;
    } cases[] = {
        {QStringLiteral("华北区"), 0, true, b},     {QStringLiteral("华北"), 0, true, nullptr},
        {QStringLiteral("华北"), 0, false, b},      {QStringLiteral("北京STORE"), 1, true, b1},
        {QStringLiteral("store"), 1, false, a1},    {QStringLiteral("主仓"), 2, true, a11},
        {QStringLiteral("主仓"), 1, true, nullptr}, {QStringLiteral("华北区"), 1, true, nullptr},
        {QStringLiteral("无"), 2, false, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindTreeNode(&tree, c.Text, c.Level, c.Exact), c.Expected)
            << c.Text.toStdString() << c.Level;
    EXPECT_EQ(FindTreeNodeIn(b, QStringLiteral("主仓"), 2, true), b11);
    EXPECT_EQ(FindTreeNodeIn(b1, QStringLiteral("主仓"), 2, true), b11);
    EXPECT_EQ(FindTreeNodeIn(b11, QStringLiteral("北京store"), 1, true), nullptr);
    EXPECT_EQ(FindTreeNode(nullptr, QStringLiteral("x"), 0, true), nullptr);
}

namespace {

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
        const QByteArray before = jpeg;
        FitJpeg(jpeg, c.MaxW, c.MaxH);
        const QImage out = QImage::fromData(jpeg, "JPEG");
        EXPECT_EQ(out.size(), c.Expected) << c.W << "x" << c.H;
        if (c.Expected == QSize(c.W, c.H))
            EXPECT_EQ(jpeg, before); // fits: left as it is
        else {
            const QColor centre = out.pixelColor(out.width() / 2, out.height() / 2);
            EXPECT_GT(centre.red(), 200);
            EXPECT_LT(centre.green(), 60);
        }
    }
    QByteArray grey = MakeJpeg(300, 300, QImage::Format_Grayscale8, QColor(128, 128, 128));
    FitJpeg(grey, 100, 100);
    EXPECT_EQ(QImage::fromData(grey, "JPEG").size(), QSize(100, 100));
}

TEST(GlobalPicture, FitJpegRefusesWhatIsNoJpeg) {
    const QByteArray good = MakeJpeg(50, 50);
    const QByteArray cases[] = {QByteArray(), QByteArray("GIF89a not a jpeg"), good.left(20)};
    for (const QByteArray& c : cases) {
        QByteArray jpeg = c;
        EXPECT_THROW(FitJpeg(jpeg, 10, 10), EKvoError);
        EXPECT_EQ(jpeg, c);
    }
}

TEST(GlobalPicture, FitImageSizesTheLabel) {
    QLabel label;
    label.setPixmap(QPixmap(400, 300));
    FitImage(&label, 200, 200);
    EXPECT_TRUE(label.hasScaledContents());
    EXPECT_EQ(label.size(), QSize(200, 150));

    label.setPixmap(QPixmap(100, 50));
    FitImage(&label, 200, 200);
    EXPECT_FALSE(label.hasScaledContents());
    EXPECT_EQ(label.size(), QSize(100, 50));
}
