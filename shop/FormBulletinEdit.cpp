/*
 * Builds the one-tab bulletin dialog that subclasses configure through the caption, source name
 * and description they pass to the constructor. The controls are bound by field name through
 * MakeDB, and the memo is kept as a member because FocusFirst needs it later.
 */
#include "shop/FormBulletinEdit.h"

#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "platform/dbctrls/DBMemo.h"

#include <QGridLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

TFormBulletinEdit::TFormBulletinEdit(QWidget* Parent, const QString& Caption, const QString& SourceName,
                                     const QString& Discribe)
    : TFormEditBase(Parent, Caption, SourceName) {
    QGridLayout* grid = BodyGrid(u"TabSheetBasic"_s, u"基本信息"_s);
    if (!Discribe.isEmpty()) {
        auto* discribe = Make<QLabel>(u"PanelDiscribe"_s);
        discribe->setText(Discribe);
        discribe->setStyleSheet(u"color: purple;"_s);
        discribe->setWordWrap(true);
        AddRow(grid, discribe);
    }
    auto* date = MakeDB<TDBEdit>(u"DBEditFillDate"_s, u"FillDate"_s);
    // Read-only with click focus: the date stays out of the Tab order, while its text can still be
    // selected with the mouse.
    date->setReadOnly(true);
    date->setFocusPolicy(Qt::ClickFocus);
    AddField(grid, u"公告日期"_s, date, QString(), true);
    m_dbMemoNote = MakeDB<TDBMemo>(u"DBMemoNote"_s, u"Note"_s);
    m_dbMemoNote->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Enter moves on (the dialog's key preview); the text takes no line breaks.
    m_dbMemoNote->setTabChangesFocus(true);
    AddField(grid, u"公告内容"_s, m_dbMemoNote, QString(), true);
    resize(520, 360);
}

void TFormBulletinEdit::FocusFirst() {
    m_dbMemoNote->setFocus();
}
