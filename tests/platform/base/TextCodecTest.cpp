/*
 * Checks the conversion between QString and GBK bytes in both directions, first with texts that
 * survive the round trip and then with input that one side cannot represent.
 */
#include "platform/base/TextCodec.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(TextCodec, GbkBothWays) {
    const struct {
        QString Text;
        QByteArray Gbk;
    } cases[] = {
        {QString(), QByteArray()},
        {u"abc"_s, QByteArray("abc")},
        {u"中文"_s, QByteArray("\xD6\xD0\xCE\xC4")},
        {u"榕岫星笺平台"_s, QByteArray("\xE9\xC5\xE1\xB6\xD0\xC7\xBC\xE3\xC6\xBD\xCC\xA8")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToGbk(c.Text), c.Gbk) << c.Text.toStdString();
        EXPECT_EQ(FromGbk(c.Gbk), c.Text) << c.Text.toStdString();
    }
}

// The emoji is two UTF-16 units but must become a single question mark, not two.
TEST(TextCodec, WhatGbkCannotHold) {
    EXPECT_EQ(ToGbk(u"a😀b"_s), QByteArray("a?b"));
    // A stray lead byte and a cut-off pair become replacement characters; the rest survives.
    EXPECT_EQ(FromGbk(QByteArray("\xFF"
                                 "a\xD6\xD0\xCE",
                                 5)),
              u"\uFFFDa中\uFFFD"_s);
}
