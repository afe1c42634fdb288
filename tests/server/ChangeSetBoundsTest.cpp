// What a change set costs the server once read, over real SOAP and HTTP on 127.0.0.1: a packet of
// many empty cells is a few kilobytes packed and a few megabytes unpacked, but a null cell is two
// bits of it and a whole value once read. Such packets are refused from their counts, before a
// row is built, whoever sends them and to whichever method that reads a packet.

#include "tests/server/DemoServerFixture.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/TestSupport.h"

#include "server/Packets.h"
#include "tests/server/ServerClient.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

using namespace kvo;
namespace dc = kvo::server::demo_company;

namespace {

using Client = test::ServerClient;
using test::faultText;

const QString Clerk = u"钱芳"_s;
const QString ClerkPassword = u"qf-pw-123"_s;

// New rows of `columns` money columns, every cell null. Written with one row and with two: the
// second packet is the first with its count raised and the row once more, so any count is the
// first with the row repeated (the rows are never built here).
QByteArray emptyRows(int rows, int columns) {
    auto write = [columns](int n) {
        TClientDataSet cds;
        for (int i = 0; i < columns; ++i)
            cds.FieldDefs()->Add(u"M%1"_s.arg(i), ftBCD, 4)->setPrecision(19);
        cds.CreateDataSet();
        for (int i = 0; i < n; ++i) {
            cds.Append();
            cds.Post();
        }
        return cds.Delta();
    };
    const QByteArray one = write(1), two = write(2);
    const QByteArray row = two.mid(one.size());
    QByteArray out = one;
    const uint32_t count = uint32_t(rows);
    std::memcpy(out.data() + 14, &count, 4); // the header's count of rows
    out.reserve(one.size() + row.size() * (rows - 1));
    for (int i = 1; i < rows; ++i)
        out.append(row);
    return out;
}

constexpr size_t MB = size_t(1) << 20;

} // namespace

TEST(ChangeSetBounds, PacketsOfEmptyCellsAreRefusedFromTheirCountsWhoeverSendsThem) {
    test::DemoServer server;
    Client admin(*server);
    const QString adminId = admin.login(dc::Admin, test::AdminPassword);
    // A clerk of a shop holding no right at all, and the demo account anybody may use.
    admin.erp.SetEmployee(adminId, dc::WalkNodeId, Clerk, u"销售部"_s, QString(), QString(), false, false);
    admin.system.ResetPassword(adminId, Clerk, ClerkPassword);
    Client clerk(*server), demo(*server);
    const QString clerkId = clerk.login(Clerk, ClerkPassword);
    const QString demoId = demo.login(dc::ShopAssistant, test::ShopPassword);

    // 9,000 rows of 1,000 empty money cells: 2 MB unpacked and some KB packed, but about 450 MB
    // once read.
    const QByteArray wideRows = emptyRows(9000, 1000);
    const QByteArray wide = server::PackBytes(wideRows);
    ASSERT_LT(wide.size(), 64 * 1024);
    // More rows than a change set may change, of fewer cells: refused by the header's count.
    const QByteArray many = server::PackBytes(emptyRows(38000, 250));
    const QDate month = QDate::currentDate();
    struct Case {
        const char* what;
        std::function<void()> call;
        QString refusal;
    } cases[] = {
        {"an attendance request of a clerk without rights",
         [&] { clerk.erp.SetWorkException(clerkId, QVariant(wide)); }, u"提交的数据太多，不能保存"_s},
        {"one of more rows than changes", [&] { clerk.erp.SetWorkException(clerkId, QVariant(many)); },
         u"一次保存的数据太多，最多 10000 行"_s},
        {"a till sale of the demo account", [&] { demo.erp.SetRetail(demoId, QVariant(wide)); },
         u"提交的数据太多，不能保存"_s},
        // A packet of rows, not of changes, read the same way.
        {"a shop's roster",
         [&] {
             admin.erp.SetWorkPlan(adminId, dc::WalkNodeId, month.year(), month.month(), dc::Admin,
                                   QVariant(wide));
         },
         u"提交的数据太多，不能保存"_s},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        QString text;
        const size_t grown = test::peakGrowth([&] { text = faultText(k.call); });
        EXPECT_EQ(text, k.refusal);
        EXPECT_LT(grown, 64 * MB * test::SanitizerMemoryFactor);
    }

    // Ten at once hold little more than their unpacked bytes.
    std::vector<std::thread> attackers;
    std::atomic<int> refused = 0;
    const size_t grown = test::peakGrowth([&] {
        for (int i = 0; i < 10; ++i)
            attackers.emplace_back([&] {
                Client c(*server);
                if (faultText([&] { c.erp.SetWorkException(clerkId, QVariant(wide)); }) ==
                    u"提交的数据太多，不能保存"_s)
                    ++refused;
            });
        for (std::thread& t : attackers)
            t.join();
    });
    EXPECT_EQ(refused, 10);
    EXPECT_LT(grown, (64 * MB + 10 * size_t(wideRows.size())) * test::SanitizerMemoryFactor);

    // Nothing was kept, and the clerk still writes his own request, which asks no right.
    EXPECT_EQ(
        server->db().scalar(u"SELECT COUNT(*) FROM WorkException WHERE EmployeeName = ?"_s, {Clerk}).toInt(),
        0);
    auto request = test::openPacket(clerk.erp.GetWorkException(clerkId, u"(SerialNo = '')"_s));
    request->Append();
    request->FieldByName(u"BillType"_s)->setAsString(u"考勤申请单"_s);
    request->FieldByName(u"WorkExceptionType"_s)->setAsString(u"事假"_s);
    request->FieldByName(u"FromDate"_s)->setAsDateTime(QDateTime(month, QTime(0, 0)));
    request->FieldByName(u"ToDate"_s)->setAsDateTime(QDateTime(month, QTime(0, 0)));
    request->FieldByName(u"State"_s)->setAsString(u"未审核"_s);
    request->Post();
    EXPECT_TRUE(clerk.erp.SetWorkException(clerkId, PackVariant(request->Delta())).startsWith(u"KQSQ"_s));
}
