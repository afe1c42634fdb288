#pragma once

// What the two lists of the messages panel share: one row per conversation with its unread
// count (red while above 0, unread first), 新建/打开/刷新, a double click, the modal view of the
// chosen conversation (referred to only while it is shown) and the hand-over of pushed messages.

#include "core/FrameMessagesManager.h"
#include "crm/FormViewMessageBase.h"

#include <QPointer>

class QToolButton;
class TClientDataSet;
class TDataSource;
class TFormViewMessageBase;
class TSumDBGrid;

class TFrameConversationList : public TMessageListFrame {
    Q_OBJECT
public:
    TFrameConversationList(QWidget* Owner, const QString& KeyField, const QString& ShownField);

    void Open() override;
    void OpenUnreadConversations() override;
    bool ReceivePushed(const QString& Sender, int Id) override;

    // Opens the conversation of the current row (打开, double click).
    void ToolButtonOpenClick();
    // Shows the conversation modally; reloads the list when it changed anything.
    void OpenConversation(const QString& Key);
    virtual void ToolButtonNewClick() = 0;

    TClientDataSet* CdsResult() const { return m_cdsResult; }
    TSumDBGrid* Grid() const { return m_grid; }
    // The view while it is shown, else null.
    TFormViewMessageBase* CurrentView() const { return m_view; }

protected:
    // One list row per conversation: key, shown field, further fields, UnReadCount.
    struct TRow {
        QString Key;
        QStringList Values; // in the order of the data set's fields after the key
        int UnReadCount = 0;
    };
    virtual QList<TRow> LoadRows() = 0;
    virtual TFormViewMessageBase* CreateView() = 0;
    virtual void OpenView(TFormViewMessageBase* View, const QString& Key) = 0;
    // Sets up CdsResult's fields (the key first, UnReadCount last).
    void SetDataSet(TClientDataSet* Cds);

    QToolButton* ToolButtonNew = nullptr;
    QToolButton* ToolButtonOpen = nullptr;
    QToolButton* ToolButtonRefresh = nullptr;

private:
    QString m_keyField;
    QString m_shownField;
    TClientDataSet* m_cdsResult = nullptr;
    TDataSource* m_dsResult = nullptr;
    TSumDBGrid* m_grid = nullptr;
    QPointer<TFormViewMessageBase> m_view;
};
