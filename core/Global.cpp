/*
 * Shared helpers for the client, from packet compression to text, date, tree and picture work. The
 * variant and stream functions all go through CompressBytes and DecompressBytes, with BytesOf
 * guarding the type of what enters from a variant. The parsers build on TrimBlanks and small
 * file-local helpers, which either raise the error themselves or return a marker for the caller to
 * judge. Both picture functions take their target size from FittedSize.
 */
#include "core/Global.h"

#include "platform/base/Errors.h"
#include "platform/base/NameRules.h"
#include "platform/base/TextCodec.h"
#include "platform/data/PacketCompression.h"
#include "platform/system/Folders.h"
#include "platform/system/MachineInfo.h"
#include "platform/ui/ModalSeam.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QPixmap>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <string_view>

#include <algorithm>
#include <climits>

using namespace Qt::StringLiterals;

// ---- Data packets ----------------------------------------------------------------------------

namespace {

// In Qt 6 isNull does not look into the held value, so a variant with an empty QByteArray counts
// as data and is packed.
bool IsNullVariant(const QVariant& v) {
    return !v.isValid() || v.isNull();
}

// QVariant would convert a string or a number to bytes by itself, so the type is checked before
// toByteArray. An invalid variant has no type name and is reported as "?".
QByteArray BytesOf(const QVariant& Data) {
    if (Data.typeId() != QMetaType::QByteArray)
        throw EVariantError(u"数据包必须是字节数组（实际为 %1）"_s.arg(
            QString::fromLatin1(Data.typeName() ? Data.typeName() : "?")));
    return Data.toByteArray();
}

} // namespace

// The stream zlib's own compress() makes (default level, 15-bit window), through the client's one
// zlib wrapper.
QByteArray CompressBytes(const QByteArray& Data) {
    return kvo::data::deflatePacket(Data);
}

QByteArray DecompressBytes(const QByteArray& Data, qsizetype Limit) {
    return kvo::data::inflatePacket(Data, Limit);
}

QVariant PackVariant(const QVariant& Data) {
    if (IsNullVariant(Data)) return {};
    return QVariant(CompressBytes(BytesOf(Data)));
}

QVariant UnpackVariant(const QVariant& Data) {
    if (IsNullVariant(Data)) return {};
    return QVariant(DecompressBytes(BytesOf(Data)));
}

namespace {

// A buffer that is already open keeps its mode; if that mode is read-only, the write in WriteAll
// fails and raises.
void OpenForReadWrite(QBuffer& Stream) {
    if (!Stream.isOpen()) Stream.open(QIODevice::ReadWrite);
}

void WriteAll(QBuffer& Stream, const QByteArray& Bytes) {
    OpenForReadWrite(Stream);
    if (Stream.write(Bytes) != Bytes.size()) throw EKvoError(u"无法写入内存流"_s);
}

} // namespace

// A null variant raises here, unlike in PackVariant. The bytes are taken first, so a wrong type
// leaves Stream untouched.
void VariantToStream(const QVariant& Data, QBuffer& Stream) {
    const QByteArray bytes = BytesOf(Data);
    OpenForReadWrite(Stream);
    // Clearing the byte array does not move the buffer's position. Left at 10, the next write
    // would start at byte 10 and leave a gap before it.
    Stream.seek(0);
    Stream.buffer().clear();
    WriteAll(Stream, bytes);
    Stream.seek(0);
}

// data() returns the whole content whatever the position, and works on a closed buffer too.
QVariant StreamToVariant(QBuffer& Stream) {
    const QByteArray bytes = Stream.data();
    if (Stream.isOpen()) Stream.seek(0);
    return QVariant(bytes);
}

// Dest is not cleared: bytes beyond the newly written part stay. Source is opened when closed,
// since seek needs an open device; both buffers are left open.
void CompressStream(QBuffer& Source, QBuffer& Dest) {
    WriteAll(Dest, CompressBytes(Source.data()));
    OpenForReadWrite(Source);
    Source.seek(0);
    Dest.seek(0);
}

// The data is inflated before Dest is touched, so a corrupt packet raises with both buffers
// unchanged.
void DecompressStream(QBuffer& Source, QBuffer& Dest) {
    WriteAll(Dest, DecompressBytes(Source.data()));
    OpenForReadWrite(Source);
    Source.seek(0);
    Dest.seek(0);
}

// ---- Texts -----------------------------------------------------------------------------------

QString TrimBlanks(const QString& Text) {
    // The range [first, last) shrinks from both ends, and a text of blanks only ends with first
    // equal to last, giving an empty result. Unlike QString::trimmed, this keeps the full-width
    // blank U+3000 and removes control characters.
    qsizetype first = 0;
    qsizetype last = Text.size();
    while (first < last && Text.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && Text.at(last - 1).unicode() <= 0x20)
        --last;
    return Text.mid(first, last - first);
}

void SplitToList(const QString& Delimiter, const QString& Text, QStringList& List) {
    List.clear();
    // An empty delimiter would be found at the same place forever, so the whole text becomes the
    // one piece.
    if (Delimiter.isEmpty()) {
        if (!Text.isEmpty()) List.append(Text);
        return;
    }
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = Text.indexOf(Delimiter, from);
        if (at < 0) break;
        List.append(Text.mid(from, at - from));
        from = at + Delimiter.size();
    }
    // Only a non-empty rest is added: "a,,b," split at "," gives "a", "" and "b".
    if (from < Text.size()) List.append(Text.mid(from));
}

// The search restarts at the beginning after each removal, because removing can join a new
// occurrence: "aabb" without "ab" becomes "ab" and then empty. An empty SubText would match
// endlessly, hence the early return.
QString RemoveAll(const QString& SubText, const QString& Text) {
    if (SubText.isEmpty()) return Text;
    QString result = Text;
    qsizetype at;
    while ((at = result.indexOf(SubText)) >= 0)
        result.remove(at, SubText.size());
    return result;
}

QString LeftOf(const QString& Delimiter, const QString& Text) {
    const qsizetype at = Delimiter.isEmpty() ? -1 : Text.indexOf(Delimiter);
    return at > 0 ? Text.left(at) : QString();
}

// Only the first delimiter counts: for "k=v=w" and "=", LeftOf gives "k" and RightOf "v=w". An
// empty delimiter is treated as not found.
QString RightOf(const QString& Delimiter, const QString& Text) {
    const qsizetype at = Delimiter.isEmpty() ? -1 : Text.indexOf(Delimiter);
    return at >= 0 ? Text.mid(at + Delimiter.size()) : QString();
}

bool FindSpecialChar(const QString& Text, QString& Found) {
    Found = kvo::specialCharIn(Text);
    return !Found.isEmpty();
}

// Full-width digits are first mapped to ASCII, then the digit runs are collected with one comma
// after each, so "a12/３４b" becomes "12,34,". A run is judged as a whole: a number with 86 written
// directly before it has 13 digits and is dropped. Duplicates stay in the list.
void ExtractMobiles(const QString& Text, QStringList& List) {
    List.clear();
    QString runs;
    bool inRun = false;
    for (QChar ch : Text) {
        char16_t c = ch.unicode();
        if (c >= u'０' && c <= u'９') c = char16_t(u'0' + (c - u'０'));
        if (c >= u'0' && c <= u'9') {
            runs.append(QChar(c));
            inRun = true;
        } else if (inRun) {
            runs.append(QLatin1Char(','));
            inRun = false;
        }
    }
    QStringList pieces;
    SplitToList(u","_s, runs, pieces);
    static const QStringList Prefixes = {u"13"_s, u"15"_s, u"17"_s, u"18"_s};
    for (const QString& piece : pieces)
        if (piece.size() == 11 && Prefixes.contains(piece.left(2))) List.append(piece);
}

// Looser than ExtractMobiles, since the second digit is free; full-width digits are refused here.
bool IsMobile(const QString& Text) {
    if (Text.size() != 11 || Text.at(0) != QLatin1Char('1')) return false;
    return std::all_of(Text.cbegin(), Text.cend(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

QString GetWeekDayName(const QDate& Date) {
    static const char16_t* const Names[] = {u"星期一", u"星期二", u"星期三", u"星期四",
                                            u"星期五", u"星期六", u"星期天"};
    // dayOfWeek is 1 for Monday to 7 for Sunday, but 0 for an invalid date, which would index
    // before the table.
    if (!Date.isValid()) return {};
    return QString::fromUtf16(Names[Date.dayOfWeek() - 1]);
}

namespace {

// The callers index the key modulo its length, so an empty key would mean a division by zero.
QByteArray KeyBytes(const QString& Key) {
    if (Key.isEmpty()) throw EKvoError(u"密钥不能为空"_s);
    return Key.toLatin1();
}

int HexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    return -1;
}

// A pair with a character that is not hexadecimal counts as 0 instead of raising. The caller must
// ensure that at + 1 lies inside the text.
int PairValue(const QString& text, qsizetype at) {
    const int hi = HexValue(text.at(at));
    const int lo = HexValue(text.at(at + 1));
    return hi < 0 || lo < 0 ? 0 : hi * 16 + lo;
}

} // namespace

// Each GBK byte is added to the previous output value modulo 255 and XORed with the next key byte,
// the key repeating. The leading "00" is the start value. With key "A" (65), "aa" goes 97 ^ 65 =
// 0x20, then (32 + 97) ^ 65 = 0xC0, giving "0020C0".
QString ScrambleText(const QString& Text, const QString& Key) {
    const QByteArray key = KeyBytes(Key);
    if (Text.isEmpty()) return {};
    const QByteArray plain = ToGbk(Text);
    QString result = u"00"_s;
    int s = 0;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const int c = quint8(plain.at(i));
        // The sum stays within 0 to 254 and the key byte within 255, so s fits the two hex digits
        // that UnscrambleText reads.
        s = ((s + c) % 255) ^ quint8(key.at(i % key.size()));
        result += u"%1"_s.arg(s, 2, 16, QLatin1Char('0')).toUpper();
    }
    return result;
}

// Reverses the chain: the first pair is the start value, and each later pair serves as the
// previous value for the next one. The key is checked first, so an empty key raises even for empty
// text. An odd last digit is ignored.
QString UnscrambleText(const QString& Scrambled, const QString& Key) {
    const QByteArray key = KeyBytes(Key);
    if (Scrambled.size() < 2) return {};
    int a = PairValue(Scrambled, 0);
    QByteArray plain;
    for (qsizetype at = 2, i = 0; at + 1 < Scrambled.size(); at += 2, ++i) {
        const int d = PairValue(Scrambled, at);
        const int t = d ^ quint8(key.at(i % key.size()));
        // When t is not above a, the sum had wrapped at 255, and subtracting one more within a
        // byte adds the 255 back. With a = 200 and byte 100 the sum 300 became 45, and (45 - 200 -
        // 1) & 0xFF is 100 again.
        const int byte = t > a ? (t - a) & 0xFF : (t - a - 1) & 0xFF;
        plain.append(char(byte));
        a = d;
    }
    const qsizetype zero = plain.indexOf('\0');
    if (zero >= 0) plain.truncate(zero);
    return FromGbk(plain);
}

namespace {

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" with hexadecimal digits.
bool IsBracedGuid(const QString& s) {
    if (s.size() != 38 || s.front() != QLatin1Char('{') || s.back() != QLatin1Char('}')) return false;
    for (qsizetype i = 1; i < 37; ++i) {
        // Positions count the opening brace as 0, so the dashes of the 8-4-4-4-12 groups fall on
        // 9, 14, 19 and 24.
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? s.at(i) != QLatin1Char('-') : HexValue(s.at(i)) < 0) return false;
    }
    return true;
}

} // namespace

// The test runs on the trimmed text, but a text that fails it comes back untrimmed. One that
// already has braces fails the 36-character test and is returned as it was.
QString FormatGuid(const QString& Text, bool WithBraces) {
    const QString t = TrimBlanks(Text);
    if (WithBraces) {
        const QString braced = QLatin1Char('{') + t + QLatin1Char('}');
        return t.size() == 36 && IsBracedGuid(braced) ? braced : Text;
    }
    return IsBracedGuid(t) ? t.mid(1, 36) : Text;
}

namespace {

[[noreturn]] void NotADate(const QString& Text) {
    throw EConvertError(u"“%1”不是有效的日期时间"_s.arg(Text));
}

// Nine digits at most keep toInt within range. Text is the user's whole input and serves only for
// the error message.
int DatePart(const QString& part, const QString& Text) {
    const QString t = TrimBlanks(part);
    if (t.isEmpty() || t.size() > 9) NotADate(Text);
    for (QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) NotADate(Text);
    return t.toInt();
}

} // namespace

// Everything is first brought to the form "y-m-d h:m:s" and then cut at its separators. "2017年5月3日
// 星期三 下午 3:20" becomes "2017-5-3 星期三 下午 3:20", loses the weekday, and ends as 2017-5-3 15:20:00.
QDateTime ParseDateTimeText(const QString& Text) {
    QString s = TrimBlanks(Text);
    for (const char16_t c : {u'/', u'.', u'年', u'月'})
        s.replace(QChar(c), QLatin1Char('-'));
    // This also turns 星期日 into 星期, which the weekday step below still finds.
    s.remove(QChar(u'日'));
    s.remove(QChar(u'秒'));
    s.replace(QChar(u'时'), QLatin1Char(':'));
    s.replace(QChar(u'分'), QLatin1Char(':'));

    // The weekday word goes.
    const qsizetype week = s.indexOf(u"星期"_s);
    // The weekday reaches from 星期 to the next blank; with no blank after it, the rest of the text
    // goes.
    if (week >= 0) {
        const QString after = s.mid(week + 2);
        const qsizetype blank = after.indexOf(QLatin1Char(' '));
        s = s.left(week) + (blank >= 0 ? after.mid(blank + 1) : QString());
        while (s.contains(u"  "_s))
            s.replace(u"  "_s, u" "_s);
        // A blank left at the end would be taken below for the start of a time, and a plain date
        // would be refused.
        s = TrimBlanks(s);
    }

    const qsizetype dash1 = s.indexOf(QLatin1Char('-'));
    if (dash1 < 0) NotADate(Text);
    int year = DatePart(s.left(dash1), Text);
    QString rest = s.mid(dash1 + 1);
    const qsizetype dash2 = rest.indexOf(QLatin1Char('-'));
    if (dash2 < 0) NotADate(Text);
    const int month = DatePart(rest.left(dash2), Text);
    rest = rest.mid(dash2 + 1);
    // Two-digit years below 30 belong to this century, the others to the last: 29 gives 2029, 30
    // gives 1930.
    if (year < 100) year += year < 30 ? 2000 : 1900;

    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    const qsizetype blank = rest.indexOf(QLatin1Char(' '));
    if (blank >= 0) {
        day = DatePart(rest.left(blank), Text);
        QString time = rest.mid(blank + 1);
        enum { None, Am, Pm } half = None;
        if (time.startsWith(u"上午"_s) || time.startsWith(u"am"_s, Qt::CaseInsensitive))
            half = Am;
        else if (time.startsWith(u"下午"_s) || time.startsWith(u"pm"_s, Qt::CaseInsensitive))
            half = Pm;
        // The marker word ends at the next blank, so the time must be separated from it, as in "pm
        // 3:20".
        if (half != None) {
            const qsizetype markerEnd = time.indexOf(QLatin1Char(' '));
            if (markerEnd < 0) NotADate(Text);
            time = time.mid(markerEnd + 1);
        }
        const qsizetype colon1 = time.indexOf(QLatin1Char(':'));
        if (colon1 < 0) NotADate(Text);
        hour = DatePart(time.left(colon1), Text);
        time = time.mid(colon1 + 1);
        const qsizetype colon2 = time.indexOf(QLatin1Char(':'));
        if (colon2 >= 0) {
            minute = DatePart(time.left(colon2), Text);
            second = DatePart(time.mid(colon2 + 1), Text);
        } else {
            minute = DatePart(time, Text);
        }
        // 12-hour clock: 12 pm is noon, 12 am midnight.
        if (half == Pm && hour < 12)
            hour += 12;
        else if (half == Am && hour == 12)
            hour = 0;
    } else {
        day = DatePart(rest, Text);
    }
    // QDate and QTime become invalid for parts out of range, such as month 13 or minute 60, rather
    // than carrying over, so the single check below covers them all.
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (year < 1 || year > 9999 || !date.isValid() || !time.isValid()) NotADate(Text);
    return QDateTime(date, time);
}

QString GetProvinceCities() {
    // Long entries consist of two adjacent literals that the compiler joins; the "/" closing the
    // first half must stay, or two cities would merge. Likewise a missing comma would merge two
    // provinces.
    static const char16_t* const Entries[] = {
        u"北京:北京",
        u"上海:上海",
        u"天津:天津",
        u"重庆:重庆",
        u"湖北:武汉/宜昌/黄石/襄樊/十堰/荆州/荆门/鄂州/孝感/黄冈/咸宁/随州/恩施",
        u"陕西:西安/宝鸡/咸阳/韩城/铜川/渭南/榆林/汉中/安康/商洛/延安",
        u"广东:广州/深圳/珠海/汕头/韶关/佛山/江门/湛江/茂名/肇庆/惠州/梅州/汕尾/河源/阳江/清远/东莞/中山/"
        u"潮州/揭阳/云浮",
        u"辽宁:沈阳/葫芦岛/大连/本溪/鞍山/锦州/盘锦/朝阳/抚顺/铁岭/辽阳/营口/阜新/丹东",
        u"青海:西宁/海北/海西/黄南/果洛/玉树",
        u"湖南:长沙/常德/邵阳/郴州/吉首/株洲/娄底/湘潭/永州/岳阳/衡阳/怀化/韶山/益阳",
        u"安徽:合肥/巢湖/蚌埠/安庆/六安/滁州/马鞍山/阜阳/宣城/铜陵/淮北/芜湖/宿州/淮南",
        u"江苏:南京/苏州/昆山/南通/太仓/吴县/徐州/宜兴/镇江/淮安/常熟/盐城/泰州/无锡",
        u"山东:济南/青岛/淄博/威海/曲阜/临沂/烟台/枣庄/聊城/济宁/菏泽/泰安/日照/东营/潍坊/莱芜",
        u"河南:郑州/开封/洛阳/平顶山/焦作/鹤壁/新乡/安阳/濮阳/许昌/三门峡/南阳/商丘/信阳/周口/驻马店",
        u"宁夏:银川/固原/中卫/石嘴山/吴忠",
        u"山西:太原/阳泉/晋城/晋中/临汾/运城/长治/朔州/忻州",
        u"河北:石家庄/唐山/邯郸/秦皇岛/邢台/保定/张家口/承德/廊坊/沧州/衡水",
        u"吉林:长春/吉林/白山/白城/四平/松原/辽源/大安/通化",
        u"黑龙江:哈尔滨/齐齐哈尔/牡丹江/大庆/伊春/双鸭山/鹤岗/鸡西/佳木斯/七台河/黑河/绥化",
        u"内蒙古:呼和浩特/锡林浩特/包头/海拉尔/赤峰/乌海/鄂尔多斯/呼伦贝尔",
        u"新疆:乌鲁木齐/阿勒泰/阿克苏/昌吉/哈密/和田/喀什/克拉玛依/石河子/塔城/库尔勒/伊犁/阿拉尔/吐鲁番",
        u"西藏:拉萨/阿里/昌都/那曲/日喀则/山南/林芝",
        u"甘肃:兰州/白银/庆阳/酒泉/天水/武威/张掖/甘南/临夏/平凉/定西/金昌",
        u"云南:昆明/保山/楚雄/临沧/丽江/曲靖/玉溪/昭通/普洱/大理/景洪/潞西",
        u"四川:成都/泸州/内江/凉山/阿坝/巴中/广元/乐山/绵阳/德阳/攀枝花/雅安/宜宾/自贡/甘孜/达州/资阳/广安/"
        u"遂宁/眉山/南充",
        u"浙江:杭州/湖州/金华/宁波/丽水/绍兴/衢州/嘉兴/台州/舟山/温州",
        u"福建:福州/厦门/泉州/龙岩/三明/莆田/漳州/宁德",
        u"贵州:贵阳/遵义/安顺/六盘水/都匀/凯里/铜仁/毕节/兴义/赤水/仁怀/清镇/福泉",
        u"海南:海口/三亚/文昌/东方/通什/琼山/琼海/万宁/儋州/琼中/临高/洋浦/陵水/白沙/保亭",
        u"广西:南宁/柳州/桂林/梧州/北海/防城港/钦州/贵港/玉林/百色/贺州/河池/来宾/崇左",
        u"江西:南昌/九江/景德镇/上饶/萍乡/贵溪/鹰潭/新余/德兴/赣州/吉安/乐平/抚州/井冈山/樟树/丰城/宜春/高安/"
        u"瑞昌/南康",
    };
    QStringList list;
    for (const char16_t* e : Entries)
        list.append(QString::fromUtf16(e));
    return list.join(QLatin1Char(','));
}

// ---- Folders and this computer -----------------------------------------------------------------

QString GetTempFolder() {
    return GetSystemTempFolder();
}

QString GetDesktopFolder() {
    return GetUserDesktopFolder();
}

QString BrowseFolder() {
    return WithTrailingSeparator(ChooseExistingFolder(u"请选择文件夹："_s));
}

// Names longer than 16 characters are cut, so two computers can give the same result.
QString GetLocalComputerName() {
    return GetComputerName().left(16);
}

QString GetLocalIpList() {
    return GetIpv4List();
}

QString GetMacAddress() {
    return GetNetworkAdapterAddress();
}

int CountProcesses(const QString& ExeFileName) {
    return CountProcessesByName(ExeFileName);
}

// ---- Trees -----------------------------------------------------------------------------------

namespace {

int LevelOf(const QTreeWidgetItem* node) {
    int level = 0;
    for (const QTreeWidgetItem* p = node->parent(); p; p = p->parent())
        ++level;
    return level;
}

// Depth-first search that compares texts only on the wanted level and merely passes through the
// nodes above it. A node already below Level gives nullptr at once.
QTreeWidgetItem* FindBelow(QTreeWidgetItem* Node, int NodeLevel, const QString& Text, int Level, bool Exact) {
    if (NodeLevel == Level) {
        const QString t = Node->text(0);
        if (Exact ? t.compare(Text, Qt::CaseInsensitive) == 0 : t.contains(Text, Qt::CaseInsensitive))
            return Node;
    }
    if (Level >= NodeLevel)
        for (int i = 0; i < Node->childCount(); ++i)
            if (QTreeWidgetItem* found = FindBelow(Node->child(i), NodeLevel + 1, Text, Level, Exact))
                return found;
    return nullptr;
}

} // namespace

// Level counts from the root of the tree, not from Node: for a Node on level 1, Level 2 means its
// direct children.
QTreeWidgetItem* FindTreeNodeIn(QTreeWidgetItem* Node, const QString& Text, int Level, bool Exact) {
    return Node ? FindBelow(Node, LevelOf(Node), Text, Level, Exact) : nullptr;
}

QTreeWidgetItem* FindTreeNode(QTreeWidget* TreeView, const QString& Text, int Level, bool Exact) {
    if (!TreeView) return nullptr;
    for (QTreeWidgetItemIterator it(TreeView); *it; ++it)
        if (QTreeWidgetItem* found = FindTreeNodeIn(*it, Text, Level, Exact)) return found;
    return nullptr;
}

// ---- Pictures --------------------------------------------------------------------------------

namespace {

// The size Width × Height shrunk (truncated) to fit MaxWidth × MaxHeight; unchanged when it fits.
QSize FittedSize(qint64 Width, qint64 Height, qint64 MaxWidth, qint64 MaxHeight) {
    // Never enlarges. The ratios are compared by 64-bit cross-multiplication, without rounding:
    // 4000 × 3000 into 800 × 800 gives 3,200,000 >= 2,400,000, so the width becomes 800 and the
    // height 3000 * 800 / 4000 = 600. The minimum of 1 keeps very narrow pictures from ending with
    // a zero side.
    if (Width <= MaxWidth && Height <= MaxHeight) return QSize(int(Width), int(Height));
    // The larger of the two ratios decides: compare Width/MaxWidth with Height/MaxHeight exactly.
    if (Width * MaxHeight >= Height * MaxWidth)
        return QSize(int(MaxWidth), int(std::max<qint64>(1, Height * MaxWidth / Width)));
    return QSize(int(std::max<qint64>(1, Width * MaxHeight / Height)), int(MaxHeight));
}

} // namespace

namespace {

// A picture of this many pixels would need gigabytes in memory.
constexpr qint64 MaxJpegPixels = 200'000'000;

[[noreturn]] void BadJpeg(const QString& message) {
    throw EKvoError(u"无法读取JPEG图片："_s + message);
}

} // namespace

void FitJpeg(QByteArray& Jpeg, int MaxWidth, int MaxHeight) {
    if (MaxWidth <= 0 || MaxHeight <= 0) return;
    QBuffer in(&Jpeg);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in, "jpeg");
    // Rotation stored in the file is not applied, so the decoded pixels have the same orientation
    // as the size measured next.
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid()) BadJpeg(reader.errorString());
    // The size is known before the pixels are decoded, so an oversized picture is refused without
    // allocating its memory. The product is taken in 64 bits because 65535 × 65535 overflows an
    // int.
    if (qint64(size.width()) * size.height() > MaxJpegPixels)
        BadJpeg(u"%1x%2"_s.arg(size.width()).arg(size.height()));
    const QSize fitted = FittedSize(size.width(), size.height(), MaxWidth, MaxHeight);
    if (fitted == size) return;
    QImage pixels;
    if (!reader.read(&pixels)) BadJpeg(reader.errorString());
    // The proportions are already in fitted; keeping them here again could round to another size.
    const QImage scaled = pixels.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "jpeg");
    writer.setQuality(90);
    if (!writer.write(scaled)) throw EKvoError(u"无法生成JPEG图片："_s + writer.errorString());
    // Assigned only after encoding succeeded, so an exception leaves the caller's picture as it
    // was.
    Jpeg = bytes;
}

// Only the label's size and stretching change, not its pixmap, so a later call with larger limits
// starts from the full picture again.
void FitImage(QLabel* Image, int MaxWidth, int MaxHeight) {
    if (!Image || MaxWidth <= 0 || MaxHeight <= 0) return;
    const QPixmap picture = Image->pixmap();
    if (picture.isNull()) return;
    const QSize size = picture.size();
    const QSize fitted = FittedSize(size.width(), size.height(), MaxWidth, MaxHeight);
    // Fits: the control takes the picture's own size; else the shrunk size, the picture stretched.
    Image->setScaledContents(fitted != size);
    Image->setFixedSize(fitted);
}
