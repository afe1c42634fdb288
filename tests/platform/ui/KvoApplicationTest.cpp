/*
 * Checks two effects of the application's setup: Qt's built-in texts appear in Chinese, and no
 * separate display name is set. The first needs Qt's translation file on the machine and stops
 * with a hint when it is missing.
 */
#include "platform/ui/KvoApplication.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Looks for ASCII letters only; one left in a menu text points to an untranslated entry.
bool HasLatinLetter(const QString& Text) {
    for (QChar c : Text)
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) return true;
    return false;
}

// The text without its mnemonic ("撤消(&U)" → "撤消") and without the shortcut after a tab.
QString Plain(const QString& Text) {
    // The tab part goes first because the mnemonic pattern matches only at the end:
    // "撤消(&U)\tCtrl+Z" becomes "撤消(&U)" and then "撤消".
    return Text.section(u'\t', 0, 0).remove(QRegularExpression(u"\\(&?.\\)$"_s)).remove(u'&');
}

} // namespace

// Qt's own texts (standard buttons, the text fields' context menu) speak Chinese.
TEST(KvoApplication, QtTextsAreChinese) {
    ASSERT_TRUE(TKvoApplication::InstallQtTranslations())
        << "qtbase_zh_CN.qm is missing from Qt's translations folder (package qt6-translations-l10n)";

    const struct {
        QDialogButtonBox::StandardButton Button;
        QString Text;
    } buttons[] = {{QDialogButtonBox::Ok, u"确定"_s},
                   {QDialogButtonBox::Cancel, u"取消"_s},
                   {QDialogButtonBox::Yes, u"是"_s},
                   {QDialogButtonBox::No, u"否"_s}};
    QDialogButtonBox box;
    for (const auto& b : buttons) {
        // Replaces the previous set, so the box holds one button at a time.
        box.setStandardButtons(b.Button);
        EXPECT_EQ(Plain(box.button(b.Button)->text()), b.Text);
    }

    QLineEdit edit(u"文字"_s);
    // Qt hands ownership of this menu to the caller, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        const QString text = Plain(a->text());
        texts << text;
        EXPECT_FALSE(HasLatinLetter(text)) << text.toStdString();
    }
    EXPECT_TRUE(texts.filter(u"撤消"_s).size() == 1) << texts.join(u", "_s).toStdString();
    EXPECT_TRUE(texts.filter(u"全选"_s).size() == 1) << texts.join(u", "_s).toStdString();
}

// No display name: the platform would append it to every window title ("登录 — …").
TEST(KvoApplication, SetUpLeavesWindowTitlesAlone) {
    TKvoApplication::SetUp();
    // Qt returns the application name when no display name was set, so equal values are what an
    // unset one looks like.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    EXPECT_EQ(QCoreApplication::applicationName(), u"kvo"_s);
}
