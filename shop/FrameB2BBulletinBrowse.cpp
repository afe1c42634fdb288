/*
 * Gives the shared bulletin page its wholesale data module and source name, and answers the page's
 * request for an edit dialog with the wholesale one.
 */
#include "shop/FrameB2BBulletinBrowse.h"

#include "platform/ui/ComponentName.h"
#include "shop/DmB2BBulletin.h"
#include "shop/FormB2BBulletinEdit.h"

using namespace Qt::StringLiterals;

TFrameB2BBulletinBrowse::TFrameB2BBulletinBrowse(QWidget* Owner)
    : TFrameBulletinBrowse(Owner, u"批发公告"_s, u"DsB2BBulletin"_s, new TDmB2BBulletin(nullptr)) {
    setObjectName(u"FrameB2BBulletinBrowse"_s);
    AssignUniqueComponentName(this);
}

TFormEditBase* TFrameB2BBulletinBrowse::CreateEditDialog() {
    return new TFormB2BBulletinEdit(this);
}
