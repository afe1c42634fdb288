// The stock queries and the entry dialogs every bill uses, against the stand-in server: stock
// read into its result sets, the quantity dialog's paste, de-duplication and limits, the code and
// note dialogs, and the bill services.

#include "tests/erp/masterdata/MasterDataFixture.h"

#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "erp/masterdata/DmProduct.h"
#include "erp/workspace/DmBill.h"
#include "erp/workspace/DmInOut.h"
#include "erp/workspace/DmStock.h"
#include "erp/workspace/FormInputQuantity.h"
#include "erp/workspace/FormPickUniqueCode.h"
#include "platform/data/ClientDataSet.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QUuid>

using namespace Qt::StringLiterals;
using namespace kvo::test;

namespace {

const QString MainDepotId = u"{A1000000-0000-4000-8000-000000000001}"_s;   // 总部 总仓
const QString FaultyDepotId = u"{A1000000-0000-4000-8000-000000000002}"_s; // 总部 保修坏品仓

QString Text(TClientDataSet* ds, const QString& field) {
    return ds->FieldByName(field)->AsString();
}

class StockEntry : public TMasterDataTest {
protected:
    void SetUp() override {
        TMasterDataTest::SetUp();
        TClientDataSet* products = Global->DmProduct()->CdsProduct();
        for (products->First(); !products->Eof(); products->Next()) {
            if (Text(products, u"State"_s) != u"启用") continue;
            if (Phone.isEmpty() && Text(products, u"HasUniqueCode"_s) == u"有唯一码" &&
                Text(products, u"HasAuxCode"_s) == u"无附加码") {
                Phone = Text(products, u"ProductCode"_s);
                PhoneId = Text(products, u"ProductId"_s);
            }
            if (Part.isEmpty() && Text(products, u"HasUniqueCode"_s) == u"无唯一码") {
                Part = Text(products, u"ProductCode"_s);
                PartId = Text(products, u"ProductId"_s);
            }
        }
        Vendor = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
        TClientDataSet book;
        book.setData(UnpackVariant(Global->RIOErpWeb()->GetAddressBook(Global->LoginId(), u"上游供货商"_s,
                                                                       u"1 = 0"_s, QString()))
                         .toByteArray());
        book.Append();
        book.FieldByName(u"AddressBookId"_s)->setAsString(Vendor);
        book.FieldByName(u"AddressBookName"_s)->setAsString(u"拣选测试供货商"_s);
        book.FieldByName(u"State"_s)->setAsString(u"启用"_s);
        book.Post();
        Global->RIOErpWeb()->SetAddressBook(Global->LoginId(), u"上游供货商"_s, PackVariant(book.Delta()));
    }

    struct TLine {
        QString product; // its code
        QString code;
        int quantity = 1;
        QString remark;
    };
    // A purchase into the depot, saved and (unless said otherwise) approved; its number.
    QString Receive(const QString& depot, const QString& depotName, const std::vector<TLine>& lines,
                    bool approve = true, const QString& indent = QString()) {
        TDmInOut dm(Global.get());
        dm.Open(u"采购入库单"_s, QString());
        TClientDataSet* head = dm.CdsInOut();
        head->Append();
        head->FieldByName(u"PartnerId"_s)->setAsString(Vendor);
        head->FieldByName(u"PartnerName"_s)->setAsString(u"拣选测试供货商"_s);
        head->FieldByName(u"DepotId"_s)->setAsString(depot);
        head->FieldByName(u"DepotName"_s)->setAsString(depotName);
        head->FieldByName(u"IndentSerialNo"_s)->setAsString(indent);
        for (const TLine& l : lines) {
            TClientDataSet* dtl = dm.CdsInOutDtl();
            dtl->Append();
            dtl->FieldByName(u"ProductCode"_s)->setAsString(l.product);
            dtl->FieldByName(u"UniqueCode"_s)->setAsString(l.code);
            dtl->FieldByName(u"Quantity"_s)->setAsInteger(l.quantity);
            dtl->FieldByName(u"Price"_s)->setAsString(u"10"_s);
            dtl->FieldByName(u"Remark"_s)->setAsString(l.remark);
            dtl->Post();
        }
        const QString serial = dm.SetInOut(false);
        if (approve) dm.ApproveInOut();
        return serial;
    }

    QString Phone, PhoneId, Part, PartId, Vendor;
};

} // namespace

TEST_F(StockEntry, StockQueriesReplaceOnlyTheirOwnResult) {
    Receive(MainDepotId, u"总仓"_s, {{Phone, u"K1"_s}, {Phone, u"K2"_s}, {Part, QString(), 3}});
    TDmStock stock(Global.get());
    stock.OpenIn(u"(UniqueCode Like 'K%') and (InRemainQuantity > 0)"_s);
    EXPECT_EQ(stock.CdsIn()->RecordCount(), 2);
    EXPECT_EQ(Text(stock.CdsIn(), u"DepotName"_s), u"总仓"_s);
    EXPECT_EQ(stock.CdsIn()->FieldByName(u"FirstInBillDate"_s)->DisplayLabel(), u"总部入库日期"_s);
    stock.OpenOut(u"1 = 1"_s);
    const int out = stock.CdsOut()->RecordCount();
    stock.OpenIn(u"(ProductId = '%1')"_s.arg(PartId));
    EXPECT_EQ(stock.CdsIn()->RecordCount(), 1);
    EXPECT_EQ(stock.CdsIn()->FieldByName(u"InRemainQuantity"_s)->AsInteger(), 3);
    EXPECT_EQ(stock.CdsOut()->RecordCount(), out);
    stock.OpenIn(u"UniqueCode = 'nothing'"_s);
    EXPECT_TRUE(stock.CdsIn()->Active());
    EXPECT_EQ(stock.CdsIn()->RecordCount(), 0);
    // Every other view opens on its declared fields.
    stock.OpenOnWay(u"1 = 1"_s);
    EXPECT_NE(stock.CdsOnWay()->FindField(u"OnwayTotal"_s), nullptr);
    stock.OpenMove(u"1 = 1"_s);
    TDmChannelStock channel(Global.get());
    channel.OpenChannelIn(u"1 = 1"_s);
    channel.OpenChannelOut(u"1 = 1"_s);
    EXPECT_EQ(channel.CdsChannelIn()->FindField(u"DepotId"_s), nullptr);
}

TEST_F(StockEntry, TheQuantityDialogReadsPastedCodesDropsRepeatsAndKeepsItsLimits) {
    struct Case {
        QString line, code, aux;
    } lines[] = {
        {u"A1 X1"_s, u"A1"_s, u"X1"_s},    {u"A1\tX1 Y"_s, u"A1"_s, u"X1"_s},
        {u"A1"_s, u"A1"_s, QString()},     {u"  A1   X1  "_s, u"A1"_s, u"X1"_s},
        {QString(), QString(), QString()},
    };
    for (const Case& k : lines) {
        const auto parsed = TFormInputQuantity::ParsePastedLine(k.line);
        EXPECT_EQ(parsed.Code, k.code) << k.line.toStdString();
        EXPECT_EQ(parsed.AuxCode, k.aux) << k.line.toStdString();
    }

    {
        TFormInputQuantity d;
        d.HasUniqueCode = u"有唯一码"_s;
        d.SetQuantity(1);
        d.PasteText(u"a1\nA1 \n\n"_s);
        d.ButtonOkClick();
        EXPECT_EQ(d.Quantity(), 1);
        EXPECT_EQ(d.CdsUniqueCode()->RecordCount(), 1);
        EXPECT_EQ(Text(d.CdsUniqueCode(), u"UniqueCode"_s), u"A1"_s);
        EXPECT_TRUE(Questions.isEmpty()) << "no notice for one code";
    }
    {
        TFormInputQuantity d;
        d.HasUniqueCode = u"有唯一码"_s;
        d.PasteText(u"c1\nc2\r\n123456789012345678901234567890abcde\nC1\n"_s);
        d.ButtonOkClick();
        EXPECT_EQ(d.Quantity(), 3);
        EXPECT_EQ(Questions, QStringList{u"共 3 个有效的唯一码"_s});
        d.CdsUniqueCode()->Last();
        EXPECT_EQ(Text(d.CdsUniqueCode(), u"UniqueCode"_s), u"6789012345678901234567890ABCDE"_s);
    }
    {
        TFormInputQuantity d;
        d.HasUniqueCode = u"有唯一码"_s;
        d.HasAuxCode = u"有附加码"_s;
        d.PasteText(u"A1 X1\nA2 X1\n"_s);
        d.ButtonOkClick();
        EXPECT_EQ(d.Quantity(), 1) << "a repeated additional code goes too";
        TFormInputQuantity e;
        e.HasUniqueCode = u"有唯一码"_s;
        e.HasAuxCode = u"有附加码"_s;
        e.PasteText(u"A1\n"_s);
        EXPECT_EQ(ErrorOf([&] { e.ButtonOkClick(); }), u"附加码不能空白"_s);
    }
    {
        TFormInputQuantity d;
        EXPECT_EQ(ErrorOf([&] { d.PasteText(u"A1"_s); }), u"商品不需要唯一码"_s);
        d.HasUniqueCode = u"有唯一码"_s;
        EXPECT_EQ(ErrorOf([&] { d.PasteText(QString()); }), u"剪贴板中没有文本"_s);
        d.CdsUniqueCode()->Append();
        d.CdsUniqueCode()->Post();
        EXPECT_EQ(ErrorOf([&] { d.ButtonOkClick(); }), u"请输入正确的数量"_s);
    }
    // Prices are taken to 2 decimals, half to even, and must lie in 0 .. 999999.99.
    struct Price {
        QString typed;
        QString taken;
    } prices[] = {{u"12.344"_s, u"12.34"_s},
                  {u"12.346"_s, u"12.35"_s},
                  {u"-1"_s, u"请输入正确的单价"_s},
                  {u"1000000"_s, u"请输入正确的单价"_s}};
    for (const Price& p : prices) {
        TFormInputQuantity d;
        d.SetQuantity(2);
        d.show();
        d.findChild<QLineEdit*>(u"EditPrice"_s)->setText(p.typed);
        const QString error = ErrorOf([&] { d.ButtonOkClick(); });
        EXPECT_EQ(error == u"<no error>"_s ? d.Price().toString(2) : error, p.taken) << p.typed.toStdString();
        EXPECT_EQ(d.Quantity(), 2);
    }
}

TEST_F(StockEntry, TheQuantityDialogMovesCodesFromStock) {
    Receive(MainDepotId, u"总仓"_s, {{Phone, u"Q1"_s}, {Phone, u"Q2"_s}});
    TFormInputQuantity d;
    d.HasUniqueCode = u"有唯一码"_s;
    d.FillStockUniqueCode(Global->NodeId(), MainDepotId, PhoneId);
    QStringList codes = d.StockCodes();
    codes.sort();
    EXPECT_EQ(codes, (QStringList{u"Q1"_s, u"Q2"_s}));
    d.SelectAllClick();
    d.ButtonAddCodeClick();
    EXPECT_TRUE(d.StockCodes().isEmpty());
    EXPECT_EQ(d.CdsUniqueCode()->RecordCount(), 2);
}

TEST_F(StockEntry, TheCodeAndNoteDialogs) {
    TFormPickUniqueCode pick;
    pick.AddUniqueCode(u" B2 "_s);
    pick.AddUniqueCode(u"A1"_s);
    pick.AddUniqueCode(u"B2"_s);
    EXPECT_EQ(pick.Codes(), (QStringList{u"A1"_s, u"B2"_s}));
    EXPECT_EQ(ErrorOf([&] { pick.ButtonOkClick(); }), u"请选择一个唯一码"_s);
    pick.Choose(u"B2"_s);
    pick.ButtonOkClick();
    EXPECT_EQ(pick.UniqueCode(), u"B2"_s);
    EXPECT_EQ(pick.result(), QDialog::Accepted);

    TFormNoteEdit note;
    note.SetNote(u"到货后付款"_s);
    note.show();
    note.Memo()->setPlainText(u"  到货后付款  "_s);
    note.ButtonOkClick();
    EXPECT_EQ(note.result(), QDialog::Rejected);
    note.Memo()->setPlainText(u"到货后付款，开发票"_s);
    note.ButtonOkClick();
    EXPECT_EQ(note.result(), QDialog::Accepted);
    EXPECT_EQ(note.Note(), u"到货后付款，开发票"_s);
}

TEST_F(StockEntry, BillServicesOpenByTypeAndFoldLinesPerBill) {
    TDmBill bills(Global.get());
    EXPECT_EQ(ErrorOf([&] { bills.OpenBill(u"盘点单"_s, QString()); }), u"未知的单据类型: 盘点单"_s);
    QStringList opened;
    TDmBill::RegisterBillDialog(
        {u"采购入库单"_s}, [&](QObject*, const QString& type, const QString& serial, const QString& code) {
            opened << type + u'/' + serial + u'/' + code;
            return true;
        });
    EXPECT_TRUE(bills.OpenBill(u"采购入库单"_s, u"CS-1"_s, u"C9"_s));
    EXPECT_EQ(opened, QStringList{u"采购入库单/CS-1/C9"_s});

    // Three lines remarked A, a and B: one row remarked "A; B".
    const QString serial = Receive(
        MainDepotId, u"总仓"_s,
        {{Phone, u"R1"_s, 1, u"A"_s}, {Phone, u"R2"_s, 1, u"a"_s}, {Phone, u"R3"_s, 1, u"B"_s}}, false);
    bills.QueryStockBill(FilterEquals(u"SerialNo"_s, serial));
    ASSERT_EQ(bills.CdsStockBill()->RecordCount(), 1);
    EXPECT_EQ(Text(bills.CdsStockBill(), u"Remark"_s), u"A; B"_s);
    EXPECT_EQ(Text(bills.CdsStockBill(), u"State"_s), u"未审核"_s);
    EXPECT_EQ(bills.CdsStockBill()->FieldByName(u"Total"_s)->AsBCD().toCurrency(), Currency::fromInt(30));
    EXPECT_EQ(TDmBill::JoinText(u"A"_s, u"A"_s, true), u"A; A"_s);
}
