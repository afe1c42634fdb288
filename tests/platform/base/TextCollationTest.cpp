#include "platform/base/TextCollation.h"
#include "tests/support/Printers.h"

#include <gtest/gtest.h>

#include <QCollator>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <ostream>
#include <vector>

using namespace Qt::StringLiterals;

using namespace kvo;

namespace {

struct OrderCase {
    const char16_t* a;
    const char16_t* b;
    int sensitive;   // sign of compare(a, b)
    int insensitive; // sign of compare(a, b, caseInsensitive)
};

} // namespace

TEST(TextCollation, PinyinOrderAndTheOrderOfEverythingElse) {
    ASSERT_TRUE(TextCollation::isPinyin()) << "QCollator gives no pinyin order here (Qt without ICU?)";
    const OrderCase cases[] = {
        // Chinese by pinyin, not by code point
        {u"阿", u"北", -1, -1},
        {u"北", u"中", -1, -1},
        {u"阿", u"中", -1, -1},
        {u"中国", u"中文", -1, -1},
        {u"张三", u"李四", 1, 1},
        {u"银行", u"银杏", -1, -1},
        {u"中", u"中中", -1, -1},
        // Han before Latin letters in the Chinese collation; digits before both
        {u"阿", u"a", -1, -1},
        {u"华为", u"iPhone 6", -1, -1},
        {u"1", u"阿", -1, -1},
        {u"华为Mate 8", u"华为P9", -1, -1},
        {u"小米", u"小米 note", -1, -1},
        // ASCII: letters ignore case first, lower case before upper when nothing else differs
        {u"a", u"B", -1, -1},
        {u"a", u"A", -1, 0},
        {u"abc", u"ABD", -1, -1},
        {u"ABC-001", u"abc-002", -1, -1},
        {u"iPhone", u"IPHONE", -1, 0},
        // digits are compared as characters, blanks and punctuation before digits
        {u"1", u"a", -1, -1},
        {u"10", u"9", -1, -1},
        {u"a b", u"ab", -1, -1},
        {u"a-b", u"ab", -1, -1},
        {u" ", u"-", -1, -1},
        // empty first; equal texts
        {u"", u"a", -1, -1},
        {u"", u"阿", -1, -1},
        {u"", u"", 0, 0},
        {u"同一", u"同一", 0, 0},
    };
    for (const auto& c : cases) {
        const QString a = QString::fromUtf16(c.a), b = QString::fromUtf16(c.b);
        EXPECT_EQ(TextCollation::compare(a, b), c.sensitive) << a.toStdString() << " / " << b.toStdString();
        EXPECT_EQ(TextCollation::compare(b, a), -c.sensitive) << b.toStdString() << " / " << a.toStdString();
        EXPECT_EQ(TextCollation::compare(a, b, true), c.insensitive)
            << a.toStdString() << " / " << b.toStdString() << " (ci)";
        EXPECT_EQ(TextCollation::key(a).compare(TextCollation::key(b)), c.sensitive)
            << a.toStdString() << " / " << b.toStdString();
        EXPECT_EQ(TextCollation::key(a, true).compare(TextCollation::key(b, true)), c.insensitive)
            << a.toStdString() << " / " << b.toStdString() << " (ci keys)";
    }
}

TEST(TextCollation, KeysCompareAndSortSoAsTheCollatorDoes) {
    ASSERT_TRUE(TextCollation::isPinyin());
    EXPECT_TRUE(TextCollation::hasAsciiPath());
    QStringList texts = {u"中文"_s,  u"abc"_s,   u"ABC"_s, u"华为P9"_s, u"华为"_s,    u"iPhone 6"_s,
                         u"A-001"_s, u"a-002"_s, u""_s,    u"张三"_s,   u"李四"_s,    u"9"_s,
                         u"10"_s,    u"Zz"_s,    u"阿"_s,  u"a阿"_s,    u"OPPO R9"_s, u"oppo r9"_s,
                         u"𠀀"_s,    u" x"_s,    u"x "_s,  u"(备注)"_s, u"备注"_s,    u"北京"_s};
    for (bool ci : {false, true}) {
        QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
        collator.setCaseSensitivity(ci ? Qt::CaseInsensitive : Qt::CaseSensitive);
        std::vector<SortKey> keys;
        for (const QString& t : std::as_const(texts))
            keys.push_back(TextCollation::key(t, ci));
        for (qsizetype i = 0; i < texts.size(); ++i) {
            for (qsizetype j = 0; j < texts.size(); ++j) {
                const int expected = collator.compare(texts[i], texts[j]);
                const int want = expected < 0 ? -1 : (expected > 0 ? 1 : 0);
                EXPECT_EQ(keys[size_t(i)].compare(keys[size_t(j)]), want)
                    << texts[i].toStdString() << " / " << texts[j].toStdString() << " ci=" << ci;
                EXPECT_EQ(TextCollation::compare(texts[i], texts[j], ci), want)
                    << texts[i].toStdString() << " / " << texts[j].toStdString();
            }
        }
        // A stable sort by keys gives the collator's order.
        std::vector<int> order(size_t(texts.size()));
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        std::stable_sort(order.begin(), order.end(),
                         [&](int x, int y) { return keys[size_t(x)] < keys[size_t(y)]; });
        for (size_t i = 1; i < order.size(); ++i)
            EXPECT_LE(collator.compare(texts[order[i - 1]], texts[order[i]]), 0);
    }
}

TEST(TextCollation, AsciiPathAgreesWithTheCollatorOnManyTexts) {
    // Every printable ASCII character, alone and in pairs, against the collator.
    QCollator sensitive(QLocale(QLocale::Chinese, QLocale::China));
    QCollator insensitive(QLocale(QLocale::Chinese, QLocale::China));
    insensitive.setCaseSensitivity(Qt::CaseInsensitive);
    QStringList texts;
    for (char16_t c = 0x20; c <= 0x7E; ++c)
        texts << QString(QChar(c)) << QString(QChar(c)) + u"b"_s << u"A"_s + QChar(c);
    for (const QString& a : std::as_const(texts)) {
        for (const QString& b : {u"a"_s, u"B"_s, u"5"_s, u" "_s, u"Ab"_s, u"-b"_s, u"_"_s, u"zz"_s}) {
            const int s = sensitive.compare(a, b), i = insensitive.compare(a, b);
            EXPECT_EQ(TextCollation::compare(a, b), s < 0 ? -1 : (s > 0 ? 1 : 0))
                << a.toStdString() << " / " << b.toStdString();
            EXPECT_EQ(TextCollation::compare(a, b, true), i < 0 ? -1 : (i > 0 ? 1 : 0))
                << a.toStdString() << " / " << b.toStdString();
        }
    }
}

TEST(TextCollation, PlacesOfManyTextsAreTheCollatorsOrder) {
    ASSERT_TRUE(TextCollation::isPinyin());
    // Product-like names (Han, Latin of both cases, digits, blanks, punctuation), then texts that
    // tie but for case or width, repeat, or are empty or only ignorable.
    QStringList names;
    const QStringList brands = {u"华为"_s, u"小米"_s, u"苹果"_s, u"OPPO"_s, u"vivo"_s, u"三星"_s, u"中兴"_s};
    const QStringList colours = {u"黑色"_s, u"白色"_s, u"金色"_s, u"Blue"_s, u"blue"_s};
    for (int i = 0; i < 300; ++i)
        names << u"%1 型号%2 %3 (%4G)"_s.arg(brands[i % brands.size()])
                     .arg(i * 37 % 101)
                     .arg(colours[i % colours.size()])
                     .arg(i % 3 ? 128 : 64);
    names << u"iPhone"_s << u"IPHONE"_s << u"iphone"_s << u"ＡＢＣ"_s << u"ABC"_s << u"abc"_s << u""_s
          << u""_s << u"\u200b"_s << u"a\u200bb"_s << u"ab"_s << u"阿"_s << u"a"_s << u"A-001"_s << u"a-002"_s
          << u"中"_s << u"中中"_s << u"中 中"_s << u"10"_s << u"9"_s << u"小米"_s << u"小米"_s;
    // Where the characters alone mislead: "é" and "e" differ only after every character's
    // primary weight has been weighed ("ea" before "éb"), "æ" weighs as "ae" ("æb" before "af").
    QStringList misleading = names;
    misleading << u"éb"_s << u"ea"_s << u"æb"_s << u"af"_s;
    for (bool ci : {false, true}) {
        QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
        collator.setCaseSensitivity(ci ? Qt::CaseInsensitive : Qt::CaseSensitive);
        for (const QStringList* list : {&names, &misleading}) {
            std::vector<QStringView> texts(list->cbegin(), list->cend());
            std::vector<uint32_t> places;
            const bool vouched = TextCollation::places(texts, ci, places);
            // The names are what the cheap way is for; where it would mislead it must give up.
            EXPECT_EQ(vouched, list == &names) << "ci=" << ci;
            if (!vouched) continue;
            ASSERT_EQ(places.size(), texts.size());
            std::vector<uint32_t> used(places);
            std::sort(used.begin(), used.end());
            used.erase(std::unique(used.begin(), used.end()), used.end());
            EXPECT_EQ(used.back() + 1, used.size()) << "places without gaps";
            for (size_t i = 0; i < texts.size(); ++i)
                for (size_t j = 0; j < texts.size(); ++j) {
                    const int want = collator.compare(texts[i], texts[j]);
                    const int got = places[i] < places[j] ? -1 : (places[i] > places[j] ? 1 : 0);
                    ASSERT_EQ(got, want < 0 ? -1 : (want > 0 ? 1 : 0))
                        << texts[i].toString().toStdString() << " / " << texts[j].toString().toStdString()
                        << " ci=" << ci;
                }
        }
    }
    // A text with a character beyond the basic plane is left to keys, and so are a few texts.
    std::vector<uint32_t> places;
    QStringList wide = names;
    wide << u"𠀀"_s;
    EXPECT_FALSE(TextCollation::places(std::vector<QStringView>(wide.cbegin(), wide.cend()), false, places));
    EXPECT_FALSE(
        TextCollation::places(std::vector<QStringView>(names.cbegin(), names.cbegin() + 10), false, places));
    EXPECT_TRUE(places.empty());
}
