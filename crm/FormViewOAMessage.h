#pragma once

// A conversation of employee messages, shown modally: the messages with one partner, the send
// area (text and one attachment) unless the partner is "系统通知" or oneself, delete per message,
// 清空, 导出, links opened with a click and attachments saved where the user chooses.

#include "crm/FormViewMessageBase.h"

class QLineEdit;

// The attachment field with "＋" and "－", shared by the view and the broadcast dialog.
class TAttachmentField : public QObject {
    Q_OBJECT
public:
    TAttachmentField(QWidget* Owner, QLineEdit* Edit);
    void Add();   // "＋"
    void Clear(); // "－"
    QString Path() const;
    // The attachment packed, or null without a file; "文件不存在: " + path for a missing one.
    QVariant Packed() const;
    QString FileName() const;

private:
    QWidget* m_owner;
    QLineEdit* m_edit;
};

class TFormViewOAMessage : public TFormViewMessageBase {
    Q_OBJECT
public:
    explicit TFormViewOAMessage(QWidget* Parent);

    void Open(const QString& TalkToName);
    QString TalkToName() const { return Key(); }
    void ReceiveNewOAMsg(int Id);
    void ReceiveNew(int Id) override { ReceiveNewOAMsg(Id); }
    void ButtonSendClick() override;
    void DeleteItem(QLabel* Item) override;
    // Saves an attachment (the file button's click).
    void SaveAttachmentOf(const TMessageItem& Item) { SaveAttachment(Item); }

protected:
    QString HeaderName(const TMessageItem& Item) const override;
    bool IsOwnSide(const TMessageItem& Item) const override { return Item.Direction == u"发送"; }
    QString ExportWriter() const override;
    bool MayDelete() const override { return true; }
    void ClearConversation() override;
    void OpenLink(const TMessageItem& Item) override;
    void SaveAttachment(const TMessageItem& Item) override;

private:
    QLineEdit* m_editFile = nullptr;
    TAttachmentField* m_attachment = nullptr;
    TMessageItem ItemOfRow(TClientDataSet* Row, bool Unread) const;
    QString OwnName() const;
    static QString SelectFields();
};
