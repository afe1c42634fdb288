#pragma once

// 在线用户: the users signed in on computers and on phones, with the forced sign-out.

#include "platform/ui/FormBase.h"

class QPushButton;
class TClientDataSet;
class TDmGlobal;
class TSumDBGrid;

class TFormOnlineUser : public TFormBase {
    Q_OBJECT
public:
    TFormOnlineUser(QWidget* Parent, TDmGlobal& Global);
    // Both lists again from the server.
    void LoadOnlineUsers();
    void ButtonKickClick();
    TClientDataSet* CdsPC() const { return m_cdsPC; }
    TClientDataSet* CdsMobile() const { return m_cdsMobile; }

private:
    TDmGlobal& m_global;
    TClientDataSet* m_cdsPC;
    TClientDataSet* m_cdsMobile;
    TSumDBGrid* m_grid1;
    TSumDBGrid* m_grid2;
    QPushButton* m_buttonKick;
};
