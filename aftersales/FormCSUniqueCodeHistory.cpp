#include "aftersales/FormCSUniqueCodeHistory.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "erp/workspace/DmBill.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/HourGlass.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/SumDBGrid.h"

#include <QLabel>
#include <QSet>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QStringList Copied = {u"BillDate"_s,     u"SerialNo"_s,    u"NodeName"_s,   u"CustomName"_s,
                            u"ProductBrand"_s, u"ProductName"_s, u"UniqueCode"_s, u"NewUniqueCode"_s,
                            u"Guarantee"_s,    u"ProcessMode"_s, u"Progress"_s};

} // namespace

TFormCSUniqueCodeHistory::TFormCSUniqueCodeHistory(QWidget* Parent, TDmGlobal* Global)
    : TFormBase(Parent), m_global(Global) {
    setObjectName(u"FormCSUniqueCodeHistory"_s);
    setWindowTitle(u"维修历史"_s);
    m_cdsCS = DeclareDataSet(this, u"CdsCS"_s,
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
    m_dsCS = new TDataSource(this);
    m_dsCS->setObjectName(u"DsCS"_s);
    m_dsCS->setDataSet(m_cdsCS);
    auto* toolBar = Make<QToolBar>(u"ToolBar1"_s);
    m_open = MakeToolButton(
        u"ToolButtonOpen"_s, u"打开"_s, [this] { ToolButtonOpenClick(); }, toolBar);
    m_export = MakeToolButton(
        u"ToolButtonExport"_s, u"导出"_s, [this] { ToolButtonExportClick(); }, toolBar);
    toolBar->addWidget(m_open);
    toolBar->addWidget(m_export);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(toolBar);
    for (const QString& note :
         {u"如果售后工单更换了新唯一码，会自动对新唯一码的维修记录进行跟踪，合并显示在下面的列表中。"_s,
          u"如果要查询唯一码的销售情况，请点击【进销存】-> 常用查询 -> 唯一码查询。"_s}) {
        QLabel* label = Make<QLabel>(QString());
        label->setText(note);
        label->setStyleSheet(u"color: purple;"_s);
        layout->addWidget(label);
    }
    m_grid = Make<TSumDBGrid>(u"SumDBGridCS"_s);
    m_grid->setReadOnly(true);
    m_grid->setDataSource(m_dsCS);
    m_grid->OnDblClick = [this](TSumDBGrid*) {
        if (m_cdsCS->Active() && !m_cdsCS->IsEmpty()) m_open->click();
    };
    layout->addWidget(m_grid, 1);
    resize(900, 480);
    InnerSetButtonState();
}

TDmGlobal& TFormCSUniqueCodeHistory::Global() const {
    if (m_global) return *m_global;
    if (!::DmGlobal) throw EKvoError(u"尚未登录"_s);
    return *::DmGlobal;
}

void TFormCSUniqueCodeHistory::Open(const QString& UniqueCode) {
    const THourGlass hourGlass;
    m_uniqueCode = UniqueCode;
    m_asked.clear();
    if (m_cdsCS->Active()) m_cdsCS->Close();
    m_cdsCS->setIndexFieldNames(QString());
    m_cdsCS->CreateDataSet();
    m_cdsCS->setLogChanges(false);
    QStringList codes{NormalizeUniqueCode(UniqueCode)};
    QSet<QString> listedCodes{codes.first().toCaseFolded()};
    QSet<QString> orders;
    IKvoErpWeb* erp = Global().RIOErpWeb();
    const QString loginId = Global().LoginId();
    // The list grows while it is walked: each new code found is asked in its turn.
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const QString c = codes[i];
        m_asked << c;
        TClientDataSet rows;
        rows.setData(UnpackVariant(erp->GetCSBill(loginId,
                                                  u"%1 or %2"_s.arg(FilterUniqueCode(u"UniqueCode"_s, c),
                                                                    FilterUniqueCode(u"NewUniqueCode"_s, c)),
                                                  QString()))
                         .toByteArray());
        for (rows.First(); !rows.Eof(); rows.Next()) {
            const QString serial = rows.FieldByName(u"SerialNo"_s)->AsString();
            if (orders.contains(serial)) continue;
            orders.insert(serial);
            m_cdsCS->Append();
            for (const QString& f : Copied)
                m_cdsCS->FieldByName(f)->setValue(rows.FieldByName(f)->Value());
            m_cdsCS->FieldByName(u"Mobile"_s)->setAsString(rows.FieldByName(u"Mobile"_s)->AsString());
            m_cdsCS->Post();
            for (const QString& f : {u"UniqueCode"_s, u"NewUniqueCode"_s}) {
                const QString code = rows.FieldByName(f)->AsString().trimmed();
                if (code.isEmpty() || listedCodes.contains(code.toCaseFolded())) continue;
                listedCodes.insert(code.toCaseFolded());
                codes << code;
            }
        }
    }
    m_cdsCS->setIndexFieldNames(u"BillDate"_s);
    m_cdsCS->First();
    InnerSetButtonState();
    m_grid->AutoColWidth();
}

void TFormCSUniqueCodeHistory::InnerSetButtonState() {
    const bool rows = m_cdsCS->Active() && !m_cdsCS->IsEmpty();
    m_open->setEnabled(rows);
    m_export->setEnabled(rows);
}

void TFormCSUniqueCodeHistory::ToolButtonOpenClick() {
    if (!m_cdsCS->Active() || m_cdsCS->IsEmpty()) return;
    TDmBill bill(&Global());
    if (bill.OpenBill(u"售后工单"_s, m_cdsCS->FieldByName(u"SerialNo"_s)->AsString(),
                      m_cdsCS->FieldByName(u"UniqueCode"_s)->AsString()))
        Open(m_uniqueCode);
}

void TFormCSUniqueCodeHistory::ToolButtonExportClick() {
    Global().ExportData(m_grid, u"维修历史"_s);
}
