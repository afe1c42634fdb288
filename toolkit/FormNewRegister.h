#pragma once

// 注册使用: registers a new company with its administrator.

#include "platform/ui/FormBase.h"

class QLineEdit;
class QMenu;
class TDmGlobal;

class TFormNewRegister : public TFormBase {
    Q_OBJECT
public:
    TFormNewRegister(QWidget* Parent, TDmGlobal& Global);
    void ButtonOkClick();
    // The city menu: provinces sorted, then "其它", each with its cities.
    QMenu* CityMenu() const { return m_cityMenu; }

private:
    void BuildCityMenu();

    TDmGlobal& m_global;
    QMenu* m_cityMenu;
    QLineEdit* m_editCompanyName;
    QLineEdit* m_editProvinceCity;
    QLineEdit* m_editSaEmployeeName;
    QLineEdit* m_editSaPassword;
    QLineEdit* m_editSaPassword2;
    QLineEdit* m_editSaMobile;
    QLineEdit* m_editQQ;
};
