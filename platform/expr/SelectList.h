#pragma once

// The select-field list of query methods: items separated by "," or ";", each a field name,
// an aggregate Sum/Count/Max/Min/Avg of a field (Count(*) too) or Month/Day/Year of a date
// field; "*" or an empty list selects every field. Examples: "ProductType,Sum(OutTotal)",
// "DepotName;Sum(InRemainQuantity)", "ShopProductName,Month(BillDate),Sum(OutTotal)".
// With an aggregate the rows are grouped by the other items. A result column is named after
// its field without a table prefix (Sum(OutTotal) gives OutTotal, O2OChat.MemberId gives
// MemberId, Count(*) gives Count); a name already taken gets "_2", "_3", ...

#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <vector>

namespace kvo::expr {

enum class SelectFunction : uint8_t { None, Sum, Count, Max, Min, Avg, Month, Day, Year };

struct SelectItem {
    SelectFunction function = SelectFunction::None;
    QString field; // as written, e.g. "O2OChat.MemberId"; empty for Count(*)
    QString alias; // the result column's name
    bool isAggregate() const;
};

struct SelectSql {
    QString columns; // "expr AS \"alias\", ..." or "*"
    QString groupBy; // the grouped expressions joined by ", "; empty when nothing is grouped
};

class SelectList {
public:
    // Raises EDatabaseError "选择字段错误（第 n 个字符）：..." for anything else.
    static SelectList parse(QStringView text);

    bool isStar() const { return m_items.empty(); }
    const std::vector<SelectItem>& items() const { return m_items; }
    bool hasAggregate() const;

    // columnFor maps a field to its quoted column, or gives an empty text to refuse it (then
    // EDatabaseError is raised). No text of the list is copied into the SQL except through
    // columnFor; aliases are quoted identifiers.
    SelectSql toSql(const std::function<QString(QStringView field)>& columnFor) const;

private:
    std::vector<SelectItem> m_items;
};

} // namespace kvo::expr
