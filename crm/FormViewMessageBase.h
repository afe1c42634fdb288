#pragma once

// What the two conversation views (employee messages, member chats) share: the scroll box of
// items (date lines, a coloured header per message, the text with its menu, link and file
// buttons), the send area, scrolling to the newest item, 清空 and 导出, and the step that shows a
// pushed message. A view is shown modally; its list refers to it only meanwhile.

#include "platform/ui/FormBase.h"

#include <QDate>
#include <QDateTime>
#include <QList>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QHBoxLayout;
class QVBoxLayout;
class TClientDataSet;

// One message as the box shows it.
struct TMessageItem {
    QString Direction; // "发送" or "接收"
    int Id = 0;
    bool Unread = false;
    QString FileName;
    QString AppName;
    QString ModuleName;
    QString PositionId;
    QString Text;
    QDateTime Time;
};

class TFormViewMessageBase : public TFormBase {
    Q_OBJECT
public:
    explicit TFormViewMessageBase(QWidget* Parent);
    ~TFormViewMessageBase() override;

    // The partner's name or the member's id.
    QString Key() const { return m_key; }
    bool DataChanged() const { return m_dataChanged; }
    // The conversation's rows, ordered by AppendTime (messages sent in this view are not in it).
    TClientDataSet* CdsMsg() const { return m_cdsMsg; }
    // A pushed message of this conversation.
    virtual void ReceiveNew(int Id) = 0;

    // The items in the box, in order (date lines, headers, texts, link and file buttons); each
    // carries its kind in the property "ItemKind".
    QList<QWidget*> Items() const;
    // The menu commands of a text item.
    void CopyItem(QLabel* Item);
    virtual void DeleteItem(QLabel* Item);

    // 清空 and 导出.
    void ToolButtonClearClick();
    void ToolButtonExportClick();
    // Sends what is typed (发送).
    virtual void ButtonSendClick() = 0;

    // The message an item widget shows.
    static TMessageItem ItemOf(const QWidget* Widget);
    // The text as a message item shows it: long runs without a blank get break points.
    static QString Breakable(const QString& Text);
    // How a file or folder is opened with the desktop (tests replace it).
    static std::function<void(const QString& Path)>& ShellOpen();
    // The name an attachment is saved under: no folder, no characters a file system refuses or a
    // shell reads, not hidden, at most 100 characters; "附件" when nothing is left.
    static QString SafeFileName(const QString& Name);

protected:
    void SetKey(const QString& Key, const QString& Title);
    // A further button beside 清空 and 导出.
    void AddToolButton(QToolButton* Button);
    // Removes every item and loads the rows into CdsMsg ordered by AppendTime.
    void ResetItems(const QVariant& Packed);
    void AddDateItem(const QDate& Day);
    // The header, then the text, link and file items of one message.
    void AddMessageItem(const TMessageItem& Item);
    void ScrollToBottom();
    void MarkChanged() { m_dataChanged = true; }
    // Appends the rows of a packet (a pushed message) to CdsMsg.
    void AppendRows(const QVariant& Packed);

    // Header text and colour of a message; the writer of an exported message.
    virtual QString HeaderName(const TMessageItem& Item) const = 0;
    virtual bool IsOwnSide(const TMessageItem& Item) const = 0;
    virtual QString ExportWriter() const = 0; // of CdsMsg's current row
    virtual bool MayDelete() const { return false; }
    virtual void ClearConversation() = 0;
    // Raises when the user may not clear the conversation.
    virtual void CheckClearRight() {}
    virtual void OpenLink(const TMessageItem&) {}
    virtual void SaveAttachment(const TMessageItem&) {}

    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

    QLabel* LabelTitle = nullptr;
    QToolButton* ToolButtonClear = nullptr;
    QToolButton* ToolButtonExport = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    QWidget* PanelSend = nullptr;
    QVBoxLayout* SendLayout = nullptr;
    QPlainTextEdit* MemoMsg = nullptr;
    QPushButton* ButtonSend = nullptr;

private:
    QWidget* m_content = nullptr;
    QVBoxLayout* m_items = nullptr;
    QHBoxLayout* m_top = nullptr;
    TClientDataSet* m_cdsMsg = nullptr;
    QString m_key;
    QDate m_lastDate;
    bool m_firstActivation = true;
    bool m_dataChanged = false;
};
