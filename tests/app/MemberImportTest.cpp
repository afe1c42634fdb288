// The orders of a member import their lines only once the member is there: "导入明细" clicked on
// a new order without one says so before anything opens (no menu, no file dialog, no sheet).

#include "tests/erp/workspace/StockFixture.h"

#include "erp/gifts/FormGiftExchangeIndentEdit.h"
#include "erp/orders/FormO2OIndentEdit.h"
#include "tests/support/Widgets.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace kvo::test;

class MemberImport : public TStockTest {};

TEST_F(MemberImport, AnOrderWithoutAMemberRefusesTheImportBeforeAnythingOpens) {
    const struct {
        QString billType;
        std::function<std::unique_ptr<TFormBillEditBase>()> form;
    } cases[] = {
        {u"礼品兑换订单"_s, [] { return std::make_unique<TFormGiftExchangeIndentEdit>(); }},
        {u"零售订单"_s, [] { return std::make_unique<TFormO2OIndentEdit>(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.billType.toStdString());
        Errors.clear();
        QStringList opened;
        Files = [&](const TFileRequest& r) {
            opened << u"file dialog "_s + r.Caption;
            return QString();
        };
        Dialogs = [&](QDialog& d) {
            opened << QString::fromLatin1(d.metaObject()->className());
            return int(QDialog::Rejected);
        };
        std::unique_ptr<TFormBillEditBase> d = c.form();
        d->Open(c.billType, QString());
        ShowActive(d.get());
        // A menu that opens is noted and closed again, so that the click returns.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                opened << u"menu"_s;
                menu->close();
            }
        });
        watch.start(10);
        QTest::mouseClick(Child<QToolButton>(d.get(), "ToolButtonImportDtl"), Qt::LeftButton);
        watch.stop();
        EXPECT_EQ(Errors, QStringList{u"请先输入会员手机号"_s});
        EXPECT_EQ(opened, QStringList());
        Files = nullptr;
        Dialogs = nullptr;
    }
}
