/*
 * Offers the ways of summarizing a report column that suit its field type, through the radio items
 * of the base dialog.
 */
#include "crm/designer/FormDefineCalculateType.h"

#include "crm/designer/DesignerCommon.h"

using namespace Qt::StringLiterals;

namespace {
const char16_t* const Kinds[][2] = {{u"无", u"直接取列的数值，不做任何运算。"},
                                    {u"合计", u"对列中的数据进行合计。"},
                                    {u"平均", u"对列中的数据进行平均。"},
                                    {u"最大", u"取列中的数据的最大值。"},
                                    {u"最小", u"取列中的数据的最小值。"}};
} // namespace

TFormDefineCalculateType::TFormDefineCalculateType(QWidget* Parent)
    : TFormDefineChoice(Parent, {.Caption = u"选择列的统计方式"_s, .CanCancel = false}) {
    // Fills the list at once, so 无 is selected even if no type is ever set.
    SetFieldType(ftUnknown);
}

void TFormDefineCalculateType::SetFieldType(TFieldType Value) {
    const bool number = designer::IsNumberType(Value), date = designer::IsDateType(Value);
    QStringList items, descriptions;
    for (const auto& k : Kinds) {
        const QString item = QString::fromUtf16(k[0]);
        // A date column passes for 无, 最大 and 最小, since dates can be compared but not added.
        const bool offered = item == u"无" || number || (date && (item == u"最大" || item == u"最小"));
        if (!offered) continue;
        items << item;
        descriptions << QString::fromUtf16(k[1]);
    }
    // SetItems selects the first item, so each change of type goes back to 无.
    SetItems(items, descriptions);
}
