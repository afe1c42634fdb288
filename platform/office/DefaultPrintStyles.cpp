#include "platform/office/DefaultPrintStyles.h"

#include "platform/data/ClientDataSet.h"
#include "platform/office/ExcelStyle.h"
#include "platform/office/OfficeError.h"
#include "platform/office/SpreadsheetWorkbook.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

QByteArray billTemplate(const QString& billType) {
    TClientDataSet lines;
    const struct {
        const char* name;
        TFieldType type;
        const char* label;
    } columns[] = {{"ProductCode", ftString, "商品编码"},
                   {"ProductName", ftString, "商品名称"},
                   {"UniqueCode", ftString, "唯一码"},
                   {"Quantity", ftInteger, "数量"},
                   {"Price", ftFloat, "单价"},
                   {"Total", ftFloat, "金额"}};
    for (const auto& col : columns)
        lines.FieldDefs()->Add(QString::fromLatin1(col.name), col.type, 60);
    lines.CreateDataSet();
    for (const auto& col : columns)
        lines.FieldByName(QString::fromLatin1(col.name))->setDisplayLabel(QString::fromUtf8(col.label));
    using Kind = TStyleControl::Kind;
    auto input = [](int col, const char* caption, int width = 1) {
        return TStyleControl{Kind::Input, col, width, QString::fromUtf8(caption)};
    };
    TExcelStyle style;
    style.setModuleName(billType);
    style.setPages({TStylePage{{input(0, "单据编号"), input(1, "单据日期"), input(2, "单据类别"),
                                input(0, "门店"), input(1, "仓库"), input(2, "经手人"),
                                TStyleControl{Kind::Related, 0, 3, u"明细"_s, &lines, u"Quantity;Total"_s},
                                input(0, "备注", 3)}}});
    TSpreadsheetWorkbook book;
    style.Build(book);
    // Bill numbers, product names and serial numbers need more room than the form's default width.
    const double widths[] = {12, 22, 24, 12, 12, 16};
    for (int c = 0; c < 6; ++c)
        book.sheet(0).setColumnWidth(c + 1, widths[c]);
    return book.saveXlsxData(true);
}

// A counter receipt: the head, the lines ("明细") and how the customer paid ("支付"), with the
// labels of the till's and the service sales' data sets.
QByteArray receiptTemplate(const QString& billType, bool services) {
    struct Column {
        const char* name;
        TFieldType type;
        const char* label;
    };
    auto declare = [](TClientDataSet& ds, std::initializer_list<Column> columns) {
        for (const Column& col : columns)
            ds.FieldDefs()->Add(QString::fromLatin1(col.name), col.type, 60);
        ds.CreateDataSet();
        for (const Column& col : columns)
            ds.FieldByName(QString::fromLatin1(col.name))->setDisplayLabel(QString::fromUtf8(col.label));
    };
    TClientDataSet lines, pays;
    if (services)
        declare(lines, {{"ShopProductName", ftString, "服务全称"},
                        {"Quantity", ftInteger, "数量"},
                        {"Price", ftFloat, "单价"},
                        {"Total", ftFloat, "金额"}});
    else
        declare(lines, {{"ShopProductName", ftString, "商品全称"},
                        {"UniqueCode", ftString, "唯一码"},
                        {"Quantity", ftInteger, "数量"},
                        {"Price", ftFloat, "单价"},
                        {"Total", ftFloat, "金额"}});
    declare(pays, {{"PayType", ftString, "支付方式"}, {"PayTotal", ftFloat, "支付金额"}});
    using Kind = TStyleControl::Kind;
    auto input = [](int col, const char* caption, int width = 1) {
        return TStyleControl{Kind::Input, col, width, QString::fromUtf8(caption)};
    };
    TExcelStyle style;
    style.setModuleName(billType);
    QList<TStyleControl> controls{input(0, "单据编号"),
                                  input(1, "单据日期"),
                                  input(2, "门店"),
                                  input(0, "会员手机号"),
                                  input(1, "顾客姓名"),
                                  input(2, "经手人"),
                                  TStyleControl{Kind::Related, 0, 3, u"明细"_s, &lines, u"Quantity;Total"_s},
                                  TStyleControl{Kind::Related, 0, 3, u"支付"_s, &pays, u"PayTotal"_s},
                                  input(0, "金额")};
    if (!services) controls.append(input(1, "赊欠金额"));
    controls.append(input(0, "门店地址", 2));
    controls.append(input(2, "门店电话"));
    controls.append(input(0, "备注", 3));
    style.setPages({TStylePage{controls}});
    TSpreadsheetWorkbook book;
    style.Build(book);
    const double widths[] = {24, 22, 16, 12, 12, 16};
    for (int c = 0; c < 6; ++c)
        book.sheet(0).setColumnWidth(c + 1, widths[c]);
    return book.saveXlsxData(true);
}

} // namespace

QList<QPair<QString, QByteArray>> DefaultBillPrintStyles() {
    QList<QPair<QString, QByteArray>> out;
    for (const char* bill : {"采购入库单", "采购退货出库单", "批发出库单", "批发退货入库单", "内部转仓单",
                             "外部调拨单", "收款单", "付款单"}) {
        const QString type = QString::fromUtf8(bill);
        out.append({type + u".xlt"_s, billTemplate(type)});
    }
    // Counter bills print as receipts: lines and pay lines.
    for (const char* bill : {"零售出库单", "零售退货入库单"})
        out.append({QString::fromUtf8(bill) + u".xlt"_s, receiptTemplate(QString::fromUtf8(bill), false)});
    for (const char* bill : {"增值服务销售单", "增值服务退货单"})
        out.append({QString::fromUtf8(bill) + u".xlt"_s, receiptTemplate(QString::fromUtf8(bill), true)});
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
