#pragma once

// The alert editor: time (date, weekday, hour 7–23, minute in steps of 5), cycle, content, the
// link to a bill or record (opened with 打开关联数据) and the receivers; 保存 checks and stores the
// alert. The alert page and the bill and record editors use it (New with their link).

#include "platform/ui/FormBase.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TFormSetAlert : public TFormBase {
    Q_OBJECT
public:
    explicit TFormSetAlert(QWidget* Parent);

    // Prepares a new alert (the signed-in employee receives it, today by the server's clock at
    // 9:00, no cycle) and answers its id; the caller then shows the dialog.
    QString New(const QString& AppName, const QString& ModuleName, const QString& PostionId);
    // Loads a stored alert; "事件提醒不存在" when there is none.
    void Open(const QString& AlertId);
    bool DataChanged() const { return m_dataChanged; }

    void ButtonSaveClick();
    void ButtonCancelClick();
    void ButtonSelectClick();
    void ButtonOpenLinkClick();

    QString AlertId, AppName, ModuleName, PositionId;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QDateEdit* m_dateTimePickerDate = nullptr;
    QLabel* m_labelWeekDay = nullptr;
    QComboBox* m_comboBoxHour = nullptr;
    QComboBox* m_comboBoxMinute = nullptr;
    QComboBox* m_comboBoxCycle = nullptr;
    QPlainTextEdit* m_memoContent = nullptr;
    QLineEdit* m_editLink = nullptr;
    QPushButton* m_buttonOpenLink = nullptr;
    QLineEdit* m_editAlertTo = nullptr;
    QPushButton* m_buttonSelect = nullptr;
    void ShowLink();
    bool m_dataChanged = false;
    QString m_readVersion; // of the stored alert, as opened (none for a new one)
};
