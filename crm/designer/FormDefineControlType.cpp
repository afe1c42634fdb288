/*
 * Lets the user pick the control type of a column and shows a live sample of the one selected.
 * SetValidItems passes the permitted names and their descriptions to the base dialog, whose
 * selection calls come back to SelectionChanged, where the old sample is replaced.
 */
#include "crm/designer/FormDefineControlType.h"

#include "crm/form/ControlTypeComboBox.h"
#include "crm/form/ControlTypeDate.h"
#include "crm/form/ControlTypeEdit.h"
#include "crm/form/ControlTypeHtml.h"
#include "crm/form/ControlTypeListBox.h"
#include "crm/form/ControlTypeMemo.h"
#include "crm/form/ControlTypeModule.h"
#include "crm/form/ControlTypeRefer.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Name and description; the names must equal those compared in SelectionChanged, or the item gets
// no sample.
const char16_t* const Controls[][2] = {
    {u"单行文本框", u"可以在文本框中输入内容。"},
    {u"标准下拉框", u"可以从下列框的下拉列表中选择，或者输入内容。"},
    {u"固定下拉框", u"只能从下列框的下拉列表中选择，不能输入内容。"},
    {u"多项选择框", u"可以从多个列表项中进行单选或者多选。\r\r与标准下拉框和固定下拉框的区别是：标准下拉框和"
                    u"固定下拉框只能从列表中选择一项，而多项选择框可以同时选择多项。"},
    {u"日期下拉框", u"可以从下列框中选择日期，或者输入日期。"},
    {u"多行文本框", u"可以在文本框中输入内容，支持多行显示以及滚动条。"},
    {u"查询引用框", u"从其它模板中选择数据。\r\r例如：订单模板中的客户名称列，可以设置为从客户资料模板中选择"
                    u"数据，选择后会自动把客户资料模板中的客户名称复制到当前模板中的客户名称列。"},
    {u"图片框", u"显示图片，并可对图片进行导入和导出。"},
    {u"附件框", u"显示任意格式的文件，并可对文件进行导入和导出。"},
    {u"Html框", u"显示Html格式（网页格式）的内容。"},
    {u"模板数据框", u"以表格的形式显示来自其它模板的数据。"}};
} // namespace

TFormDefineControlType::TFormDefineControlType(QWidget* Parent)
    : TFormDefineChoice(Parent, {.Caption = u"编辑类型"_s, .HelpTitle = u"设定编辑类型"_s}) {}

void TFormDefineControlType::SetValidItems(const QString& Value) {
    // Read before SetItems, which moves the selection to the first item.
    const QString selected = Selected();
    QStringList items, descriptions;
    // Empty parts are skipped, so "图片框,,附件框" gives two items. Names are not trimmed: a blank after
    // a comma would become part of the name.
    for (const QString& item : Value.split(u',', Qt::SkipEmptyParts)) {
        items << item;
        QString text;
        // A name not in the table is still offered, with an empty description. The table's \r
        // becomes \n, the line break of plain text.
        for (const auto& c : Controls)
            if (item == QStringView(c[0])) text = QString::fromUtf16(c[1]).replace(u'\r', u'\n');
        descriptions << text;
    }
    SetItems(items, descriptions);
    // Restores the earlier choice, or takes the first item if it is no longer offered. The sample
    // is built a second time here, after the one SetItems caused.
    Select(selected);
}

void TFormDefineControlType::SelectionChanged() {
    // The QPointer turns null when its widget is deleted, so Sample() returns null if no new
    // sample follows, and deleting null does nothing.
    delete m_sample.data();
    const QString control = Selected();
    TControlType* sample = nullptr;
    int height = 0;
    if (control == u"单行文本框") {
        sample = new TControlTypeEdit(this);
    } else if (control == u"标准下拉框" || control == u"固定下拉框") {
        auto* combo = new TControlTypeComboBox(this);
        // Both drop-down types share one control; only the fixed one is switched to list-only.
        combo->SetDropDownList(control == u"固定下拉框");
        sample = combo;
    } else if (control == u"多项选择框") {
        sample = new TControlTypeListBox(this);
    } else if (control == u"日期下拉框") {
        sample = new TControlTypeDate(this);
    } else if (control == u"多行文本框") {
        sample = new TControlTypeMemo(this);
        height = 56;
    } else if (control == u"查询引用框") {
        sample = new TControlTypeRefer(this);
    } else if (control == u"Html框") {
        sample = new TControlTypeHtml(this);
        height = 90;
    } else if (control == u"模板数据框") {
        sample = new TControlTypeModule(this);
        height = 90;
    }
    if (!sample) return;
    sample->setObjectName(u"ControlSample"_s);
    sample->SetCaption(u"列名"_s);
    // 0 means that the control keeps its natural height.
    if (height > 0) sample->setFixedHeight(height);
    SampleArea()->addWidget(sample);
    m_sample = sample;
}
