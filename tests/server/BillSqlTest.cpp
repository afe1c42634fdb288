// The parts bill tables share are written into a schema step's text exactly, so that a step
// written with them creates what it did when written in full.

#include "server/BillSchema.h"
#include "server/ServerDb.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace kvo;

// Checks how BillSql turns part names in braces into column definitions, first as text and then in
// SQLite. The first two tests draw the line between braces that stay, such as a GUID in a literal,
// and a name that is refused with an exception. The third creates four tables from the parts and
// reads their columns back, so a wrong or misplaced column shows there.
TEST(BillSql, PartsAreWrittenInAndOtherBracesStay) {
    struct Case {
        const char* sql;
        const char* expected;
    };
    // A part ends without a comma or line break, so the text around it has to supply them; two
    // parts side by side simply run together.
    const Case cases[] = {
        {"CREATE TABLE T (\n  {BillKey},\n  X INTEGER);",
         "CREATE TABLE T (\n  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,\n"
         "  SerialNo VARCHAR(30) NOT NULL COLLATE NOCASE,\n  X INTEGER);"},
        {"  {Codes})", "  UniqueCode VARCHAR(30) NOT NULL DEFAULT '' COLLATE NOCASE,\n"
                       "  AuxCode VARCHAR(30) NOT NULL DEFAULT '' COLLATE NOCASE)"},
        {"{BillKey}{BillKey}", "CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,\n"
                               "  SerialNo VARCHAR(30) NOT NULL COLLATE NOCASE"
                               "CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,\n"
                               "  SerialNo VARCHAR(30) NOT NULL COLLATE NOCASE"},
        // A GUID in a literal, a brace never closed and plain text are left alone.
        {"VALUES ('{C10D0000-0000-4000-8000-000000000001}')",
         "VALUES ('{C10D0000-0000-4000-8000-000000000001}')"},
        {"SELECT '{' AS A", "SELECT '{' AS A"},
        {"SELECT 1;", "SELECT 1;"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(server::bill_schema::BillSql(c.sql), c.expected) << c.sql;
}

TEST(BillSql, AMisspeltPartIsRefusedByName) {
    try {
        server::bill_schema::BillSql("CREATE TABLE T (\n  {BilKey});");
        FAIL() << "a misspelt part was taken";
    } catch (const std::invalid_argument& e) {
        // Only the name with its braces is looked for, so the rest of the message may be reworded.
        EXPECT_NE(std::string(e.what()).find("{BilKey}"), std::string::npos) << e.what();
    }
}

// Every part makes valid SQL where the steps use it: a head, its lines and the stock records.
TEST(BillSql, TablesWrittenWithEveryColumnPartAreCreated) {
    QTemporaryDir dir;
    server::ServerDb db(dir.filePath(u"t.sqlite"_s), false);
    // The primary keys of H and O name columns that only the parts declare, so SQLite rejects the
    // script if BillHead or BillKey loses one.
    db.execScript(QString::fromStdString(server::bill_schema::BillSql(R"SQL(
CREATE TABLE H (
  {BillHead},
  {Stamps},
  PRIMARY KEY (CompanyCode, SerialNo));
CREATE TABLE O (
  {BillKey},
  {OrderStamps},
  PRIMARY KEY (CompanyCode, SerialNo));
CREATE TABLE L (
  {LineKey},
  {Codes});
CREATE TABLE S (
  {Received},
  {InQuantities},
  {Issued},
  {RecordNotes});
)SQL")));
    const QStringList expected = {
        u"H:CompanyCode,SerialNo,NodeId,BillType,BillDate,Handler,Note,State,"
        u"ModifyUser,ModifyTime,ApproveUser,Approvetime"_s,
        u"O:CompanyCode,SerialNo,Handler,Note,State,ModifyUser,ModifyTime,"
        u"ApproveUser,ApproveTime"_s,
        u"L:LineId,CompanyCode,SerialNo,UniqueCode,AuxCode"_s,
        u"S:InBillType,InSerialNo,InBillDate,FirstInBillDate,InQuantity,"
        u"InRemainQuantity,FirstInPrice,InPrice,OutBillType,OutSerialNo,OutBillDate,"
        u"Note,Remark,AppendTime"_s};
    for (const QString& table : expected) {
        const QString name = table.section(u':', 0, 0);
        // The inner query sorts by cid because group_concat joins rows as they come. A table that
        // does not exist gives no rows, and the empty list then matches no entry.
        const QString columns =
            db.scalar(
                  u"SELECT group_concat(name, ',') FROM (SELECT name FROM pragma_table_info('%1') ORDER BY cid)"_s
                      .arg(name))
                .toString();
        EXPECT_EQ(name + u':' + columns, table);
    }
}
