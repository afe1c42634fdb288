/*
 * Fills the first sheet of a caller's workbook with fixed data: headings in row 1, records in rows
 * 2 to 4 and totals in row 5. Styles are added to the book first, and cells then refer to them by
 * the returned numbers. The tests compare exact values and positions, so a change here changes
 * their expected results.
 */
#pragma once

// The sheet an export writes: titles, records with Chinese text, a "=1+1" text, numbers, dates,
// a sum row, fills, borders, widths and a frozen title row. Shared by the reader and the
// LibreOffice tests.
#include "platform/office/SpreadsheetWorkbook.h"

#include <QDate>
#include <QDateTime>

using namespace Qt::StringLiterals;

inline void BuildExportSheet(TSpreadsheetWorkbook& book) {
    TSpreadsheetSheet& s = book.sheet(0);
    TSpreadsheetStyles& st = book.styles();
    const int title = st.add({.bold = true,
                              .fillColor = QColor(225, 255, 255),
                              .border = TBorderLine::Thin,
                              .horizontalAlignment = THorizontalAlignment::Center});
    const int cell = st.add({.border = TBorderLine::Thin});
    const int money = st.derive(cell, {.numberFormat = u"#,##0.00"_s});
    const int sum = st.add({.fillColor = QColor(255, 255, 193), .border = TBorderLine::Thin});
    const int sumMoney = st.derive(money, {.fillColor = QColor(255, 255, 193)});
    const QStringList titles = {u"商品名称"_s, u"数量"_s, u"金额"_s, u"日期"_s,
                                u"时间"_s,     u"启用"_s, u"串号"_s};
    for (int c = 0; c < titles.size(); ++c)
        s.setText(1, c + 1, titles[c], title);
    // Values a conversion could spoil: a leap day, leading zeros, spaces at both ends, a quote
    // with a comma.
    const QVariant rows[3][7] = {
        {u"华为 Mate 60"_s, 2, 12999.5, QDate(2024, 2, 29), QDateTime(QDate(2024, 3, 1), QTime(9, 30, 15)),
         true, u"860012345678901"_s},
        {u"=1+1"_s, 1, -0.25, QDate(1999, 12, 31), QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58)), false,
         u"0012"_s},
        {u"  两端空格 "_s, 10, 1234567.891, QDate(2000, 1, 1), QDateTime(QDate(2000, 1, 1), QTime(0, 0, 1)),
         true, u"引号\"与,逗号"_s},
    };
    // Indexes count from 0, cells from 1 below the headings: rows[0][2] goes to row 2, column 3.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 7; ++c)
            s.setValue(r + 2, c + 1, rows[r][c], c == 2 ? money : cell);
    for (int c = 1; c <= 7; ++c)
        s.setStyle(5, c, sum);
    s.setSumFormula(5, 2, 2, 4, sum);
    // 12999.5 - 0.25 + 1234567.891 = 1247567.141, from C2:C4.
    s.setSumFormula(5, 3, 2, 4, sumMoney);
    s.setText(5, 1, u"合计"_s, sum);
    s.autoFitColumns(1, 7);
    s.freezePanes(1);
}
