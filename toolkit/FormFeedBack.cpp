/*
 * Collects a free-text message and submits it with the login id, the program's file version and
 * the platform name. Checking, sending, thanking and closing follow in that order, so an exception
 * at any step leaves the dialog open with the user's text still in it.
 */
#include "toolkit/FormFeedBack.h"

#include "core/DmGlobal.h"
#include "platform/base/Errors.h"
#include "platform/system/FileVersion.h"
#include "platform/ui/ModalSeam.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormFeedBack::TFormFeedBack(QWidget* Parent, TDmGlobal& Global) : TFormBase(Parent), m_global(Global) {
    setObjectName(u"FormFeedBack"_s);
    setWindowTitle(u"意见反馈"_s);
    m_memoSuggestion = Make<QPlainTextEdit>(u"MemoSuggestion"_s);
    m_memoSuggestion->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    auto* ok = MakeButton(u"ButtonOk"_s, u"提交"_s, [this] { ButtonOkClick(); });
    auto* cancel = MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { reject(); });
    auto* text = new QLabel(
        u"我们致力于为用户提供最好的使用体验，欢迎您随时向我们提供宝贵的意见和建议，非常感谢！"_s, this);
    text->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(m_memoSuggestion);
    layout->addLayout(ButtonRow({ok, cancel}));
    resize(460, 320);
    m_memoSuggestion->setFocus();
}

void TFormFeedBack::SetDefaultSuggestion(const QString& Text) {
    // Replaces whatever the memo holds; the user can still edit the text before submitting.
    m_memoSuggestion->setPlainText(Text);
}

void TFormFeedBack::ButtonOkClick() {
    // One paragraph: line breaks count as blanks.
    const QString text = m_memoSuggestion->toPlainText().replace(u'\n', u' ').trimmed();
    if (text.isEmpty()) throw EKvoError(u"内容不能空白"_s);
    // Counts the trimmed text in UTF-16 units, inner line breaks included: 500 pass, 501 are
    // refused, and a character outside the basic plane, such as an emoji, counts as two.
    if (text.size() > 500) throw EKvoError(u"内容不能超过500字"_s);
    m_global.RIOSystemWeb()->AddFeedBack(
        m_global.LoginId(), text, GetFileVersionText(QCoreApplication::applicationFilePath()), u"WINDOWS"_s);
    ShowMessage(u"意见反馈已经提交，感谢你的参与！"_s);
    accept();
}
