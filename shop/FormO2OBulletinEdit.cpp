/*
 * Binds the shared bulletin dialog to DsO2OBulletin, without a description label above the fields.
 */
#include "shop/FormO2OBulletinEdit.h"

using namespace Qt::StringLiterals;

TFormO2OBulletinEdit::TFormO2OBulletinEdit(QWidget* Parent)
    : TFormBulletinEdit(Parent, u"零售公告"_s, u"DsO2OBulletin"_s, QString()) {
    setObjectName(u"FormO2OBulletinEdit"_s);
}
