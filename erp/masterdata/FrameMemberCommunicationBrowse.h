#pragma once

// The call-back list "会员回访" on a module of its own: every call-back of the company, grouped by
// shop, searched locally. The home page makes it anew on every visit after the right "查看".

#include "toolkit/FrameBrowseBase.h"

class TDmMemberCommunication;

class TFrameMemberCommunicationBrowse : public TFrameBrowseBase {
    Q_OBJECT
public:
    explicit TFrameMemberCommunicationBrowse(QWidget* Owner);

    void Open();

protected:
    TFormEditBase* CreateEditDialog() override;

private:
    TDmMemberCommunication* m_dmMemberCommunication;
};
