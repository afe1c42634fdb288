#include "platform/office/DefaultPrintStyles.h"

#include "platform/data/ClientDataSet.h"
#include "platform/office/ExcelStyle.h"
#include "platform/office/OfficeError.h"
#include "platform/office/SpreadsheetWorkbook.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <cstddef>

using namespace Qt::StringLiterals;

namespace {

struct Column {
    const char* name;
    TFieldType type;
    const char* label;
};

// A stand-in for a bill's detail band: the labels its markers name. Amounts are money (ftCurrency):
// their cells and totals print with two decimals and thousands, as the bill shows them; counts
// with thousands.
void declare(TClientDataSet& ds, std::initializer_list<Column> columns) {
    for (const Column& col : columns)
        ds.FieldDefs()->Add(QString::fromLatin1(col.name), col.type, 60);
    ds.CreateDataSet();
    for (const Column& col : columns) {
        TField* f = ds.FieldByName(QString::fromLatin1(col.name));
        f->setDisplayLabel(QString::fromUtf8(col.label));
        if (col.type == ftInteger) f->setDisplayFormat(u"###,###,###,##0"_s);
    }
}

TStyleControl input(int col, const char* caption, int width = 1) {
    return TStyleControl{TStyleControl::Kind::Input, col, width, QString::fromUtf8(caption)};
}

// Every column declared, however many.
TStyleControl band(const QString& name, TClientDataSet& ds, const QString& sums) {
    QStringList columns;
    for (const TField* f : *ds.Fields())
        columns.append(f->FieldName());
    return TStyleControl{TStyleControl::Kind::Related, 0, 3, name, &ds, sums, columns};
}

// The template of one form: its controls, the sheet columns (six, or as many as a band of lines
// has) widened for numbers, names and serial numbers: a product code of 13 digits and a 15-digit
// code on one line, a long name wrapped in rows as tall as it needs when filled.
template <std::size_t N>
QByteArray build(const QString& billType, const QList<TStyleControl>& controls, const double (&widths)[N]) {
    static_assert(N >= 6, "the head's three captions and values take six columns");
    TExcelStyle style;
    style.setModuleName(billType);
    style.setFitWidths(true);
    style.setPages({TStylePage{controls}});
    TSpreadsheetWorkbook book;
    style.Build(book);
    for (std::size_t c = 0; c < N; ++c)
        book.sheet(0).setColumnWidth(int(c) + 1, widths[c]);
    return book.saveXlsxData(true);
}

// Purchases and sales to partners: the head, the partner, the lines with prices.
QByteArray inOutTemplate(const QString& billType) {
    TClientDataSet lines;
    declare(lines, {{"ProductCode", ftString, "商品编码"},
                    {"ShopProductName", ftString, "商品全称"},
                    {"UniqueCode", ftString, "唯一码"},
                    {"Quantity", ftInteger, "数量"},
                    {"Price", ftCurrency, "单价"},
                    {"Total", ftCurrency, "金额"}});
    return build(billType,
                 {input(0, "单据编号"), input(1, "单据日期"), input(2, "单据类别"), input(0, "往来单位", 2),
                  input(2, "经手人"), input(0, "门店"), input(1, "仓库"), input(2, "金额"),
                  band(u"明细"_s, lines, u"Quantity;Total"_s), input(0, "备注", 3)},
                 {16, 30, 20, 12, 14, 16});
}

// Moves between depots: where from, where to, the lines without prices.
QByteArray transferTemplate(const QString& billType, bool betweenShops) {
    TClientDataSet lines;
    declare(lines, {{"ProductCode", ftString, "商品编码"},
                    {"ShopProductName", ftString, "商品全称"},
                    {"UniqueCode", ftString, "唯一码"},
                    {"Quantity", ftInteger, "数量"},
                    {"Remark", ftString, "明细摘要"}});
    QList<TStyleControl> controls{input(0, "单据编号"), input(1, "单据日期"), input(2, "单据类别")};
    if (betweenShops)
        controls << input(0, "调出门店") << input(1, "调出仓库") << input(2, "经手人") << input(0, "调入门店")
                 << input(1, "调入仓库");
    else
        controls << input(0, "门店") << input(1, "转出仓库") << input(2, "转入仓库") << input(0, "经手人");
    controls << band(u"明细"_s, lines, u"Quantity"_s) << input(0, "备注", 3);
    return build(billType, controls, {16, 30, 20, 12, 20, 16});
}

// Receipts and payments: the partner, the account, the open lines settled.
QByteArray paymentTemplate(const QString& billType) {
    TClientDataSet lines;
    declare(lines, {{"IncBillType", ftString, "结算单据类别"},
                    {"IncSerialNo", ftString, "结算单据编号"},
                    {"IncBillDate", ftDateTime, "结算单据日期"},
                    {"ShopProductName", ftString, "商品全称"},
                    {"IncQuantity", ftInteger, "数量"},
                    {"DecTotal", ftCurrency, "本次结算金额"}});
    return build(billType,
                 {input(0, "单据编号"), input(1, "单据日期"), input(2, "单据类别"), input(0, "往来单位", 2),
                  input(2, "经手人"), input(0, "银行账户"), input(1, "门店"), input(2, "金额"),
                  band(u"明细"_s, lines, u"DecTotal"_s), input(0, "备注", 3)},
                 {14, 22, 14, 24, 10, 16});
}

// A counter receipt: the head, the lines ("明细") and how the customer paid ("支付"), with the
// labels of the till's and the service sales' data sets.
QByteArray receiptTemplate(const QString& billType, bool services) {
    TClientDataSet lines, pays;
    if (services)
        declare(lines, {{"ShopProductName", ftString, "服务全称"},
                        {"Quantity", ftInteger, "数量"},
                        {"Price", ftCurrency, "单价"},
                        {"Total", ftCurrency, "金额"}});
    else
        declare(lines, {{"ShopProductName", ftString, "商品全称"},
                        {"UniqueCode", ftString, "唯一码"},
                        {"Quantity", ftInteger, "数量"},
                        {"Price", ftCurrency, "单价"},
                        {"Total", ftCurrency, "金额"}});
    declare(pays, {{"PayType", ftString, "支付方式"}, {"PayTotal", ftCurrency, "支付金额"}});
    QList<TStyleControl> controls{input(0, "单据编号"),
                                  input(1, "单据日期"),
                                  input(2, "门店"),
                                  input(0, "会员手机号"),
                                  input(1, "顾客姓名"),
                                  input(2, "经手人"),
                                  band(u"明细"_s, lines, u"Quantity;Total"_s),
                                  band(u"支付"_s, pays, u"PayTotal"_s),
                                  input(0, "金额")};
    if (!services) controls.append(input(1, "赊欠金额"));
    controls.append(input(0, "门店地址", 2));
    controls.append(input(2, "门店电话"));
    controls.append(input(0, "备注", 3));
    return build(billType, controls, {30, 20, 16, 12, 14, 16});
}

// The pick-up of a repaired device ("售后工单取机"), printed for the customer as a receipt: the
// work order, the customer and his device, the parts used ("明细") and how he paid ("支付"), with
// the labels of the work order's row, its repair lines and its pay lines.
QByteArray pickUpTemplate() {
    TClientDataSet lines, pays;
    declare(lines, {{"ShopProductName", ftString, "商品全称"},
                    {"UniqueCode", ftString, "唯一码"},
                    {"Quantity", ftInteger, "数量"},
                    {"Price", ftCurrency, "单价"},
                    {"Total", ftCurrency, "金额"}});
    declare(pays, {{"PayType", ftString, "支付方式"}, {"PayTotal", ftCurrency, "支付金额"}});
    return build(u"售后工单取机"_s,
                 {input(0, "单据编号"), input(1, "受理日期"), input(2, "取机日期"), input(0, "顾客姓名"),
                  input(1, "顾客电话"), input(2, "经手人"), input(0, "商品品牌"), input(1, "商品名称"),
                  input(2, "唯一码"), band(u"明细"_s, lines, u"Quantity;Total"_s),
                  band(u"支付"_s, pays, u"PayTotal"_s), input(0, "实收费用"), input(1, "门店"),
                  input(0, "门店地址", 2), input(2, "门店电话"), input(0, "取机备注", 3)},
                 {30, 20, 16, 12, 14, 16});
}

// The acceptance of a device for repair ("售后工单受理"), handed to the customer: who brought
// which device with which fault, how it is handled, where to ask; with the labels of the
// acceptance record.
QByteArray acceptanceTemplate() {
    return build(u"售后工单受理"_s,
                 {input(0, "单据编号"), input(1, "受理日期"), input(2, "门店"), input(0, "顾客姓名"),
                  input(1, "顾客电话"), input(2, "经销商"), input(0, "商品类别"), input(1, "商品品牌"),
                  input(2, "商品名称"), input(0, "唯一码"), input(1, "购买日期"), input(2, "是否保修"),
                  input(0, "故障描述", 3), input(0, "处理方式"), input(1, "检测工程师"),
                  input(2, "受理制单人"), input(0, "受理备注", 3), input(0, "门店地址", 2),
                  input(2, "门店电话")},
                 {14, 22, 14, 20, 14, 20});
}

// The head of a manufacturer's bill: the bill, the shop, the manufacturer and its contact. The
// number and the names span two columns, over the narrow columns of the lines' brand and name.
QList<TStyleControl> factoryHead() {
    return {input(0, "单据编号", 2), input(2, "单据日期"),   input(0, "厂家", 2),
            input(2, "门店"),        input(0, "仓库联系人"), input(1, "仓库手机"),
            input(2, "电话"),        input(0, "地址", 2),    input(2, "传真")};
}

// The devices sent to the manufacturer ("售后返厂单"): one line per work order, with what the
// manufacturer needs to know of it (the customer stays with the shop), and the parcel.
QByteArray toFactoryTemplate() {
    TClientDataSet lines;
    declare(lines, {{"CSFromCustomSerialNo", ftString, "工单编号"},
                    {"ProductBrand", ftString, "商品品牌"},
                    {"ProductName", ftString, "商品名称"},
                    {"UniqueCode", ftString, "唯一码"},
                    {"Guarantee", ftString, "是否保修"},
                    {"FaultDiscribe", ftString, "故障描述"},
                    {"Remark", ftString, "摘要"}});
    QList<TStyleControl> controls = factoryHead();
    controls << input(0, "快递公司") << input(1, "快递单号") << band(u"明细"_s, lines, QString())
             << input(0, "备注", 3);
    return build(u"售后返厂单"_s, controls, {22, 12, 18, 17, 12, 22, 14});
}

// The waybill of the parcel to the manufacturer ("售后返厂快递单"): the carrier and number, the
// sending shop, the receiver and his address, from the bill's head alone.
QByteArray toFactoryExpressTemplate() {
    return build(u"售后返厂快递单"_s,
                 {input(0, "快递公司"), input(1, "快递单号"), input(2, "单据编号"), input(0, "门店"),
                  input(1, "单据日期"), input(0, "厂家", 2), input(2, "电话"), input(0, "仓库联系人"),
                  input(1, "仓库手机"), input(2, "传真"), input(0, "地址", 3), input(0, "备注", 3)},
                 {14, 22, 12, 22, 12, 22});
}

// The devices back from the manufacturer ("售后返回单"): per work order the device, the customer
// it goes back to, a swapped device's new code and the manufacturer's fee, summed as money.
QByteArray fromFactoryTemplate() {
    TClientDataSet lines;
    declare(lines, {{"CSFromCustomSerialNo", ftString, "工单编号"},
                    {"ProductBrand", ftString, "商品品牌"},
                    {"ProductName", ftString, "商品名称"},
                    {"UniqueCode", ftString, "唯一码"},
                    {"CustomName", ftString, "顾客姓名"},
                    {"NewUniqueCode", ftString, "新唯一码"},
                    {"FactoryFee", ftCurrency, "厂家收费"},
                    {"Remark", ftString, "摘要"}});
    QList<TStyleControl> controls = factoryHead();
    controls << band(u"明细"_s, lines, u"FactoryFee"_s) << input(0, "备注", 3);
    return build(u"售后返回单"_s, controls, {22, 12, 18, 17, 12, 17, 12, 14});
}

// An attendance request ("考勤申请单"): who is away, why, from when to when, and the answer.
QByteArray workExceptionTemplate() {
    return build(u"考勤申请单"_s,
                 {input(0, "单据编号"), input(1, "门店"), input(2, "员工"), input(0, "申请类别"),
                  input(1, "开始日期"), input(2, "结束日期"), input(0, "申请备注", 3), input(0, "审批结果"),
                  input(1, "审核人"), input(2, "审核时间"), input(0, "审批备注", 3)},
                 {12, 22, 12, 20, 12, 22});
}

} // namespace

QList<QPair<QString, QByteArray>> DefaultBillPrintStyles() {
    QList<QPair<QString, QByteArray>> out;
    for (const char* bill : {"采购入库单", "采购退货出库单", "批发出库单", "批发退货入库单"})
        out.append({QString::fromUtf8(bill) + u".xlt"_s, inOutTemplate(QString::fromUtf8(bill))});
    out.append({u"内部转仓单.xlt"_s, transferTemplate(u"内部转仓单"_s, false)});
    out.append({u"外部调拨单.xlt"_s, transferTemplate(u"外部调拨单"_s, true)});
    for (const char* bill : {"收款单", "付款单"})
        out.append({QString::fromUtf8(bill) + u".xlt"_s, paymentTemplate(QString::fromUtf8(bill))});
    // Counter bills print as receipts: lines and pay lines.
    for (const char* bill : {"零售出库单", "零售退货入库单"})
        out.append({QString::fromUtf8(bill) + u".xlt"_s, receiptTemplate(QString::fromUtf8(bill), false)});
    for (const char* bill : {"增值服务销售单", "增值服务退货单"})
        out.append({QString::fromUtf8(bill) + u".xlt"_s, receiptTemplate(QString::fromUtf8(bill), true)});
    out.append({u"售后工单取机.xlt"_s, pickUpTemplate()});
    // The after-sales bills and the attendance request print through templates of fixed names.
    out.append({u"售后工单受理.xlt"_s, acceptanceTemplate()});
    out.append({u"售后返厂单.xlt"_s, toFactoryTemplate()});
    out.append({u"售后返厂快递单.xlt"_s, toFactoryExpressTemplate()});
    out.append({u"售后返回单.xlt"_s, fromFactoryTemplate()});
    out.append({u"考勤申请单.xlt"_s, workExceptionTemplate()});
    return out;
}

QStringList WriteDefaultBillPrintStyles(const QString& folder) {
    QDir().mkpath(folder);
    QStringList written;
    for (const auto& [name, data] : DefaultBillPrintStyles()) {
        const QString path = QDir(folder).filePath(name);
        if (QFileInfo::exists(path)) continue;
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
            throw EOfficeError(
                u"无法保存文件“%1”：%2"_s.arg(QDir::toNativeSeparators(path), out.errorString()));
        written.append(name);
    }
    return written;
}
