/*
 * Parses a select-field text into items and writes them as SQL column and GROUP BY texts, with
 * date parts taken by strftime. parse looks one token ahead, turns each item into a function, a
 * field and a distinct alias, and reports errors through the lexer's fail. toSql then asks its
 * caller for the column of each field and builds both texts in one pass, in item order. An empty
 * item list stands for every field.
 */
#include "platform/expr/SelectList.h"

#include "platform/base/Errors.h"
#include "platform/expr/ExprLexer.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace kvo::expr {

namespace {

const QString SelectTitle = u"选择字段错误"_s;

struct FunctionName {
    const char16_t* name;
    SelectFunction function;
};
// Matched without regard to case. A new entry also needs its case in toSql, or its expression
// stays empty, and one in isAggregate if it works over many rows, or it would be grouped by.
constexpr FunctionName Functions[] = {{u"Sum", SelectFunction::Sum}, {u"Count", SelectFunction::Count},
                                      {u"Max", SelectFunction::Max}, {u"Min", SelectFunction::Min},
                                      {u"Avg", SelectFunction::Avg}, {u"Month", SelectFunction::Month},
                                      {u"Day", SelectFunction::Day}, {u"Year", SelectFunction::Year}};

// A quote inside the name is doubled so that it does not end the identifier: a"b becomes "a""b".
QString quoteIdentifier(const QString& name) {
    QString q = name;
    q.replace(u'"', u"\"\""_s);
    return u'"' + q + u'"';
}

} // namespace

bool SelectItem::isAggregate() const {
    switch (function) {
    case SelectFunction::Sum:
    case SelectFunction::Count:
    case SelectFunction::Max:
    case SelectFunction::Min:
    case SelectFunction::Avg:
        return true;
    default:
        return false;
    }
}

SelectList SelectList::parse(QStringView text) {
    SelectList list;
    ExprLexer lex(text, SelectTitle);
    QSet<QString> aliases; // case-folded
    if (lex.peek().kind == TokenKind::End) return list;
    // The star has to stand alone. The returned list is empty, the same as for an empty text.
    if (lex.peek().kind == TokenKind::Star) {
        lex.take();
        if (lex.peek().kind != TokenKind::End) lex.fail(lex.peek().pos, u"“*”不能与其他字段同用"_s);
        return list;
    }
    for (;;) {
        // Empty items (",," or a trailing separator) are skipped.
        while (lex.peek().kind == TokenKind::Comma || lex.peek().kind == TokenKind::Semicolon)
            lex.take();
        if (lex.peek().kind == TokenKind::End) break;
        const Token& t = lex.peek();
        if (t.kind != TokenKind::Name)
            lex.fail(t.pos, t.kind == TokenKind::Star ? u"“*”不能与其他字段同用"_s
                                                      : u"缺少字段名，此处为%1"_s.arg(lex.describe(t)));
        Token name = lex.take();
        SelectItem item;
        // A bracketed name is a field even when it reads like a function, so "[Sum](x)" is refused
        // at the "(" as a missing separator.
        if (!name.bracketed && lex.peek().kind == TokenKind::LParen) {
            bool found = false;
            for (const auto& f : Functions) {
                if (name.text.compare(QStringView(f.name), Qt::CaseInsensitive) == 0) {
                    item.function = f.function;
                    found = true;
                }
            }
            if (!found)
                lex.fail(name.pos,
                         u"不支持的函数“%1”，只能用 Sum、Count、Max、Min、Avg、Month、Day、Year"_s.arg(
                             name.text.left(20)));
            lex.take(); // (
            const Token& arg = lex.peek();
            // Only Count takes a star; it leaves field empty, which toSql writes as COUNT(*).
            // "Sum(*)" ends in the error below.
            if (arg.kind == TokenKind::Star && item.function == SelectFunction::Count) {
                lex.take();
            } else if (arg.kind == TokenKind::Name) {
                const Token field = lex.take();
                item.field = field.bracketed ? field.text.trimmed() : field.text;
            } else {
                lex.fail(arg.pos, u"函数 %1 缺少字段名"_s.arg(name.text.left(20)));
            }
            if (lex.peek().kind != TokenKind::RParen) lex.fail(lex.peek().pos, u"缺少右括号"_s);
            lex.take();
        } else {
            item.field = name.bracketed ? name.text.trimmed() : name.text;
        }
        // With "O2OChat.MemberId" dot is 7 and the alias is what follows, "MemberId". Without a
        // dot it is -1 and the whole name is kept. A name ending in a dot leaves nothing and is
        // refused.
        const qsizetype dot = item.field.lastIndexOf(u'.');
        QString alias = item.field.isEmpty() ? u"Count"_s : item.field.mid(dot + 1);
        if (alias.isEmpty()) lex.fail(name.pos, u"字段名“%1”不完整"_s.arg(item.field.left(30)));
        const QString base = alias;
        // Names that differ only in case clash too, and the loop goes on until one is free:
        // "Price,Sum(price),price" gives Price, price_2 and price_3. The number is added to base,
        // so suffixes do not pile up.
        for (int n = 2; aliases.contains(alias.toCaseFolded()); ++n)
            alias = base + u'_' + QString::number(n);
        aliases.insert(alias.toCaseFolded());
        item.alias = alias;
        list.m_items.push_back(std::move(item));
        // The separator is only looked at here; the skipping loop at the top takes it.
        const Token& sep = lex.peek();
        if (sep.kind == TokenKind::End) break;
        if (sep.kind != TokenKind::Comma && sep.kind != TokenKind::Semicolon)
            lex.fail(sep.pos, u"字段之间应以逗号分隔，此处为%1"_s.arg(lex.describe(sep)));
    }
    return list;
}

bool SelectList::hasAggregate() const {
    for (const auto& i : m_items) {
        if (i.isAggregate()) return true;
    }
    return false;
}

SelectSql SelectList::toSql(const std::function<QString(QStringView field)>& columnFor) const {
    SelectSql out;
    if (isStar()) {
        out.columns = u"*"_s;
        return out;
    }
    const bool grouped = hasAggregate();
    for (const auto& item : m_items) {
        QString column;
        if (!item.field.isEmpty()) {
            column = columnFor(item.field);
            if (column.trimmed().isEmpty())
                throw EDatabaseError(u"%1：字段“%2”不能用于查询"_s.arg(SelectTitle, item.field.left(30)));
        }
        QString expr;
        switch (item.function) {
        case SelectFunction::None:
            expr = column;
            break;
        case SelectFunction::Sum:
            expr = u"SUM(%1)"_s.arg(column);
            break;
        case SelectFunction::Count:
            expr = item.field.isEmpty() ? u"COUNT(*)"_s : u"COUNT(%1)"_s.arg(column);
            break;
        case SelectFunction::Max:
            expr = u"MAX(%1)"_s.arg(column);
            break;
        case SelectFunction::Min:
            expr = u"MIN(%1)"_s.arg(column);
            break;
        case SelectFunction::Avg:
            expr = u"AVG(%1)"_s.arg(column);
            break;
        case SelectFunction::Month:
            // strftime gives text such as "03", which the cast makes the number 3. "%m" is no
            // place marker for arg, so only "%1" is replaced.
            expr = u"CAST(strftime('%m', %1) AS INTEGER)"_s.arg(column);
            break;
        case SelectFunction::Day:
            expr = u"CAST(strftime('%d', %1) AS INTEGER)"_s.arg(column);
            break;
        case SelectFunction::Year:
            expr = u"CAST(strftime('%Y', %1) AS INTEGER)"_s.arg(column);
            break;
        }
        if (!out.columns.isEmpty()) out.columns += u", "_s;
        out.columns += expr + u" AS "_s + quoteIdentifier(item.alias);
        // The expression is grouped by, not its alias.
        // "ShopProductName,Month(BillDate),Sum(OutTotal)" puts the first two in groupBy, while
        // "Sum(OutTotal)" alone leaves it empty and sums all rows into one.
        if (grouped && !item.isAggregate()) {
            if (!out.groupBy.isEmpty()) out.groupBy += u", "_s;
            out.groupBy += expr;
        }
    }
    return out;
}

} // namespace kvo::expr
