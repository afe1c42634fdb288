/*
 * Builds a bill in memory for printing, and starts a server for tests that need one. PrintBill
 * fills a master and a lines dataset in its constructor, so a test can hand both to the printing
 * code at once. PrintServerTest prepares the data directory and the options before it starts the
 * server, then signs two sessions in; its helpers read the print style library and turn an
 * expected refusal into text. The two types do not depend on each other.
 */
#pragma once

// What the printing tests share: a purchase bill (head and three lines) labelled as the default
// bill templates name its fields, and the stand-in server with the default templates in its
// download catalogue, an administrator and a shop assistant signed in.

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/office/DefaultPrintStyles.h"
#include "tests/server/DemoServerFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace kvo::test {

struct PrintBill {
    TClientDataSet master, lines;
    PrintBill() {
        using namespace Qt::StringLiterals;
        const char* head[][2] = {
            {"SerialNo", "单据编号"}, {"BillDate", "单据日期"},    {"BillType", "单据类别"},
            {"NodeName", "门店"},     {"DepotName", "仓库"},       {"Handler", "经手人"},
            {"Note", "备注"},         {"PartnerName", "往来单位"}, {"Total", "金额"}};
        for (auto& h : head)
            master.FieldDefs()->Add(QString::fromLatin1(h[0]),
                                    h[0] == std::string("BillDate") ? ftDate : ftString, 60);
        // The fields come into being here, so the display labels have to be set by name
        // afterwards, in a second loop over head.
        master.CreateDataSet();
        for (auto& h : head)
            master.FieldByName(QString::fromLatin1(h[0]))->setDisplayLabel(QString::fromUtf8(h[1]));
        master.Append();
        // The seven values follow the order of head. The null entry leaves BillDate to setAsDate
        // below, and the last two fields are set by name.
        const char* values[] = {"CG20240501-0003", nullptr, "采购入库单",      "总部",
                                "总部主仓",        "张敏",  "首批到货，含赠品"};
        for (int i = 0; i < 7; ++i)
            if (values[i]) master.Fields()->Fields(i)->setAsString(QString::fromUtf8(values[i]));
        master.FieldByName(u"BillDate"_s)->setAsDate(QDate(2024, 5, 1));
        master.FieldByName(u"PartnerName"_s)->setAsString(u"华强北数码批发"_s);
        master.FieldByName(u"Total"_s)->setAsString(u"14997"_s);
        master.Post();
        const char* cols[][2] = {{"ProductCode", "商品编码"}, {"ShopProductName", "商品全称"},
                                 {"UniqueCode", "唯一码"},    {"Quantity", "数量"},
                                 {"Price", "单价"},           {"Total", "金额"}};
        for (int i = 0; i < 6; ++i)
            lines.FieldDefs()->Add(QString::fromLatin1(cols[i][0]),
                                   i == 3  ? ftInteger
                                   : i > 3 ? ftCurrency
                                           : ftString,
                                   60);
        lines.CreateDataSet();
        for (auto& c : cols)
            lines.FieldByName(QString::fromLatin1(c[0]))->setDisplayLabel(QString::fromUtf8(c[1]));
        const char* names[] = {"华为 Mate 60 Pro 12+512G 雅川青", "小米 14 16+1T 白色",
                               "荣耀 Magic6 12+256G 绒黑色"};
        // For k from 0 to 2 the codes are 00101 to 00103, the unique codes end in 10233, 10240 and
        // 10247, and the prices are 5999, 4999 and 3999. These add up to 14997, the Total of the
        // master, so a change to one needs a change to the other.
        for (int k = 0; k < 3; ++k) {
            lines.Append();
            lines.FieldByName(u"ProductCode"_s)->setAsString(u"0010%1"_s.arg(k + 1));
            lines.FieldByName(u"ShopProductName"_s)->setAsString(QString::fromUtf8(names[k]));
            lines.FieldByName(u"UniqueCode"_s)->setAsString(u"8630712045%1"_s.arg(10233 + k * 7));
            lines.FieldByName(u"Quantity"_s)->setAsInteger(1);
            lines.FieldByName(u"Price"_s)->setAsFloat(5999 - k * 1000);
            lines.FieldByName(u"Total"_s)->setAsFloat(5999 - k * 1000);
            lines.Post();
        }
    }
};

class PrintServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        using namespace Qt::StringLiterals;
        namespace dc = kvo::server::demo_company;
        // Points the configuration directory at a new temporary one before the sessions connect,
        // so that settings from the user's own account or another test are not picked up.
        qputenv("XDG_CONFIG_HOME", makeTempDir().toLocal8Bit());
        server::ServerOptions o = demoServerOptions();
        o.dataDir = makeTempDir();
        // What the server program does at its first start.
        WriteDefaultBillPrintStyles(o.dataDir + u"/download"_s);
        // A company whose library is still empty: what the library's own seeding starts from.
        o.companyPrintStyles = false;
        m_server = std::make_unique<DemoServer>(o);
        ASSERT_TRUE(m_admin.Connect((*m_server)->serverIp()));
        m_admin.Login(dc::CompanyCode, dc::Admin, AdminPassword);
        ASSERT_TRUE(m_clerk.Connect((*m_server)->serverIp()));
        m_clerk.Login(dc::CompanyCode, dc::ShopAssistant, ShopPassword);
    }

    // Lists the file names the given session gets from the server. It also checks that the answer
    // has no Doc field, so a test using it fails if that field is sent.
    QStringList Library(TDmGlobal& g) {
        using namespace Qt::StringLiterals;
        TClientDataSet ds;
        ds.setData(UnpackVariant(g.RIOErpWeb()->GetPrintStyle(g.LoginId(), QString())).toByteArray());
        QStringList names;
        for (ds.First(); !ds.Eof(); ds.Next())
            names << ds.FieldByName(u"FileName"_s)->AsString();
        EXPECT_EQ(ds.FindField(u"Doc"_s), nullptr);
        return names;
    }

    QDateTime Stamp(const QString& Name) {
        return m_admin.RIOErpWeb()->GetPrintStyleAppendTime(m_admin.LoginId(), Name);
    }

    // Returns the message of the EKvoError that the call throws. A call that goes through gives
    // "(no error)", so a refusal that does not happen shows up in the comparison.
    static QString Refusal(const std::function<void()>& call) {
        try {
            call();
        } catch (const EKvoError& e) {
            return e.message();
        }
        return QStringLiteral("(no error)");
    }

    // The server is declared before the sessions and so destroyed after them, which keeps it
    // running while they are torn down.
    std::unique_ptr<DemoServer> m_server;
    TDmGlobal m_admin, m_clerk;
};

} // namespace kvo::test
