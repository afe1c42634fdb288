/*
 * Edits a formula as text, with lists of columns, variables, operators and functions to insert
 * from. The first showing loads m_defaultValue into the memo and fills the lists. A click goes
 * through InsertItem, which puts plain items in as they are and lets FunctionText run a nested
 * dialog for the functions. OK normalizes and checks the text before it becomes the new
 * DefaultValue().
 */
#include "crm/designer/FormDefineFormula.h"

#include "core/DmGlobal.h"
#include "crm/designer/FormDefineCOUNT.h"
#include "crm/designer/FormDefineIIF.h"
#include "crm/designer/FormDefineMAX.h"
#include "crm/designer/FormDefinePRIOR.h"
#include "crm/designer/FormDefineSUM.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/ModalSeam.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The first text is inserted into the formula as it stands; the second is only shown as its
// explanation.
const char16_t* const Variables[][2] = {{u"&年", u"当前的年份"},
                                        {u"&月", u"当前的月份"},
                                        {u"&日", u"当前的日期"},
                                        {u"&时", u"当前的小时数"},
                                        {u"&分", u"当前的分钟数"},
                                        {u"&秒", u"当前的秒数"},
                                        {u"&今天", u"今天"},
                                        {u"&季度", u"当前的季度"},
                                        {u"&年周次", u"当前日期在本年的周次"},
                                        {u"&系统时间", u"服务器的时间"},
                                        {u"&登录用户", u"当前登录用户的名称"},
                                        {u"&IP地址", u"本电脑的IP地址"},
                                        {u"&本机名称", u"本电脑的名称"}};

// The empty pair makes a blank row between the operators and the functions. The function captions
// must match those in InsertItem and FunctionText, or a click would insert the bare caption.
const char16_t* const Operators[][2] = {{u"+", u"加"},
                                        {u"-", u"减"},
                                        {u"*", u"乘"},
                                        {u"/", u"除"},
                                        {u"MOD", u"余数"},
                                        {u"^", u"乘方"},
                                        {u"(", u"左括号"},
                                        {u")", u"右括号"},
                                        {u"", u""},
                                        {u"IIF()", u"根据条件取不同的数值"},
                                        {u"SUM()", u"对某个模板的列进行求和"},
                                        {u"MAX()", u"取某个模板某一列的最大值"},
                                        {u"COUNT()", u"取某个模板的数据条数"},
                                        {u"PRIOR()", u"取前一条数据某列的值"}};

QTreeWidget* pairList(QWidget* parent, const QString& name, const QString& first) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setHeaderLabels({first, u"说明"_s});
    list->setRootIsDecorated(false);
    return list;
}

} // namespace

TFormDefineFormula::TFormDefineFormula(QWidget* Parent) : TFormBase(Parent) {
    setWindowTitle(u"设定公式"_s);
    resize(760, 520);
    m_memo = Make<QPlainTextEdit>(u"Memo1"_s);
    m_listBoxFields = Make<QListWidget>(u"ListBoxFields"_s);
    m_listViewParams = pairList(this, u"ListViewParams"_s, u"参数"_s);
    m_listViewFunctions = pairList(this, u"ListViewFunctions"_s, u"运算符及函数"_s);
    // Columns are inserted by their display label, without brackets or quotes.
    ConnectGuarded(m_listBoxFields, &QListWidget::itemClicked, this,
                   [this](QListWidgetItem* item) { InsertItem(item->text()); });
    for (QTreeWidget* list : {m_listViewParams, m_listViewFunctions})
        ConnectGuarded(list, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
            // Ignores a click on the blank row. Text is always taken from the first column, even
            // when the explanation was clicked.
            if (!item->text(0).isEmpty()) InsertItem(item->text(0));
        });
    auto* lists = new QHBoxLayout;
    auto* fields = new QVBoxLayout;
    fields->addWidget(new QLabel(u"列"_s, this));
    fields->addWidget(m_listBoxFields);
    lists->addLayout(fields);
    lists->addWidget(m_listViewParams);
    lists->addWidget(m_listViewFunctions);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(MakeButton(u"SpeedButtonShowHelp"_s, u"使用帮助"_s,
                                  [this] { OwningGlobal(this)->ShowHelpDoc(u"设定公式"_s); }));
    buttons->addStretch(1);
    buttons->addWidget(MakeButton(u"ButtonOk"_s, u"确定"_s, [this] { ButtonOkClick(); }));
    buttons->addWidget(MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { reject(); }));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_memo, 1);
    layout->addLayout(lists, 2);
    layout->addLayout(buttons);
}

void TFormDefineFormula::showEvent(QShowEvent* Event) {
    TFormBase::showEvent(Event);
    // Fills the dialog only once: a second run after hiding and showing again would overwrite the
    // typed text with m_defaultValue.
    if (!m_shown) FormShow();
}

void TFormDefineFormula::FormShow() {
    // Set here and not in showEvent, so a direct call before the dialog is shown also counts as
    // the first filling.
    m_shown = true;
    m_memo->setPlainText(m_defaultValue);
    m_listBoxFields->clear();
    // Without an open dataset the column list stays empty, and the rest of the dialog works as
    // usual.
    if (m_cdsFields && m_cdsFields->Active()) {
        // Columns of other data types are left out of the list, but nothing here stops the user
        // from typing their names.
        static const QStringList offered{u"字符串类型"_s, u"整数类型"_s, u"实数类型"_s, u"日期类型"_s,
                                         u"时间类型"_s};
        TClientDataSet rows;
        // The loop moves a cursor of its own, so the current row of the caller's dataset stays
        // where it was.
        rows.CloneCursor(m_cdsFields, false);
        for (rows.First(); !rows.Eof(); rows.Next())
            if (offered.contains(rows.FieldByName(u"DataType"_s)->AsString()))
                m_listBoxFields->addItem(rows.FieldByName(u"DisplayLabel"_s)->AsString());
    }
    m_listViewParams->clear();
    for (const auto& v : Variables)
        m_listViewParams->addTopLevelItem(
            new QTreeWidgetItem(QStringList{QString::fromUtf16(v[0]), QString::fromUtf16(v[1])}));
    m_listViewFunctions->clear();
    for (const auto& o : Operators)
        m_listViewFunctions->addTopLevelItem(
            new QTreeWidgetItem(QStringList{QString::fromUtf16(o[0]), QString::fromUtf16(o[1])}));
    // setPlainText leaves the caret at the start; without this move the first inserted item would
    // land in front of the existing formula.
    m_memo->moveCursor(QTextCursor::End);
}

QString TFormDefineFormula::FunctionText(const QString& Caption) {
    // An empty packet stands for no open dataset; the aggregate dialogs then have no labels to
    // offer for their pairs.
    const QByteArray fields = m_cdsFields && m_cdsFields->Active() ? m_cdsFields->Data() : QByteArray();
    // Generic, so that it takes each dialog type. A cancelled dialog gives an empty string, which
    // InsertItem treats as nothing to insert.
    auto run = [](auto& dialog) {
        return ExecModal(dialog) == QDialog::Accepted ? dialog.Formula() : QString();
    };
    // The one dialog that is not given the field rows.
    if (Caption == u"IIF()") {
        TFormDefineIIF dialog(this);
        return run(dialog);
    }
    if (Caption == u"PRIOR()") {
        TFormDefinePRIOR dialog(this);
        dialog.SetFieldsData(fields);
        return run(dialog);
    }
    if (Caption == u"SUM()") {
        TFormDefineSUM dialog(this);
        dialog.SetFieldsData(fields);
        return run(dialog);
    }
    if (Caption == u"MAX()") {
        TFormDefineMAX dialog(this);
        dialog.SetFieldsData(fields);
        return run(dialog);
    }
    // Reached for COUNT(), but also for any caption not tested above, so callers must pass only
    // the five function captions.
    TFormDefineCOUNT dialog(this);
    dialog.SetFieldsData(fields);
    return run(dialog);
}

void TFormDefineFormula::InsertItem(const QString& Caption) {
    static const QStringList functions{u"IIF()"_s, u"SUM()"_s, u"MAX()"_s, u"COUNT()"_s, u"PRIOR()"_s};
    const QString text = functions.contains(Caption) ? FunctionText(Caption) : Caption;
    // Leaves the memo untouched after a cancelled function dialog.
    if (text.isEmpty()) return;
    QTextCursor cursor = m_memo->textCursor();
    // The blank keeps neighbouring items apart: with "数量" in the memo, a click on MOD gives "数量
    // MOD". Selected text is replaced, as when typing.
    cursor.insertText(u" "_s + text);
    // textCursor() returned a copy; setting it back moves the visible caret behind the new text,
    // so the next item follows it.
    m_memo->setTextCursor(cursor);
}

void TFormDefineFormula::ButtonOkClick() {
    // Trimming also removes the blank that InsertItem puts before a first item, so " 数量 * 2"
    // becomes "=数量 * 2".
    QString text = m_memo->toPlainText().trimmed();
    if (!text.isEmpty() && !text.startsWith(u'=')) text.prepend(u'=');
    // A lone "=" counts as blank too. The exception leaves before accept(), so the dialog stays
    // open with its text.
    if (text.isEmpty() || text == u"=") throw EKvoError(u"公式不能空白"_s);
    // A column keeps a formula of at most 2000 characters: a longer one stays here to be
    // shortened, never cut into another formula.
    constexpr int MaxFormula = 2000;
    // The added "=" counts: 2000 characters typed without it make 2001 and are refused.
    if (text.size() > MaxFormula)
        throw EKvoError(u"公式太长（%1个字符），最多 %2 个字符"_s.arg(text.size()).arg(MaxFormula));
    // Changed only after both checks, so a refused or cancelled edit leaves DefaultValue() as it
    // was.
    m_defaultValue = text;
    accept();
}
