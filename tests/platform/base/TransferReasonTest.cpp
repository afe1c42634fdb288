// Why a call, a download or the push channel failed is told in the user's words, whatever the
// transfer library answered.

#include "platform/base/TransferReason.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <QRegularExpression>

using namespace Qt::StringLiterals;

TEST(TransferReason, EveryResultCodeReadsInChinese) {
    const QRegularExpression latin(u"[A-Za-z]"_s);
    for (int code = 0; code <= int(CURL_LAST) + 1; ++code) {
        const QString reason = TransferReason(code);
        EXPECT_FALSE(reason.isEmpty()) << code;
        EXPECT_FALSE(reason.contains(latin)) << code << ": " << reason.toStdString();
    }
    // The reasons a user meets most, exactly.
    EXPECT_EQ(TransferReason(CURLE_COULDNT_CONNECT), u"服务器没有接受连接"_s);
    EXPECT_EQ(TransferReason(CURLE_COULDNT_RESOLVE_HOST), u"找不到服务器的地址"_s);
    EXPECT_EQ(TransferReason(CURLE_OPERATION_TIMEDOUT), u"等待超时"_s);
    EXPECT_EQ(TransferReason(CURLE_GOT_NOTHING), u"服务器没有回答就断开了连接"_s);
}
