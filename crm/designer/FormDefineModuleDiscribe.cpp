/*
 * Edits a module's description in a memo and passes the result to DmModules on OK. The caller must
 * set the module name before OK, since ButtonOkClick sends the text under that name; SetDiscribe
 * supplies the starting text.
 */
#include "crm/designer/FormDefineModuleDiscribe.h"

#include "core/DmGlobal.h"
#include "core/DmModules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormDefineModuleDiscribe::TFormDefineModuleDiscribe(QWidget* Parent) : TFormBase(Parent) {
    setWindowTitle(u"模板说明"_s);
    auto* text = new QLabel(
        u"为模板添加备注说明，例如：管理目的、使用注意事项等，方便用户快速了解和使用模板。"_s, this);
    text->setWordWrap(true);
    m_memo = Make<QPlainTextEdit>(u"Memo1"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(MakeButton(u"ButtonOk"_s, u"确定"_s, [this] { ButtonOkClick(); }));
    buttons->addWidget(MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { reject(); }));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(m_memo, 1);
    layout->addLayout(buttons);
}

void TFormDefineModuleDiscribe::SetDiscribe(const QString& Value) {
    m_discribe = Value;
    m_memo->setPlainText(Value.trimmed());
}

void TFormDefineModuleDiscribe::ButtonOkClick() {
    // There is no blank check here: an empty memo sends an empty description.
    m_discribe = m_memo->toPlainText().trimmed();
    // Comes before accept(), so an exception from this call keeps the dialog open with the typed
    // text.
    OwningGlobal(this)->DmModules()->SetModuleDiscribe(m_moduleName, m_discribe);
    accept();
}
