/*
 * Declares a view that holds no data apart from what its widgets show: values come in through one
 * setter each, and the two click handlers take the serial number from the edits. The serial number
 * must therefore be set before a click can open anything.
 */
#pragma once

// The "返厂" tab of the work-order dialog: what the send-to-manufacturer and return bills
// recorded for this order, read only, with buttons that open those bills.

#include <QDateTime>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TFormCSEdit;

class TFrameCSFactoryRefer : public QWidget {
    Q_OBJECT
public:
    explicit TFrameCSFactoryRefer(TFormCSEdit* Dialog);

    void SetFactoryName(const QString& Value);
    void SetToFactoryDate(const QDateTime& Value);
    // Also shows or hides the button that opens this bill.
    void SetToFactorySerialNo(const QString& Value);
    void SetToFactoryRemark(const QString& Value);
    void SetToFactoryNote(const QString& Value);
    // The state text itself is not kept; it only decides whether the label is visible.
    void SetToFactoryState(const QString& Value);
    void SetFromFactoryDate(const QDateTime& Value);
    void SetFromFactorySerialNo(const QString& Value);
    void SetFromFactoryRemark(const QString& Value);
    void SetFromFactoryNote(const QString& Value);
    void SetFromFactoryState(const QString& Value);

    void ButtonOpenToFactoryClick();
    void ButtonOpenFromFactoryClick();

private:
    void OpenBill(const QString& BillType, const QString& SerialNo);

    // Not owned: the dialog is this frame's Qt parent and deletes it.
    TFormCSEdit* m_dialog;
    QLineEdit* m_editFactoryName;
    QLineEdit* m_editToFactoryDate;
    QLineEdit* m_editToFactorySerialNo;
    QLineEdit* m_editToFactoryRemark;
    QPlainTextEdit* m_memoToFactoryNote;
    QLabel* m_labelToFactoryState;
    QPushButton* m_buttonOpenToFactory;
    QLineEdit* m_editFromFactoryDate;
    QLineEdit* m_editFromFactorySerialNo;
    QLineEdit* m_editFromFactoryRemark;
    QPlainTextEdit* m_memoFromFactoryNote;
    QLabel* m_labelFromFactoryState;
    QPushButton* m_buttonOpenFromFactory;
};
