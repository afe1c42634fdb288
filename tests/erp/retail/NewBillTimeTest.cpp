// A new bill is dated and stamped when it is begun, by the server's clock, whatever time the
// client kept since the sign-in: the till's sale and return and the shop transfer, each on the
// bill base.

#include "tests/erp/workspace/StockFixture.h"

#include "core/DmGlobal.h"
#include "erp/retail/FormMoveEdit.h"
#include "erp/retail/FormRetailEdit.h"
#include "platform/data/DataSource.h"
#include "tests/support/Widgets.h"

#include <QDateTime>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace kvo::test;

class NewBillTime : public TStockTest {};

TEST_F(NewBillTime, ANewBillIsStampedWhenItIsBegunNotWhenTheUserSignedIn) {
    struct Kind {
        QString type;
        std::function<std::unique_ptr<TFormBillEditBase>()> make;
        const char* head;
        QString stamp;
    };
    const Kind kinds[] = {
        {u"零售出库单"_s, [] { return std::make_unique<TFormRetailEdit>(); }, "DsRetail", u"ModifyTime"_s},
        {u"零售退货入库单"_s, [] { return std::make_unique<TFormRetailEdit>(); }, "DsRetail",
         u"ModifyTime"_s},
        {u"外部调拨单"_s, [] { return std::make_unique<TFormMoveEdit>(); }, "DsMove", u"FromModifyTime"_s},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.type.toStdString());
        // Signed in the day before; nothing read the server's time since.
        const QDateTime signedIn = QDateTime::currentDateTime().addDays(-1);
        Global->SetRapidServerTime(signedIn);
        QDateTime begun = QDateTime::currentDateTime();
        begun.setTime(QTime(begun.time().hour(), begun.time().minute(), begun.time().second()));
        const std::unique_ptr<TFormBillEditBase> dialog = k.make();
        dialog->Open(k.type, QString());
        TClientDataSet* head = Child<TDataSource>(dialog.get(), k.head)->DataSet();
        ASSERT_TRUE(Text(head, u"SerialNo"_s).isEmpty()) << "a new bill";
        const QDateTime stamped = head->FieldByName(k.stamp)->AsDateTime();
        EXPECT_GE(stamped, begun);
        EXPECT_LE(stamped, QDateTime::currentDateTime());
        EXPECT_EQ(head->FieldByName(u"BillDate"_s)->AsDateTime(), QDateTime(stamped.date(), QTime(0, 0)));
        EXPECT_EQ(Errors, QStringList());
    }
}
