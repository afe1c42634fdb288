#pragma once

// The sheet an export writes: titles, records with Chinese text, a "=1+1" text, numbers, dates,
// a sum row, fills, borders, widths and a frozen title row. Shared by the reader and the
// LibreOffice tests.
#include "platform/office/SpreadsheetWorkbook.h"

#include <QDate>
#include <QDateTime>

inline void BuildExportSheet(TSpreadsheetWorkbook& book) {
    TSpreadsheetSheet& s = book.sheet(0);
    TSpreadsheetStyles& st = book.styles();
    const int title = st.add({.bold = true,
                              .fillColor = QColor(225, 255, 255),
                              .border = TBorderLine::Thin,
                              .horizontalAlignment = THorizontalAlignment::Center});
    const int cell = st.add({.border = TBorderLine::Thin});
    const int money = st.derive(cell, {.numberFormat = QStringLiteral("#,##0.00")});
    const int sum = st.add({.fillColor = QColor(255, 255, 193), .border = TBorderLine::Thin});
    const int sumMoney = st.derive(money, {.fillColor = QColor(255, 255, 193)});
    const QStringList titles = {QStringLiteral("商品名称"), QStringLiteral("数量"), QStringLiteral("金额"),
                                QStringLiteral("日期"),     QStringLiteral("时间"), QStringLiteral("启用"),
                                QStringLiteral("串号")};
    for (int c = 0; c < titles.size(); ++c)
        s.setText(1, c + 1, titles[c], title);
    const QVariant rows[3][7] = {
        {QStringLiteral("华为 Mate 60"), 2, 12999.5, QDate(2024, 2, 29),
         QDateTime(QDate(2024, 3, 1), QTime(9, 30, 15)), true, QStringLiteral("860012345678901")},
        {QStringLiteral("=1+1"), 1, -0.25, QDate(1999, 12, 31),
         QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58)), false, QStringLiteral("0012")},
        {QStringLiteral("  两端空格 "), 10, 1234567.891, QDate(2000, 1, 1),
         QDateTime(QDate(2000, 1, 1), QTime(0, 0, 1)), true, QStringLiteral("引号\"与,逗号")},
    };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 7; ++c)
            s.setValue(r + 2, c + 1, rows[r][c], c == 2 ? money : cell);
    for (int c = 1; c <= 7; ++c)
        s.setStyle(5, c, sum);
    s.setSumFormula(5, 2, 2, 4, sum);
    s.setSumFormula(5, 3, 2, 4, sumMoney);
    s.setText(5, 1, QStringLiteral("合计"), sum);
    s.autoFitColumns(1, 7);
    s.freezePanes(1);
}
