/*
 * Offers a fixed list of placement kinds, each with an explanation, and redraws a sample form
 * whenever the selection changes. The entry "[无]" exists only on screen: callers see an empty
 * string for it.
 */
#include "crm/designer/FormDefineSplitType.h"

#include "crm/designer/LayoutSample.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const char16_t* const Splits[][2] = {
    {u"[无]",
     u"当前列紧接着位于上一列的右方空白处，如果该行剩余的空白位置不足，则当前列自动位于下一行的开始位置。"},
    {u"分页", u"当前列位于新一页的开始位置。"},
    {u"分隔线", u"在上一列位置的下方插入贯穿整行的分隔线，当前列位于分隔线下方新一行的开始位置。"},
    {u"空出一列",
     u"在上一列位置的右方处先空出一列，再排列当前列，如果该行剩余的空白位置不足，则当前列自动位于下一行。"},
    {u"空出二列",
     u"在上一列位置的右方处先空出两列，再排列当前列，如果该行剩余的空白位置不足，则当前列自动位于下一行。"},
    {u"空出一行", u"在上一列位置的下方插入一空行，当前列位于空行下方新一行的开始位置。"},
    {u"换行", u"不管该行右方是否有空位置，强制当前列位于下一行的开始位置。"}};
} // namespace

TFormDefineSplitType::TFormDefineSplitType(QWidget* Parent)
    : TFormDefineChoice(Parent, {.Caption = u"分隔类型 "_s}) {
    // Must exist before the first SelectionChanged() call, which dereferences m_sample.
    m_sample = new TLayoutSample(this);
    SampleArea()->addWidget(m_sample);
    QStringList items, descriptions;
    for (const auto& t : Splits) {
        items << QString::fromUtf16(t[0]);
        descriptions << QString::fromUtf16(t[1]);
    }
    SetItems(items, descriptions);
}

void TFormDefineSplitType::SelectionChanged() {
    m_sample->SetSpec(TLayoutSample::SplitTypeSample(SplitType()));
}

// Reverses the mapping in SetSplitType: "[无]" comes back as an empty string, while "分页" comes back
// unchanged.
QString TFormDefineSplitType::SplitType() const {
    const QString item = Selected();
    return item == u"[无]" ? QString() : item;
}
