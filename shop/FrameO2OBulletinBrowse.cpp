/*
 * Gives the shared bulletin page its retail caption, data module and edit dialog.
 */
#include "shop/FrameO2OBulletinBrowse.h"

#include "platform/ui/ComponentName.h"
#include "shop/DmO2OBulletin.h"
#include "shop/FormO2OBulletinEdit.h"

using namespace Qt::StringLiterals;

// The module is made without a parent because the page is not constructed yet; the base
// constructor adopts it.
TFrameO2OBulletinBrowse::TFrameO2OBulletinBrowse(QWidget* Owner)
    : TFrameBulletinBrowse(Owner, u"零售公告"_s, u"DsO2OBulletin"_s, new TDmO2OBulletin(nullptr)) {
    setObjectName(u"FrameO2OBulletinBrowse"_s);
    AssignUniqueComponentName(this);
}

TFormEditBase* TFrameO2OBulletinBrowse::CreateEditDialog() {
    return new TFormO2OBulletinEdit(this);
}
