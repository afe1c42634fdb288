/*
 * Collects the repair history of one device by searching outward from a code. Open asks the server
 * for the orders that carry a code as old or new code, lists them, and queues each further code
 * found on them until none is left. OpenRow and the export then work on the rows that Open filled.
 * Two sets keep the search finite: one of codes already queued, one of orders already listed.
 */
#include "aftersales/FormCSUniqueCodeHistory.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "erp/workspace/DmBill.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/HourGlass.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/SumDBGrid.h"

#include <QLabel>
#include <QSet>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Fields copied by value under the same name, so each must exist both in the declared list and in
// the server's answer. Mobile is missing here because Open copies it as text.
const QStringList Copied = {u"BillDate"_s,     u"SerialNo"_s,    u"NodeName"_s,   u"CustomName"_s,
                            u"ProductBrand"_s, u"ProductName"_s, u"UniqueCode"_s, u"NewUniqueCode"_s,
                            u"Guarantee"_s,    u"ProcessMode"_s, u"Progress"_s};

} // namespace

TFormCSUniqueCodeHistory::TFormCSUniqueCodeHistory(QWidget* Parent, TDmGlobal* Global)
    : TFormCodeHistory(Parent, Global) {
    setObjectName(u"FormCSUniqueCodeHistory"_s);
    setWindowTitle(u"维修历史"_s);
    TClientDataSet* rows = DeclareDataSet(this, u"CdsCS"_s,
                                          {{u"BillDate", u"单据日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
                                           {u"SerialNo", u"单据编号", ftWideString, 30},
                                           {u"NodeName", u"门店", ftWideString, 60},
                                           {u"Mobile", u"会员手机号", ftWideString, 20},
                                           {u"CustomName", u"顾客姓名", ftWideString, 30},
                                           {u"ProductBrand", u"商品品牌", ftWideString, 30},
                                           {u"ProductName", u"商品名称", ftWideString, 60},
                                           {u"UniqueCode", u"唯一码", ftWideString, 30},
                                           {u"NewUniqueCode", u"新唯一码", ftWideString, 30},
                                           {u"Guarantee", u"是否保修", ftWideString, 10},
                                           {u"ProcessMode", u"处理方式", ftWideString, 10},
                                           {u"Progress", u"进度", ftWideString, 10}});
    SetRows(rows, u"DsCS"_s);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        MakeTitlePanel(this, u"维修历史"_s, this, [this] { this->Global().ShowHelpDoc(u"维修历史"_s); }));
    layout->addWidget(ToolBar());
    for (const QString& note :
         {u"如果售后工单更换了新唯一码，会自动对新唯一码的维修记录进行跟踪，合并显示在下面的列表中。"_s,
          u"如果要查询唯一码的销售情况，请点击【进销存】-> 常用查询 -> 唯一码查询。"_s}) {
        QLabel* label = Make<QLabel>(QString());
        label->setText(note);
        label->setStyleSheet(u"color: purple;"_s);
        layout->addWidget(label);
    }
    layout->addWidget(MakeGrid(u"SumDBGridCS"_s), 1);
    resize(900, 480);
}

// Example: A was swapped for B and later B for C. Opening B finds the order A to B and the order B
// to C, which queue A and C. Asking those two brings the same orders again, which are skipped, and
// the loop ends with two rows.
void TFormCSUniqueCodeHistory::Open(const QString& UniqueCode) {
    const THourGlass hourGlass;
    RestartRows(UniqueCode);
    m_asked.clear();
    TClientDataSet* list = Rows();
    QStringList codes{NormalizeUniqueCode(UniqueCode)};
    // Codes are compared case folded, so "ab1" and "AB1" count as one. The starting code is
    // entered at once, or the first order found would queue it again.
    QSet<QString> listedCodes{codes.first().toCaseFolded()};
    QSet<QString> orders;
    IKvoErpWeb* erp = Global().RIOErpWeb();
    const QString loginId = Global().LoginId();
    // The list grows while it is walked: each new code found is asked in its turn.
    for (qsizetype i = 0; i < codes.size(); ++i) {
        // A copy, not a reference: appending to the list further down may move its storage while
        // this code is still in use.
        const QString c = codes[i];
        m_asked << c;
        TClientDataSet rows;
        // Both columns are asked, since the code may be the one handed in or the one given in
        // exchange.
        rows.setData(UnpackVariant(erp->GetCSBill(loginId,
                                                  u"%1 or %2"_s.arg(FilterUniqueCode(u"UniqueCode"_s, c),
                                                                    FilterUniqueCode(u"NewUniqueCode"_s, c)),
                                                  QString()))
                         .toByteArray());
        for (rows.First(); !rows.Eof(); rows.Next()) {
            const QString serial = rows.FieldByName(u"SerialNo"_s)->AsString();
            // An order with two codes comes back for each of them. Skipping it whole loses
            // nothing, because its codes were looked at when it was first listed.
            if (orders.contains(serial)) continue;
            orders.insert(serial);
            list->Append();
            for (const QString& f : Copied)
                list->FieldByName(f)->setValue(rows.FieldByName(f)->Value());
            list->FieldByName(u"Mobile"_s)->setAsString(rows.FieldByName(u"Mobile"_s)->AsString());
            list->Post();
            for (const QString& f : {u"UniqueCode"_s, u"NewUniqueCode"_s}) {
                const QString code = rows.FieldByName(f)->AsString().trimmed();
                // Most orders have no new code, and an empty one must not be asked.
                if (code.isEmpty() || listedCodes.contains(code.toCaseFolded())) continue;
                listedCodes.insert(code.toCaseFolded());
                codes << code;
            }
        }
    }
    ShowRows();
}

// The module is needed only for this call and lives on the stack. The result is whatever OpenBill
// reports, handed on to the base.
bool TFormCSUniqueCodeHistory::OpenRow() {
    TDmBill bill(&Global());
    return bill.OpenBill(u"售后工单"_s, Rows()->FieldByName(u"SerialNo"_s)->AsString(),
                         Rows()->FieldByName(u"UniqueCode"_s)->AsString());
}

void TFormCSUniqueCodeHistory::ToolButtonExportClick() {
    Global().ExportData(Grid(), u"维修历史"_s);
}
