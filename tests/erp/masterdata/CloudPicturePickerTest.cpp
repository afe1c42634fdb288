// The cloud picture picker against the stand-in server's catalogue: opening on the entry a
// product is linked to (and choosing it again buys nothing), opening where the user last looked,
// the search, the feedback text, and a purchase: the entry shown is the one ordered, a time-out
// links nothing and says so, a paid order links it.

#include "tests/erp/masterdata/MasterDataFixture.h"

#include "core/DmGlobal.h"
#include "core/KvoCommon.h"
#include "core/KvoSystemWeb.h"
#include "erp/masterdata/FormSelectCloudProductPic.h"
#include "platform/data/ClientDataSet.h"
#include "server/SettingsLists.h"
#include "toolkit/DBTreeView.h"
#include "toolkit/FormWeixinPayQRCode.h"

#include <httplib.h>

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace kvo::test;

namespace sl = kvo::server::settings_lists;

namespace {

// Tree path from type through brand and model down to the entry. Tests cut it to three parts where
// only the model should be open.
const QStringList KnownPath{u"手机"_s, u"华为"_s, u"Mate 60 Pro"_s, sl::KnownCloudProductName};
// A phone without a picture of its own (华为 Mate 60; the demo links pictures to a few other models).
const QString OtherProductId = u"{D1000000-0000-4000-8000-000000000009}"_s;

} // namespace

// Fixture that gives each test an empty configuration directory, since the picker remembers the
// last place looked at and one test's memory would steer the next. It also plays the payer: orders
// are paid over HTTP, and the pay dialog's timer is driven by hand, so no test waits for a real
// countdown.
class CloudPicturePicker : public TMasterDataTest {
protected:
    void SetUp() override {
        m_configHome = makeTempDir();
        // The old value is saved and the new one set before the base SetUp, so whatever that reads
        // or writes as configuration already goes to the temporary directory.
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_configHome.toLocal8Bit());
        TMasterDataTest::SetUp();
    }
    void TearDown() override {
        // The base is torn down while the temporary directory is still in force. A variable that
        // was unset comes back empty, which the XDG rules treat as unset.
        TMasterDataTest::TearDown();
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
    }
    // Pays an order as a phone would, through the provider's loopback route.
    void PayOrder(const QString& serialNo) {
        httplib::Client http("127.0.0.1", (*Server)->port());
        const auto res = http.Post(
            "/admin/pay", {{"Authorization", "Bearer " + (*Server)->adminToken().toStdString()}},
            QJsonDocument(QJsonObject{{u"SerialNo"_s, serialNo}}).toJson().toStdString(), "application/json");
        // The result is tested before its status because a failed connection yields no response.
        // ASSERT leaves only this helper; the calling test runs on.
        ASSERT_TRUE(res && res->status == 200);
    }
    // Counts orders whether paid or not, so a timed-out purchase is included.
    int PictureOrders() {
        return (*Server)
            ->db()
            .scalar(u"SELECT COUNT(*) FROM PayOrder WHERE BillType = '商品图片服务订单'"_s)
            .toInt();
    }
    QString Linked(const QString& productId) {
        return TFormSelectCloudProductPic::LinkedCloudProductId(*Global, productId);
    }
    // The pay dialog's whole countdown, ticked by hand; pays first when Pay is set.
    int RunPayDialog(TFormWeixinPayQRCode& pay, bool Pay) {
        // With the timer stopped, only the loop below ticks. Payment, when wanted, is made before
        // the first tick so that a check can find it.
        pay.Timer()->stop();
        if (Pay) PayOrder(pay.SerialNo);
        // Stops as soon as the dialog sets a result. After a tick, events are pumped for up to ten
        // seconds while a check is running, so its answer is handled before the next tick. A
        // result of 0 means not accepted.
        for (int i = 0; i < 61 && pay.result() == 0; ++i) {
            pay.Tick();
            QDeadlineTimer deadline(10000);
            while (pay.Checking() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return pay.result();
    }

private:
    QString m_configHome;
    QByteArray m_oldConfig;
};

TEST_F(CloudPicturePicker, ALinkedProductOpensOnItsEntryAndChoosingItAgainBuysNothing) {
    QString serial, url;
    // Buys through the service without any dialog. The call fills in serial, which PayOrder needs.
    Global->RIOSystemWeb()->NewPayProductPic(Global->LoginId(), dp::KnownPhoneId, sl::KnownCloudProductId,
                                             QString(), serial, url);
    EXPECT_EQ(Linked(dp::KnownPhoneId), QString()) << "ordered, not yet paid";
    PayOrder(serial);
    // Ids are compared without regard to case, since the same GUID may be written either way.
    ASSERT_EQ(Linked(dp::KnownPhoneId).compare(sl::KnownCloudProductId, Qt::CaseInsensitive), 0);
    // Baseline taken after the purchase above, so any increase would come from the picker.
    const int orders = PictureOrders();

    Dialogs = [&](QDialog& d) {
        auto& picker = dynamic_cast<TFormSelectCloudProductPic&>(d);
        EXPECT_EQ(picker.SourceShopProductName, dp::KnownPhoneName);
        // The handler calls FormShow itself, as this is the step that opens the tree on the linked
        // entry.
        picker.FormShow();
        EXPECT_EQ(picker.Tree()->SelectedPath(), KnownPath);
        EXPECT_EQ(picker.ShownCloudProductId().compare(sl::KnownCloudProductId, Qt::CaseInsensitive), 0);
        // Three squares, the second empty: its picture is missing.
        for (int k = 1; k <= 3; ++k) {
            auto* square = picker.findChild<QLabel*>(u"ImagePicture%1"_s.arg(k));
            EXPECT_TRUE(square && square->pixmap().isNull() == (k == 2)) << k;
        }
        EXPECT_EQ(picker.ShownPictures(), 2);
        // Choosing the entry already linked accepts the picker without a pay dialog; one opening
        // here would fail the cast above.
        picker.ButtonSelectClick();
        return picker.result();
    };
    EXPECT_TRUE(TFormSelectCloudProductPic::Choose(nullptr, dp::KnownPhoneId, dp::KnownPhoneName));
    EXPECT_EQ(PictureOrders(), orders) << "nothing bought";
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

TEST_F(CloudPicturePicker, AnUnlinkedProductOpensWhereTheUserLastLookedAndTheSearchIgnoresCase) {
    {
        TFormSelectCloudProductPic first(nullptr, Global.get());
        first.FormShow();
        EXPECT_EQ(first.Tree()->SelectedPath(), QStringList()) << "no link, nothing looked at yet";
        first.Tree()->FindPosition(KnownPath);
        // Even a rejected picker remembers its place. It stores the model's name, the third part
        // of the path, and not the entry's.
        first.reject();
    }
    EXPECT_EQ(ReadConfig(u"CloudProduct"_s, u"LastProductName"_s), u"Mate 60 Pro");

    TFormSelectCloudProductPic picker(nullptr, Global.get());
    picker.SourceProductId = OtherProductId;
    picker.SourceShopProductName = u"某商品"_s;
    picker.FormShow();
    // Only a model was remembered, so the tree stops one level above the entries. With no entry
    // there are no pictures, and the select button refuses.
    EXPECT_EQ(picker.Tree()->SelectedPath(), KnownPath.mid(0, 3)) << "type, brand and model opened";
    EXPECT_EQ(picker.ShownPictures(), 0) << "no entry chosen";
    EXPECT_EQ(ErrorOf([&] { picker.ButtonSelectClick(); }), u"当前商品还未上传图片，请稍后再试");

    auto* search = picker.findChild<QLineEdit*>(u"EditSearch"_s);
    // The spaces are trimmed and the trimmed text written back; "xiaomi" then finds the model
    // "Xiaomi 14".
    search->setText(u"  xiaomi "_s);
    picker.SpeedButtonSearchClick();
    EXPECT_EQ(search->text(), u"xiaomi");
    EXPECT_EQ(picker.Tree()->SelectedPath(), (QStringList{u"手机"_s, u"小米"_s, u"Xiaomi 14"_s}));

    QString suggestion;
    Dialogs = [&](QDialog& d) {
        // The text is copied while the dialog exists. Returning 0 ends it as rejected.
        suggestion = d.findChild<QPlainTextEdit*>(u"MemoSuggestion"_s)->toPlainText();
        return 0;
    };
    picker.ButtonFeedBackClick();
    EXPECT_EQ(suggestion, u"图库欠缺商品：某商品，联系电话：13800000001，QQ："_s);
}

TEST_F(CloudPicturePicker, TheEntryShownIsOrderedATimeOutLinksNothingAndPaymentLinksIt) {
    // Shared by nested runs of the handler: the pay dialog opens inside the picker's select click,
    // and the flag flips between the two clicks, so the first purchase times out and the second is
    // paid.
    bool pay = false;
    QString ordered;
    QStringList selected;
    int pickerResult = -1;
    Dialogs = [&](QDialog& d) {
        if (auto* picker = dynamic_cast<TFormSelectCloudProductPic*>(&d)) {
            picker->FormShow();
            picker->Tree()->FindPosition(KnownPath);
            EXPECT_EQ(picker->ShownPictures(), 2);
            // The user moves on to another type: the pictures stay, the catalogue's row moves.
            picker->Tree()->FindPosition({u"配件"_s});
            // The dataset's current row is now another product, so an order built from that row
            // would buy the wrong entry.
            EXPECT_NE(picker->CdsCloudProduct()->FieldByName(u"ProductId"_s)->AsString(),
                      sl::KnownCloudProductId);
            picker->ButtonSelectClick(); // times out: the picker stays open
            pickerResult = picker->result();
            pay = true;
            picker->ButtonSelectClick();
            return picker->result();
        }
        auto& dialog = dynamic_cast<TFormWeixinPayQRCode&>(d);
        EXPECT_EQ(dialog.BillType, u"商品图片服务订单");
        EXPECT_EQ(dialog.Total, Currency::fromInt(1));
        // Read from the server's table by serial number, to see what was really ordered. The
        // second order overwrites the first one's value.
        ordered = (*Server)
                      ->db()
                      .scalar(u"SELECT CloudProductId FROM PayOrder WHERE SerialNo = ?"_s, {dialog.SerialNo})
                      .toString();
        // Start comes before RunPayDialog, which then stops the timer and takes over the ticking.
        dialog.Start();
        return RunPayDialog(dialog, pay);
    };
    const bool linked =
        TFormSelectCloudProductPic::Choose(nullptr, OtherProductId, u"某商品"_s, [&](TClientDataSet* cds) {
            // Assigned and not appended, so this keeps the row of the latest call.
            selected = {cds->FieldByName(u"ProductId"_s)->AsString()};
        });
    EXPECT_EQ(pickerResult, 0) << "still open after the time-out";
    EXPECT_TRUE(Questions.contains(u"支付超时。"_s));
    EXPECT_TRUE(Questions.contains(u"订单没有支付，商品图片未指定。"_s));
    EXPECT_EQ(ordered.compare(sl::KnownCloudProductId, Qt::CaseInsensitive), 0) << "the entry shown";
    EXPECT_TRUE(linked);
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0].compare(sl::KnownCloudProductId, Qt::CaseInsensitive), 0);
    EXPECT_EQ(Linked(OtherProductId).compare(sl::KnownCloudProductId, Qt::CaseInsensitive), 0);
    // Each select click placed its own order: one timed out, one paid.
    EXPECT_EQ(PictureOrders(), 2);
}
