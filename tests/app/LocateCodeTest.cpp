// A bill opened for a unique code lands on the code's line: every bill family whose dialog takes
// the code (TDmBill::OpenBill) looks for it in the line fields that hold its codes (a unique-code
// adjustment: the old and the new code), a bill of three lines read from the stand-in server.

#include "tests/erp/reports/ReportsFixture.h"

#include "aftersales/AfterSalesPages.h"
#include "erp/channel/ChannelPages.h"
#include "erp/gifts/GiftPages.h"
#include "erp/reports/ReportPages.h"
#include "erp/workspace/DmBill.h"
#include "erp/workspace/FormBillEditBase.h"
#include "platform/data/ColumnValues.h"
#include "platform/data/DataSource.h"
#include "toolkit/SumDBGrid.h"

#include <map>
#include <vector>

using namespace Qt::StringLiterals;
using namespace kvo::test;

namespace {

using TValues = std::map<QString, QString>;

// The lines as the dialog shows them: each row's code fields, and the current row.
struct TShownLines {
    std::vector<QStringList> rows;
    int current = -1;
};

} // namespace

class LocateCode : public TReportsTest {
protected:
    void SetUp() override {
        TReportsTest::SetUp();
        RegisterReportPages();
        RegisterChannelPages();
        RegisterGiftPages();
        RegisterAfterSalesPages();
    }

    // A bill of the type in the server's own tables, not yet approved: the head and its lines with
    // the values given, every other required column filled as a user's bill would have it.
    void InsertBill(const QString& Type, const QString& Serial, const QString& HeadTable,
                    const QString& LineTable, const std::vector<TValues>& Lines) {
        Insert(HeadTable, Type, Serial, {}, 1);
        int n = 0;
        for (const TValues& line : Lines)
            Insert(LineTable, Type, Serial, line, ++n);
    }

    // The lines' code fields when the bill is opened for Code.
    TShownLines Open(const QString& Type, const QString& Serial, const QStringList& CodeFields,
                     const QString& Code) {
        TShownLines shown;
        Dialogs = [&](QDialog& d) {
            auto* bill = dynamic_cast<TFormBillEditBase*>(&d);
            if (!bill) return int(QDialog::Rejected);
            TClientDataSet* lines = Child<TSumDBGrid>(&d, "SumDBGrid1")->DataSource()->DataSet();
            std::vector<TColumnValues> columns;
            for (const QString& f : CodeFields)
                columns.push_back(lines->ReadColumn(lines->FieldByName(f), TColumnOrder::Shown));
            for (size_t row = 0; row < columns.front().size(); ++row) {
                QStringList codes;
                for (const TColumnValues& c : columns)
                    codes << c.texts[row].toString();
                shown.rows.push_back(codes);
            }
            shown.current = lines->CurrentDisplayRow();
            return int(QDialog::Rejected);
        };
        TDmBill bills(Global.get());
        bills.OpenBill(Type, Serial, Code);
        Dialogs = nullptr;
        return shown;
    }

private:
    // A row of the table; its whole numbers (a quantity, a stock record) are Number.
    void Insert(const QString& Table, const QString& Type, const QString& Serial, const TValues& Given,
                int Number) {
        kvo::server::ServerDb& db = (*Server)->db();
        QStringList names, marks;
        std::vector<QVariant> values;
        auto add = [&](const QString& name, const QVariant& value) {
            names << name;
            marks << u"?"_s;
            values.push_back(value);
        };
        kvo::server::Statement columns(
            db, u"SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)"_s);
        columns.bind(Table);
        while (columns.next()) {
            const QString name = columns.text(0), type = columns.text(1);
            if (Given.count(name)) {
                add(name, Given.at(name));
                continue;
            }
            const bool required = columns.integer(2) != 0 && columns.text(3).isEmpty();
            if (name == u"LineId" || (!required && name != u"BillType")) continue;
            if (name == u"CompanyCode")
                add(name, dc::CompanyCode);
            else if (name == u"SerialNo")
                add(name, Serial);
            else if (name == u"BillType")
                add(name, Type);
            else if (name == u"State")
                add(name, u"未审核"_s);
            else if (type == u"DATETIME")
                add(name, QDate::currentDate().toString(u"yyyy-MM-dd"_s) + u" 00:00:00.000"_s);
            else if (name.endsWith(u"DepotId"))
                add(name, MainDepotId);
            else if (name.endsWith(u"NodeId"))
                add(name, dc::RootNodeId);
            else if (name == u"ProductId")
                add(name, PhoneId);
            else if (type == u"GUID")
                add(name, Vendor); // the partner or the factory
            else if (type == u"INTEGER")
                add(name, Number);
            else if (type == u"BCD")
                add(name, 0);
            else
                add(name, dc::Admin); // the handler
        }
        db.exec(u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(Table, names.join(u", "_s), marks.join(u", "_s)),
                values);
    }
};

TEST_F(LocateCode, EveryFamilyThatTakesACodeOpensItsBillOnTheLineWithTheCode) {
    // Work orders of three codes for the manufacturer's bills.
    const QStringList orders = ServerColumn(u"SELECT MIN(SerialNo) FROM CSFromCustom WHERE CompanyCode = ? "
                                            "AND UniqueCode <> '' GROUP BY UniqueCode ORDER BY 1 LIMIT 3"_s,
                                            {dc::CompanyCode});
    ASSERT_EQ(orders.size(), 3);
    const QStringList code = {u"UniqueCode"_s};
    const QStringList oldAndNew = {u"OldUniqueCode"_s, u"NewUniqueCode"_s};
    const struct {
        QString type, head, lines;
        QStringList codeFields;
        int locatedBy; // the code field whose text is looked for
    } cases[] = {
        {u"采购入库单"_s, u"InOut"_s, u"InOutDtl"_s, code, 0},
        {u"库存盘盈单"_s, u"StockAdjust"_s, u"StockAdjustDtl"_s, code, 0},
        {u"渠道出库单"_s, u"ChannelInOut"_s, u"ChannelInOutDtl"_s, code, 0},
        {u"渠道结算单"_s, u"ChannelSettlement"_s, u"ChannelSettlementDtl"_s, code, 0},
        {u"成本价调整单"_s, u"AlterCost"_s, u"AlterCostDtl"_s, code, 0},
        {u"零售出库单"_s, u"Retail"_s, u"RetailDtl"_s, code, 0},
        {u"内部转仓单"_s, u"Shift"_s, u"ShiftDtl"_s, code, 0},
        {u"外部调拨单"_s, u"Move"_s, u"MoveDtl"_s, code, 0},
        {u"唯一码调整单"_s, u"AlterUniqueCode"_s, u"AlterUniqueCodeDtl"_s, oldAndNew, 0},
        {u"唯一码调整单"_s, u"AlterUniqueCode"_s, u"AlterUniqueCodeDtl"_s, oldAndNew, 1},
        {u"礼品兑换出库单"_s, u"GiftExchange"_s, u"GiftExchangeDtl"_s, code, 0},
        {u"售后返厂单"_s, u"CSToFactory"_s, u"CSToFactoryDtl"_s, code, 0},
        {u"售后返回单"_s, u"CSFromFactory"_s, u"CSFromFactoryDtl"_s, code, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString serial = u"LOCATE%1"_s.arg(++n, 4, 10, QLatin1Char('0'));
        SCOPED_TRACE((c.type + u' ' + serial).toStdString());
        ASSERT_TRUE(TDmBill::LocatesUniqueCode(c.type));
        std::vector<TValues> lines;
        for (int k = 0; k < 3; ++k) {
            if (c.type.startsWith(u"售后"))
                lines.push_back({{u"CSFromCustomSerialNo"_s, orders[k]}});
            else if (c.codeFields == oldAndNew)
                lines.push_back({{u"OldUniqueCode"_s, u"LO%1-00000%2"_s.arg(n).arg(k)},
                                 {u"NewUniqueCode"_s, u"LN%1-10000%2"_s.arg(n).arg(k)}});
            else
                lines.push_back({{u"UniqueCode"_s, u"LC%1-00000%2"_s.arg(n).arg(k)}});
        }
        InsertBill(c.type, serial, c.head, c.lines, lines);

        // The line shown last, found by its code's ending: the first line that holds the text.
        const TShownLines all = Open(c.type, serial, c.codeFields, QString());
        ASSERT_EQ(all.rows.size(), 3u);
        const QString text = all.rows.back()[c.locatedBy].right(6);
        ASSERT_FALSE(text.isEmpty());
        int expected = -1;
        for (size_t row = 0; row < all.rows.size() && expected < 0; ++row)
            for (const QString& held : all.rows[row])
                if (held.contains(text, Qt::CaseInsensitive)) expected = int(row);
        ASSERT_EQ(expected, 2) << text.toStdString();
        EXPECT_EQ(Open(c.type, serial, c.codeFields, text.toLower()).current, expected);
    }
    EXPECT_EQ(Errors, QStringList());
}
