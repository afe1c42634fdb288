#pragma once

// "确认调入": the receiving shop names the depot that takes a shop transfer's goods in and the day
// they arrived (today by the server's clock at first; any day is accepted).

#include "platform/ui/FormBase.h"

#include <QDate>

class QDateEdit;
class QLineEdit;
class QPushButton;
class TDmGlobal;

class TFormConfirmMoveIn : public TFormBase {
    Q_OBJECT
public:
    TFormConfirmMoveIn(QWidget* Parent, TDmGlobal& Global);

    const QString& ToNodeId() const { return m_toNodeId; }
    void SetToNodeId(const QString& Value) { m_toNodeId = Value; }
    const QString& ToDepotId() const { return m_toDepotId; }
    const QDate& ConfirmDate() const { return m_confirmDate; }

    void ButtonSelectDepotClick();
    void ButtonOkClick();

private:
    QString m_toNodeId;
    QString m_toDepotId;
    QDate m_confirmDate;
    QLineEdit* m_editDepotName;
    QDateEdit* m_dateTimePickerConfirmDate;
    QPushButton* m_buttonSelectDepot;
    QPushButton* m_buttonOk;
    QPushButton* m_buttonCancel;
};
