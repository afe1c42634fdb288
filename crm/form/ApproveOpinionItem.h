#pragma once

// One opinion of the approval list: the status mark (agreed or refused), the user in bold, the
// time in silver ("yyyy-MM-dd hh:mm") and the opinion text below, word-wrapped. An opinion without
// text makes a short item.

#include <QDateTime>
#include <QFrame>
#include <QPixmap>

class QLabel;

class TApproveOpinionItem : public QFrame {
    Q_OBJECT
public:
    explicit TApproveOpinionItem(QWidget* Owner);

    void SetStatusBitmap(const QPixmap& Value);
    void SetUserName(const QString& Value);
    void SetAppendTime(const QDateTime& Value);
    void SetOpinion(const QString& Value);
    void SetOpinionColor(const QColor& Color);

    QString UserName() const;
    QString Opinion() const;
    // The height the item needs at its width.
    void FitHeight();

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    QLabel* m_status;
    QLabel* m_userName;
    QLabel* m_appendTime;
    QLabel* m_opinion;
};
