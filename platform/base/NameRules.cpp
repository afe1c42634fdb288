/*
 * Checks user-given names against one list of refused characters and reshapes free text until it
 * passes the same check. Both directions read Special, so a character added there is refused and
 * replaced alike.
 */
#include "platform/base/NameRules.h"

using namespace Qt::StringLiterals;

namespace kvo {

namespace {

constexpr char16_t Special[] = u" +-*/&,:.;|(){}'\"^%[]【】";
constexpr qsizetype MaxLabel = 50;

bool isSpecial(QChar c) {
    return std::u16string_view(Special).find(c.unicode()) != std::u16string_view::npos;
}

bool digitsOnly(QStringView Text) {
    if (Text.isEmpty()) return false;
    for (QChar c : Text)
        if (c < u'0' || c > u'9') return false;
    return true;
}

} // namespace

// Walks Special rather than Text, so the list's order decides: "a)b(" reports "(".
QString specialCharIn(QStringView Text) {
    for (const char16_t c : std::u16string_view(Special))
        if (Text.contains(QChar(c))) return c == u' ' ? u"空格"_s : QString(QChar(c));
    return QString();
}

QString columnLabelRefusal(const QString& Label) {
    if (const QString found = specialCharIn(Label); !found.isEmpty())
        return u"列名不能包含特殊字符 "_s + found;
    if (digitsOnly(Label)) return u"列名不能全部是数字"_s;
    return QString();
}

// " 单价(元) " becomes "单价_元" and "2024" becomes "列2024".
QString fitColumnLabel(const QString& Title) {
    QString label;
    label.reserve(Title.size());
    for (QChar c : Title) {
        // Tabs and line breaks are not in Special, hence the extra isSpace test.
        if (isSpecial(c) || c.isSpace()) {
            if (!label.isEmpty() && !label.endsWith(u'_')) label += u'_';
        } else {
            label += c;
        }
    }
    while (label.endsWith(u'_'))
        label.chop(1);
    if (label.isEmpty()) return u"列"_s;
    if (digitsOnly(label)) label.prepend(u'列');
    return label.left(MaxLabel);
}

} // namespace kvo
