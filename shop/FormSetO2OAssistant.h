#pragma once

// "零售商城客服": the employee who answers the retail shop's members in the chat, picked among
// the employees and kept on the server. Saving asks 编辑 on 零售商城客服.

#include "platform/ui/FormBase.h"

class QLineEdit;
class TClientDataSet;
class TDmGlobal;

class TFormSetO2OAssistant : public TFormBase {
    Q_OBJECT
public:
    TFormSetO2OAssistant(QWidget* Parent, TDmGlobal& Global);

    // The current customer-service employee from the server.
    void FormShow();
    // "...": the employee picker without the current one.
    void ButtonSelectHandlerClick();
    void EmployeeSelected(TClientDataSet* Row);
    void ButtonSaveClick();
    void ButtonCloseClick() { reject(); }

private:
    TDmGlobal& m_global;
    QLineEdit* m_editEmployee;
    QString m_readVersion; // of the stored customer-service employee, as read
};
