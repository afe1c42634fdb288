// A shop clerk's day on the whole program, its main window at 1366 × 768: signed in as the
// 步行街店 assistant, he scans two codes into a purchase through the quantity dialog (each code
// followed by Enter, as a scanner sends it), sells one of them at the till to a member with a
// split payment (cash, then WeChat for what the till says is left, its pay type picked with the
// keyboard), previews the receipt, reads his shop's stock in the stock centre's two summaries
// (each row's product as the product list has it), and tries to delete the phone he bought, which
// the server refuses (the question names it, the row stays current). Every dialog and page on the
// way reads whole in that room: nothing cut, numbers above all, the till's lines in view, the
// pickers' columns within their width. KVO_SCREENSHOT_DIR, when set, receives pictures.

#include "tests/app/PagesFixture.h"
#include "tests/app/ScreenChecks.h"
#include "tests/support/DataSetText.h"
#include "tests/support/WorkspaceFixture.h"

#include "aftersales/AfterSalesPages.h"
#include "crm/form/CrmForms.h"
#include "erp/masterdata/FormSelectAddressBook.h"
#include "erp/masterdata/FormSingleSelectMember.h"
#include "erp/masterdata/FrameProductBrowse.h"
#include "erp/reports/FrameReportPage.h"
#include "erp/reports/FrameStockCenter.h"
#include "erp/reports/ReportPages.h"
#include "erp/retail/DmRetail.h"
#include "erp/retail/FormRetailEdit.h"
#include "erp/workspace/FormInOutEdit.h"
#include "erp/workspace/FormInputPayTotal.h"
#include "erp/workspace/FormInputQuantity.h"
#include "erp/workspace/FormSelectDepot.h"
#include "erp/workspace/FormSelectPayType.h"
#include "erp/workspace/FormSelectProduct.h"
#include "erp/workspace/FormSelectStock.h"
#include "erp/workspace/FormWeixinPayAuthCode.h"
#include "erp/workspace/FrameErpManager.h"
#include "platform/base/DisplayFormat.h"
#include "platform/data/DataSource.h"
#include "platform/office/OfficeConvert.h"
#include "server/ServerDb.h"
#include "shop/ShopPages.h"
#include "toolkit/Column.h"
#include "toolkit/FormPrint.h"
#include "toolkit/PdfPreview.h"

#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPdfDocument>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSpinBox>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace kvo::test;
namespace demo = kvo::server::demo_company;

namespace {

const QString WalkDepot = u"{A1000000-0000-4000-8000-000000000004}"_s; // 步行街店仓

class ClerkDay : public TPagesTest {
protected:
    void SetUp() override {
        TPagesTest::SetUp();
        // The shop also buys in: its assistant may make and approve purchases, and keeps the
        // product list.
        Grant(u"采购入库单"_s);
        Grant(u"商品"_s);
    }
    // Questions are answered yes, notices OK.
    QMessageBox::StandardButton Answer(const TMessageRequest& r) override { return Agree(r); }
    void TearDown() override {
        SharedDemoServer().db().exec(u"DELETE FROM ErpPermission WHERE CompanyCode = ? AND EmployeeName = ? "
                                     "AND ModuleName IN ('采购入库单', '商品')"_s,
                                     {demo::CompanyCode, demo::ShopAssistant});
        TPagesTest::TearDown();
    }
    static void Grant(const QString& Module) {
        SharedDemoServer().db().exec(
            u"INSERT OR REPLACE INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, "
            "CanBrowse, CanModify, CanDelete, CanPrint, CanExport, CanApprove, CanUnApprove) "
            "VALUES (?, ?, ?, 1, 1, 1, 1, 1, 1, 0)"_s,
            {demo::CompanyCode, demo::ShopAssistant, Module});
    }

    // Keys as the keyboard sends them, to whatever has the focus.
    static void Press(int Key) {
        QWidget* to = QApplication::focusWidget();
        ASSERT_NE(to, nullptr);
        QTest::keyClick(to, Qt::Key(Key));
    }
    static void Type(const QString& Text) {
        QWidget* to = QApplication::focusWidget();
        ASSERT_NE(to, nullptr);
        for (const QChar c : Text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
    // The focus in W, its window active, as after a click into it.
    static void Focus(QWidget* W) {
        QApplication::setActiveWindow(W->window());
        W->setFocus();
        QApplication::processEvents();
    }
    // A dialog shown, settled and checked as it reads now.
    static void Look(QDialog& D, const QString& Name) {
        SCOPED_TRACE(Name.toStdString());
        D.show();
        QApplication::setActiveWindow(&D);
        QApplication::processEvents();
        ExpectDialogReadsWhole(D);
        Shoot(&D, u"clerk-"_s + Name);
    }
    static int PickRow(TFormSelectBase& Picker, const QString& Field, const QString& Value) {
        EXPECT_TRUE(Picker.CdsResult()->Locate(Field, Value)) << Value.toStdString();
        Picker.BitBtnSelectClick();
        return QDialog::Accepted;
    }
    // The payment provider's notice that the bill's open collection is paid.
    static void ProviderPaid(const QString& Serial) {
        QNetworkAccessManager http;
        QNetworkRequest request(QUrl(u"http://127.0.0.1:%1/admin/pay-o2o"_s.arg(SharedDemoServer().port())));
        request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
        request.setRawHeader("Authorization", "Bearer " + SharedDemoServer().adminToken().toUtf8());
        QNetworkReply* reply =
            http.post(request, QJsonDocument(QJsonObject{{u"CompanyCode"_s, demo::CompanyCode},
                                                         {u"SerialNo"_s, Serial},
                                                         {u"Result"_s, u"paid"_s}})
                                   .toJson());
        EXPECT_TRUE(QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000));
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200)
            << reply->readAll().toStdString();
        delete reply;
    }
    // Rows a grid shows whole, at its height.
    static int RowsInView(QTableView* Grid) {
        return Grid->viewport()->height() / Grid->verticalHeader()->defaultSectionSize();
    }
    // What a grid shows in the column of Field on a row.
    static QString Shown(TSumDBGrid* Grid, int Row, const QString& Field) {
        const TColumn* c = Grid->FindColumnByName(Field);
        return c ? Grid->model()->index(Row, c->Index()).data().toString() : QString();
    }
    // The first enabled phone with codes that has a retail price.
    static QString PricedPhone() {
        return SharedDemoServer()
            .db()
            .scalar(u"SELECT p.ProductId FROM Product p JOIN ProductRetailPrice r ON r.CompanyCode = "
                    u"p.CompanyCode "
                    "AND r.ProductId = p.ProductId WHERE p.CompanyCode = ? AND p.State = '启用' AND "
                    "p.HasUniqueCode = '有唯一码' AND p.HasAuxCode = '无附加码' AND r.RetailPrice > 0 "
                    "ORDER BY p.ProductCode LIMIT 1"_s,
                    {demo::CompanyCode})
            .toString();
    }
};

TEST_F(ClerkDay, ScansAPurchaseSellsOneWithASplitPaymentAndPreviewsItsReceipt) {
    // The app tests' screen is a shop's: 1366 × 768 (tests/app/Screen1366x768.json).
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry().size(), QSize(1366, 768))
        << "run with QT_QPA_PLATFORM=offscreen:configfile=tests/app/Screen1366x768.json";
    auto main = SignedIn(demo::ShopAssistant, kLiPw);
    main->resize(1366, 768);
    QApplication::processEvents();
    const QString phone = PricedPhone();
    ASSERT_FALSE(phone.isEmpty());
    QStringList accessories;
    {
        kvo::server::Statement st(
            SharedDemoServer().db(),
            u"SELECT ProductId FROM Product WHERE CompanyCode = ? AND State = '启用' AND "
            "HasUniqueCode = '无唯一码' AND HasAuxCode = '无附加码' ORDER BY ProductCode LIMIT 2"_s);
        st.bindAll({demo::CompanyCode});
        while (st.next())
            accessories << st.text(0);
    }
    ASSERT_EQ(accessories.size(), 2);
    const QString stamp =
        QString::number(QDateTime::currentMSecsSinceEpoch() % 10000000000000LL).rightJustified(13, u'0');
    const QStringList codes = {u"86"_s + stamp, u"87"_s + stamp};
    main->SpeedButtonErpManager->click();
    auto* erp = dynamic_cast<TFrameErpManager*>(main->FrameErpManager());
    ASSERT_NE(erp, nullptr);

    // --- the purchase: depot, vendor, the phone, two codes scanned, saved and approved.
    QString purchase;
    Dialogs = [&](QDialog& d) -> int {
        if (auto* bill = qobject_cast<TFormInOutEdit*>(&d)) {
            Look(*bill, u"采购入库单"_s);
            bill->PreviewKey(Qt::Key_F7);
            bill->PreviewKey(Qt::Key_F8);
            bill->PreviewKey(Qt::Key_F5);
            bill->PreviewKey(Qt::Key_F2);
            bill->PreviewKey(Qt::Key_F3);
            EXPECT_EQ(Errors, QStringList());
            TClientDataSet* head = bill->DsInOut()->DataSet();
            purchase = Text(head, u"SerialNo"_s);
            EXPECT_EQ(Text(head, u"State"_s), u"已完成"_s);
            QStringList scanned = Column(bill->DsInOutDtl()->DataSet(), "UniqueCode");
            scanned.removeAll(QString());
            scanned.sort();
            EXPECT_EQ(scanned, codes);
            Look(*bill, u"采购入库单-已审核"_s);
            bill->reject();
            return bill->result();
        }
        if (auto* depot = qobject_cast<TFormSelectDepot*>(&d)) {
            Look(*depot, u"选择仓库"_s);
            return PickRow(*depot, u"DepotId"_s, WalkDepot);
        }
        if (auto* vendor = qobject_cast<TFormSelectAddressBook*>(&d)) {
            Look(*vendor, u"选择上游供货商"_s);
            vendor->CdsResult()->First();
            vendor->BitBtnSelectClick();
            return QDialog::Accepted;
        }
        if (auto* product = qobject_cast<TFormSelectProduct*>(&d)) {
            Look(*product, u"选择商品"_s);
            // Its columns within its width (商品编码 not cut at the right), the tree beside them.
            EXPECT_EQ(CutAtTheRight(product), QStringList());
            // The phone with its codes, and two accessories by the piece.
            for (const QString& id : QStringList{phone} + accessories)
                PickRow(*product, u"ProductId"_s, id);
            return QDialog::Accepted;
        }
        if (auto* quantity = qobject_cast<TFormInputQuantity*>(&d)) {
            if (quantity->HasUniqueCode != u"有唯一码") {
                Child<QLineEdit>(quantity, "EditPrice")->setText(u"20"_s);
                Child<QSpinBox>(quantity, "EditQuantity")->setValue(3);
                quantity->PreviewKey(Qt::Key_F2);
                return quantity->result();
            }
            Look(*quantity, u"确认数量"_s);
            Child<QLineEdit>(quantity, "EditPrice")->setText(u"3000"_s);
            Focus(Child<QWidget>(quantity, "DBGridUniqueCode"));
            for (const QString& code : codes) {
                Type(code);
                Press(Qt::Key_Return);
            }
            Look(*quantity, u"确认数量-扫入"_s);
            Press(Qt::Key_F2);
            return quantity->result();
        }
        ADD_FAILURE() << "a dialog not expected here: " << d.metaObject()->className();
        return QDialog::Rejected;
    };
    erp->OpenEntry(u"采购入库单"_s);
    EXPECT_EQ(Errors, QStringList());
    EXPECT_FALSE(purchase.isEmpty());

    // --- the sale: one code scanned at the till, a member, cash and WeChat, approved, previewed.
    const QString mobile = SharedDemoServer()
                               .db()
                               .scalar(u"SELECT Mobile FROM Member WHERE CompanyCode = ? AND State = '启用' "
                                       "ORDER BY Mobile LIMIT 1"_s,
                                       {demo::CompanyCode})
                               .toString();
    ASSERT_FALSE(mobile.isEmpty());
    QString sale;
    int pays = 0;
    bool previewed = false;
    Dialogs = [&](QDialog& d) -> int {
        if (auto* till = qobject_cast<TFormRetailEdit*>(&d)) {
            Look(*till, u"零售出库单"_s);
            till->PreviewKey(Qt::Key_F7);
            Focus(Child<QPlainTextEdit>(till, "MemoUniqueCode"));
            Type(codes.first());
            Press(Qt::Key_Return);
            EXPECT_EQ(till->DmRetail()->CdsRetailDtl()->RecordCount(), 1);
            Look(*till, u"零售出库单-扫入"_s);
            // The lines keep the room: the pay panel below them takes no more than it needs.
            EXPECT_GE(RowsInView(Child<TSumDBGrid>(till, "SumDBGrid1")), 5);
            EXPECT_EQ(CutAtTheRight(till), QStringList());
            // 添加明细 F5 offers the shop's stock: every column in view (数量 at the right end).
            till->PreviewKey(Qt::Key_F5);
            EXPECT_EQ(Errors, QStringList());
            const Currency amount = till->DmRetail()->LinesTotal();
            till->PreviewKey(Qt::Key_F9);
            // The part paid in cash does not settle the bill yet: no refusal half-way, the till
            // says what is left to pay.
            EXPECT_EQ(Errors, QStringList());
            auto* rest = Child<QLabel>(till, "LabelPayRest");
            EXPECT_TRUE(rest->isVisibleTo(till));
            EXPECT_EQ(rest->text(),
                      u"还需支付："_s + kvo::FormatFloat(u"#,##0.00", amount - Currency::fromInt(1000)));
            Look(*till, u"零售出库单-分开支付"_s);
            till->PreviewKey(Qt::Key_F9);
            EXPECT_EQ(Errors, QStringList());
            EXPECT_FALSE(rest->isVisibleTo(till)) << "paid in full";
            till->PreviewKey(Qt::Key_F3);
            EXPECT_EQ(Errors, QStringList());
            sale = Text(till->DmRetail()->CdsRetail(), u"SerialNo"_s);
            EXPECT_EQ(Text(till->DmRetail()->CdsRetail(), u"State"_s), u"已完成"_s);
            QMap<QString, double> paid;
            TClientDataSet* pay = till->DmRetail()->CdsRetailPay();
            for (pay->First(); !pay->Eof(); pay->Next())
                paid.insert(Text(pay, u"PayType"_s), Text(pay, u"PayTotal"_s).toDouble());
            EXPECT_EQ(paid.keys(), (QStringList{u"对公微信"_s, u"现金"_s}));
            EXPECT_EQ(paid.value(u"现金"_s), 1000);
            EXPECT_GT(paid.value(u"对公微信"_s), 0);
            Look(*till, u"零售出库单-已审核"_s);
            till->PreviewKey(Qt::Key_F4);
            till->reject();
            return till->result();
        }
        if (auto* stockPicker = qobject_cast<TFormSelectStock*>(&d)) {
            Look(*stockPicker, u"选择库存"_s);
            EXPECT_EQ(CutAtTheRight(stockPicker), QStringList());
            return QDialog::Rejected;
        }
        if (auto* member = qobject_cast<TFormSingleSelectMember*>(&d)) {
            Look(*member, u"选择会员"_s);
            Child<QLineEdit>(member, "EditMobile")->setText(mobile);
            member->BitBtnSelectClick();
            return member->result();
        }
        if (auto* type = qobject_cast<TFormSelectPayType*>(&d)) {
            Look(*type, u"选择支付方式"_s);
            if (pays == 0) return PickRow(*type, u"PayType"_s, u"现金"_s);
            // The second part: only the pay types not on the bill are offered, and the keyboard
            // picks one (the arrows, then Enter).
            TClientDataSet* offered = type->CdsResult();
            EXPECT_FALSE(Column(offered, "PayType").contains(u"现金"_s));
            offered->First();
            for (int i = 0; i < 20 && Text(offered, u"PayType"_s) != u"对公微信"; ++i)
                Press(Qt::Key_Down);
            EXPECT_EQ(Text(offered, u"PayType"_s), u"对公微信"_s);
            Press(Qt::Key_Return);
            return type->result();
        }
        if (auto* amount = qobject_cast<TFormInputPayTotal*>(&d)) {
            Look(*amount, u"支付金额"_s);
            // Part in cash, the rest by WeChat as proposed.
            if (pays++ == 0) Child<QLineEdit>(amount, "EditPayTotal")->setText(u"1000"_s);
            amount->ButtonOkClick();
            return QDialog::Accepted;
        }
        if (auto* weixin = qobject_cast<TFormWeixinPayAuthCode*>(&d)) {
            // The customer's payment code scanned; the provider confirms after the first check.
            weixin->PollInterval = 0;
            Look(*weixin, u"微信支付"_s);
            QObject::connect(weixin, &TFormWeixinPayAuthCode::Checked, weixin, [weixin](int n) {
                if (n == 1) ProviderPaid(weixin->SerialNo);
            });
            Child<QLineEdit>(weixin, "EditAuthCode")->setText(u"134567890123456789"_s);
            weixin->ButtonOkClick();
            (void)QTest::qWaitFor([&] { return weixin->result() == QDialog::Accepted || !weixin->Polling(); },
                                  10000);
            return weixin->result();
        }
        if (auto* print = qobject_cast<TFormPrint*>(&d)) {
            Look(*print, u"打印"_s);
            if (!TOfficeConvert::isAvailable()) return QDialog::Rejected;
            print->BitBtnExportClick();
            EXPECT_GE(print->Preview()->PageCount(), 1);
            const QString text = print->Preview()->Document()->getAllText(0).text();
            for (const QString& shown : {sale, codes.first()})
                EXPECT_TRUE(text.contains(shown)) << shown.toStdString() << " in " << text.toStdString();
            previewed = true;
            Look(*print, u"打印-预览"_s);
            return QDialog::Rejected;
        }
        ADD_FAILURE() << "a dialog not expected here: " << d.metaObject()->className();
        return QDialog::Rejected;
    };
    erp->OpenEntry(u"零售出库单"_s);
    EXPECT_EQ(Errors, QStringList());
    EXPECT_FALSE(sale.isEmpty());
    EXPECT_EQ(pays, 2);
    EXPECT_TRUE(previewed || !TOfficeConvert::isAvailable());

    // --- the stock centre: his shop's stock in the two summaries, each row's product as the
    // product list has it (not one product's details on every row).
    Dialogs = nullptr;
    auto* stock = dynamic_cast<TFrameStockCenter*>(erp->OpenEntry(u"实时库存"_s));
    ASSERT_NE(stock, nullptr);
    stock->InnerQuery(QString());
    EXPECT_EQ(Errors, QStringList());
    const auto product = [](const QString& name) {
        kvo::server::Statement st(
            SharedDemoServer().db(),
            u"SELECT ProductType, ProductBrand, ProductCode, ProductName, ProductSubType "
            "FROM Product WHERE CompanyCode = ? AND ShopProductName = ?"_s);
        st.bindAll({demo::CompanyCode, name});
        QMap<QString, QString> out;
        if (st.next())
            out = {{u"ProductType"_s, st.text(0)},
                   {u"ProductBrand"_s, st.text(1)},
                   {u"ProductCode"_s, st.text(2)},
                   {u"ProductName"_s, st.text(3)},
                   {u"ProductSubType"_s, st.text(4)}};
        return out;
    };
    for (const QString& sheet : {u"TabSheetSumY"_s, u"TabSheetSumX"_s}) {
        SCOPED_TRACE(sheet.toStdString());
        stock->ShowTab(sheet);
        auto* page = qobject_cast<TFrameReportPage*>(stock->Page(sheet));
        ASSERT_NE(page, nullptr);
        QApplication::processEvents();
        EXPECT_EQ(Clipped(page), QStringList());
        EXPECT_EQ(CutCells(page), QStringList());
        Shoot(main.get(), u"clerk-实时库存-"_s + sheet);
        TSumDBGrid* grid = page->Grid();
        QSet<QString> products;
        for (int row = 0; row < grid->model()->rowCount(); ++row) {
            const QString name = Shown(grid, row, u"ShopProductName"_s);
            if (name.isEmpty()) continue;
            const QMap<QString, QString> base = product(name);
            if (base.isEmpty()) continue; // a row of sums
            products.insert(name);
            for (auto it = base.cbegin(); it != base.cend(); ++it) {
                if (!grid->FindColumnByName(it.key())) continue;
                EXPECT_EQ(Shown(grid, row, it.key()), it.value())
                    << name.toStdString() << " " << it.key().toStdString();
            }
        }
        EXPECT_GE(products.size(), 3) << "a shop of several products";
    }

    // --- a refused delete: the phone he bought is in use; the question names it, and the row
    // stays on it, so the next 删除 aims at the same product.
    auto* products = dynamic_cast<TFrameProductBrowse*>(erp->OpenEntry(u"商品"_s));
    ASSERT_NE(products, nullptr);
    QApplication::processEvents();
    TClientDataSet* rows = products->Module()->MainDataSet();
    ASSERT_TRUE(rows->Locate(u"ProductId"_s, phone));
    QStringList named;
    for (const char* f : {"ProductBrand", "ProductName", "ProductColor", "ProductEquip"})
        if (const QString v = Text(rows, QString::fromLatin1(f)).trimmed(); !v.isEmpty()) named << v;
    const QString shownName = Text(rows, u"ShopProductName"_s);
    Questions.clear();
    Child<QToolButton>(products, "ToolButtonDelete")->click();
    EXPECT_EQ(Questions, QStringList{u"确定要删除数据吗?\n商品："_s + named.join(u' ')});
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors.first().contains(u"已经存在业务数据，不能删除"_s)) << Errors.first().toStdString();
    Errors.clear();
    EXPECT_EQ(Text(rows, u"ProductId"_s), phone);
    TSumDBGrid* grid = Child<TSumDBGrid>(products, "SumDBGrid1");
    EXPECT_EQ(Shown(grid, grid->currentIndex().row(), u"ShopProductName"_s), shownName) << "the row in view";
    Shoot(main.get(), u"clerk-商品-删除被拒"_s);
}

} // namespace
