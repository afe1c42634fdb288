// The channel stock centre against the stand-in server with a month of the demo company's bills:
// a shop's user reads his shop's channel stock only, also after 刷新, which repeats the centre's
// query with its conditions; the pages' sums per shop and customer, the cross table's bands, the
// age bands, and charts that offer no masked column.

#include "tests/erp/reports/ReportsFixture.h"

#include "core/KvoErpWeb.h"
#include "erp/analyses/DmChannelStockReport.h"
#include "erp/analyses/FrameChannelStockAge.h"
#include "erp/analyses/FrameChannelStockCenter.h"
#include "erp/analyses/FrameChannelStockDetail.h"
#include "erp/analyses/FrameChannelStockSumX.h"
#include "erp/analyses/FrameChannelStockSumY.h"
#include "erp/workspace/DmChannelStock.h"
#include "tests/support/Widgets.h"
#include "toolkit/FrameCustomChart.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>

using namespace kvo::test;

class ChannelStockReport : public TReportsTest {
protected:
    std::unique_ptr<TClientDataSet> Shops() {
        auto rows = std::make_unique<TClientDataSet>();
        rows->setData(UnpackVariant(Global->RIOErpWeb()->GetAddressBook(Global->LoginId(), u"下属门店"_s,
                                                                        u"State = '启用'"_s, QString()))
                          .toByteArray());
        return rows;
    }
    static QSet<QString> Values(TClientDataSet* ds, const QString& field) {
        QSet<QString> out;
        for (ds->First(); !ds->Eof(); ds->Next())
            out << ds->FieldByName(field)->AsString().toUpper();
        return out;
    }
    template <class T> static T* PageOf(TFrameChannelStockCenter& c, const QString& sheet) {
        c.ShowTab(sheet);
        return qobject_cast<T*>(c.Page(sheet));
    }
    // Goods of a product placed by the walk-street shop with a customer Days ago.
    void PlaceAtWalk(int Quantity, int Days) {
        const QString partner = ServerColumn(
            u"SELECT AddressBookId FROM AddressBook WHERE CompanyCode = '10000' AND AddressBookType = "
            "'下游批发商' ORDER BY AddressBookName LIMIT 1"_s)[0];
        Product = ServerColumn(u"SELECT ProductId FROM Product WHERE CompanyCode = '10000' AND HasUniqueCode "
                               "= '无唯一码' ORDER BY ProductCode LIMIT 1"_s)[0];
        const QString day = Global->RapidServerTime().date().addDays(-Days).toString(u"yyyy-MM-dd"_s);
        (*Server)->db().exec(
            u"INSERT INTO ChannelStockIn (CompanyCode, NodeId, PartnerId, ProductId, InBillType, InSerialNo, "
            "InBillDate, FirstInBillDate, InQuantity, InRemainQuantity, FirstInPrice, InPrice, AppendTime) "
            "VALUES ('10000', ?, ?, ?, '渠道出库单', 'QDCK-WALK', ?, ?, ?, ?, 1000000, 1200000, ?)"_s,
            {WalkNodeId, partner, Product, day, day, Quantity, Quantity, day});
    }
    // A record put straight into the centre's module (the pages compute only from its rows), held
    // age days since both in-dates.
    struct TRecord {
        const char16_t* node;
        const char16_t* partner;
        const char16_t* product;
        int quantity, age, ceiling;
    };
    void Append(TClientDataSet* In, const TRecord& R) {
        const QDate day = Global->RapidServerTime().date().addDays(-R.age);
        In->Append();
        In->FieldByName(u"NodeName"_s)->setAsString(QString::fromUtf16(R.node));
        if (QStringView(R.node) == u"总部") In->FieldByName(u"NodeId"_s)->setAsString(dc::RootNodeId);
        In->FieldByName(u"PartnerName"_s)->setAsString(QString::fromUtf16(R.partner));
        In->FieldByName(u"ShopProductName"_s)->setAsString(QString::fromUtf16(R.product));
        In->FieldByName(u"InRemainQuantity"_s)->setAsInteger(R.quantity);
        In->FieldByName(u"HighPeriod"_s)->setAsInteger(R.ceiling);
        In->FieldByName(u"State"_s)->setAsString(u"启用"_s);
        In->FieldByName(u"InBillDate"_s)->setAsDate(day);
        In->FieldByName(u"FirstInBillDate"_s)->setAsDate(day);
        In->Post();
    }
    QString Product;
};

TEST_F(ChannelStockReport, AShopUserSeesHisShopsChannelStockOnlyAlsoAfterRefresh) {
    PlaceAtWalk(5, 40);
    SignInAs(dc::ShopAssistant, ShopPassword);
    TFrameChannelStockCenter centre(nullptr);
    EXPECT_TRUE(Child<QPushButton>(&centre, "ButtonSelectNode")->isHidden());
    EXPECT_FALSE(Child<QPushButton>(&centre, "ButtonSelectNode")->isEnabled());
    EXPECT_TRUE(Child<QLineEdit>(&centre, "EditNodeName")->styleSheet().contains(u"rgb(255, 255, 217)"_s));
    EXPECT_EQ(Child<QPushButton>(&centre, "ButtonOk")->text(), u"获取库存"_s);

    // Even asked for every shop, the server answers his shop's records.
    centre.NodeSelected(Shops().get());
    centre.InnerQuery(u"(ProductType <> 'x')"_s);
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    TClientDataSet* in = centre.DmChannelStock()->DmChannelStock()->CdsChannelIn();
    ASSERT_EQ(in->RecordCount(), 1);
    EXPECT_EQ(Values(in, u"NodeId"_s), QSet<QString>{WalkNodeId.toUpper()});
    const QString sent = centre.DmChannelStock()->InFilter();
    EXPECT_TRUE(sent.startsWith(u"(InRemainQuantity > 0) and "_s)) << sent.toStdString();
    EXPECT_TRUE(sent.endsWith(u" and ((ProductType <> 'x'))"_s)) << sent.toStdString();

    // 刷新 repeats that query, shops and conditions, and rebuilds only this page.
    auto* sum = qobject_cast<TFrameChannelStockSumY*>(centre.Page(u"TabSheetSumY"_s));
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum->CdsResult()->FieldByName(u"SumQuantity"_s)->AsInteger(), 5);
    PlaceAtWalk(2, 10);
    sum->ToolButtonRefreshClick();
    EXPECT_EQ(centre.DmChannelStock()->InFilter(), sent);
    EXPECT_EQ(Values(sum->CdsResult(), u"NodeName"_s), QSet<QString>{dc::WalkNodeName.toUpper()});
    EXPECT_EQ(sum->CdsResult()->FieldByName(u"SumQuantity"_s)->AsInteger(), 7);
    // Average shop age weighted by quantity: (5 × 40 + 2 × 10) / 7.
    EXPECT_NEAR(sum->CdsResult()->FieldByName(u"AvgPeriod"_s)->AsFloat(), 220.0 / 7.0, 1e-9);

    // Without 查看 on 成本价 and 考核价 the amounts show "*" and no chart offers them.
    EXPECT_EQ(sum->CdsResult()->FieldByName(u"SumFirstInTotal"_s)->DisplayFormat(), u"*"_s);
    auto* values = Child<QComboBox>(sum->ChartFrame(), "ComboBoxY");
    QStringList offered;
    for (int i = 0; i < values->count(); ++i)
        offered << values->itemText(i);
    EXPECT_EQ(offered, QStringList{u"数量"_s});
    auto* detail = PageOf<TFrameChannelStockDetail>(centre, u"TabSheetDetail"_s);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(Child<QComboBox>(detail->ChartFrame(), "ComboBoxY")->count(), 1);
    detail->ToolButtonRefreshClick();
    EXPECT_EQ(Values(detail->CdsResult(), u"NodeId"_s), QSet<QString>{WalkNodeId.toUpper()});
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

TEST_F(ChannelStockReport, ThePagesSumPerShopAndCustomerAndBandTheAges) {
    PlaceAtWalk(3, 31);
    TFrameChannelStockCenter centre(nullptr);
    EXPECT_TRUE(Child<QPushButton>(&centre, "ButtonSelectNode")->isEnabled());
    centre.NodeSelected(Shops().get());
    centre.InnerQuery(QString());
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    TClientDataSet* in = centre.DmChannelStock()->DmChannelStock()->CdsChannelIn();
    ASSERT_GT(in->RecordCount(), 1);
    int held = 0;
    QSet<QString> pairs;
    for (in->First(); !in->Eof(); in->Next()) {
        held += in->FieldByName(u"InRemainQuantity"_s)->AsInteger();
        pairs << (in->FieldByName(u"NodeName"_s)->AsString() + u'|' +
                  in->FieldByName(u"PartnerName"_s)->AsString())
                     .toUpper();
    }
    EXPECT_GE(pairs.size(), 3); // two customers of the head office and one of the walk shop

    // The cross table: a column per shop and customer under the shop's band, rows adding up.
    auto* cross = PageOf<TFrameChannelStockSumX>(centre, u"TabSheetSumX"_s);
    ASSERT_NE(cross, nullptr);
    QSet<QString> labels;
    int total = 0;
    for (const TField* f : *cross->CdsResult()->Fields())
        if (f->FieldName().startsWith(u"Partner"_s)) labels << f->DisplayLabel().toUpper();
    EXPECT_EQ(labels, pairs);
    TClientDataSet* rows = cross->CdsResult();
    for (rows->First(); !rows->Eof(); rows->Next()) {
        int cells = 0;
        for (const TField* f : *rows->Fields())
            if (f->FieldName().startsWith(u"Partner"_s)) cells += f->AsInteger();
        EXPECT_EQ(cells, rows->FieldByName(u"SumQuantity"_s)->AsInteger());
        total += cells;
    }
    EXPECT_EQ(total, held);

    // The age bands: the walk shop's 31-day-old goods count in 31-60 days.
    auto* age = PageOf<TFrameChannelStockAge>(centre, u"TabSheetAge"_s);
    ASSERT_NE(age, nullptr);
    int banded = 0, chart = 0;
    for (age->CdsResult()->First(); !age->CdsResult()->Eof(); age->CdsResult()->Next())
        banded += age->CdsResult()->FieldByName(u"AgeSum"_s)->AsInteger();
    for (age->CdsChart()->First(); !age->CdsChart()->Eof(); age->CdsChart()->Next())
        chart += age->CdsChart()->FieldByName(u"Quantity"_s)->AsInteger();
    EXPECT_EQ(banded, held);
    EXPECT_EQ(chart, held);
    struct Case {
        int days, band;
    } cases[] = {{-3, 0}, {0, 0}, {30, 0}, {31, 1}, {60, 1}, {61, 2}, {180, 5}, {181, 6}};
    for (const Case& c : cases)
        EXPECT_EQ(TFrameChannelStockAge::BandOf(c.days), c.band) << c.days;

    // The vertical summary: one row per shop, customer and product; the head office's own have
    // no shop age, while their age since first entry is there.
    auto* sum = qobject_cast<TFrameChannelStockSumY*>(centre.Page(u"TabSheetSumY"_s));
    ASSERT_NE(sum, nullptr);
    int summed = 0;
    for (sum->CdsResult()->First(); !sum->CdsResult()->Eof(); sum->CdsResult()->Next()) {
        summed += sum->CdsResult()->FieldByName(u"SumQuantity"_s)->AsInteger();
        if (sum->CdsResult()
                ->FieldByName(u"NodeId"_s)
                ->AsString()
                .compare(dc::RootNodeId, Qt::CaseInsensitive) == 0) {
            EXPECT_TRUE(sum->CdsResult()->FieldByName(u"AvgPeriod"_s)->IsNull());
            EXPECT_FALSE(sum->CdsResult()->FieldByName(u"AvgFirstPeriod"_s)->IsNull());
        }
    }
    EXPECT_EQ(summed, held);
    // The administrator charts the amounts too.
    EXPECT_EQ(Child<QComboBox>(sum->ChartFrame(), "ComboBoxY")->count(), 3);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

TEST_F(ChannelStockReport, NamesDifferingInCaseShareAColumnAndAgesBandAtTheirEdges) {
    // Records put straight into the centre's module: the pages compute only from its rows.
    TDmChannelStockReport dm(nullptr);
    TClientDataSet* in = dm.DmChannelStock()->CdsChannelIn();
    in->CreateDataSet();
    const TRecord records[] = {{u"总部", u"Alpha", u"华为Mate 8金(64G)", 1, 30, 0},
                               {u"总部", u"ALPHA", u"华为Mate 8金(64G)", 2, 31, 0},
                               {u"总部", u"Beta", u"华为Mate 8金(64G)", 4, 181, 0}};
    for (const TRecord& r : records)
        Append(in, r);
    TFrameChannelStockSumX cross(nullptr);
    cross.SetDmChannelStock(&dm);
    QStringList columns;
    for (const TField* f : *cross.CdsResult()->Fields())
        if (f->FieldName().startsWith(u"Partner"_s)) columns << f->DisplayLabel();
    EXPECT_EQ(columns, (QStringList{u"总部|Alpha"_s, u"总部|Beta"_s}));
    ASSERT_EQ(cross.CdsResult()->RecordCount(), 1);
    EXPECT_EQ(cross.CdsResult()->FieldByName(u"SumQuantity"_s)->AsInteger(), 7);

    TFrameChannelStockAge age(nullptr);
    age.SetDmChannelStock(&dm);
    TClientDataSet* bands = age.CdsResult();
    ASSERT_EQ(bands->RecordCount(), 1);
    EXPECT_EQ(bands->FieldByName(u"Age1"_s)->AsInteger(), 1);
    EXPECT_EQ(bands->FieldByName(u"Age2"_s)->AsInteger(), 2);
    EXPECT_EQ(bands->FieldByName(u"Age7"_s)->AsInteger(), 4);
    // (30 + 2 × 31 + 4 × 181) / 7 to one decimal.
    EXPECT_DOUBLE_EQ(bands->FieldByName(u"PeriodAvg"_s)->AsFloat(), 116.6);
    // The footer sums the bands and their 合计.
    EXPECT_EQ(age.Grid()->SumValueAsInteger(u"Age7"_s), 4);
    EXPECT_EQ(age.Grid()->SumValueAsInteger(u"AgeSum"_s), 7);

    // The head office's own records have no shop age.
    TFrameChannelStockSumY sum(nullptr);
    sum.SetDmChannelStock(&dm);
    for (sum.CdsResult()->First(); !sum.CdsResult()->Eof(); sum.CdsResult()->Next()) {
        EXPECT_TRUE(sum.CdsResult()->FieldByName(u"AvgPeriod"_s)->IsNull());
        EXPECT_FALSE(sum.CdsResult()->FieldByName(u"AvgFirstPeriod"_s)->IsNull());
    }
    EXPECT_EQ(sum.CdsResult()->RecordCount(), 3); // names differing in case stay apart here
}

// "总部库龄大于库龄警戒线" keeps the records past a ceiling their product has: a product without
// one (0, as the server answers it) has none past it, however old.
TEST_F(ChannelStockReport, OnlyRecordsPastARealCeilingAreKept) {
    TDmChannelStockReport dm(nullptr);
    TClientDataSet* in = dm.DmChannelStock()->CdsChannelIn();
    in->CreateDataSet();
    const TRecord records[] = {{u"总部", u"Alpha", u"无警戒线", 1, 400, 0},
                               {u"步行街店", u"Alpha", u"超过警戒线", 2, 31, 30},
                               {u"步行街店", u"Alpha", u"等于警戒线", 3, 30, 30},
                               {u"总部", u"Alpha", u"未到警戒线", 4, 10, 30}};
    for (const TRecord& r : records)
        Append(in, r);
    TFrameChannelStockDetail detail(nullptr);
    detail.SetDmChannelStock(&dm);
    ASSERT_EQ(detail.CdsResult()->RecordCount(), 4);
    detail.LabelLessLowQuantityClick();
    EXPECT_EQ(Values(detail.CdsResult(), u"ShopProductName"_s), QSet<QString>{u"超过警戒线"_s});
    EXPECT_EQ(detail.Grid()->SumValueAsInteger(u"InRemainQuantity"_s), 2);
}
