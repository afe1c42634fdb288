/*
 * Binds the shared bulletin dialog to the DsB2BBulletin source and gives it a description line.
 */
#include "shop/FormB2BBulletinEdit.h"

using namespace Qt::StringLiterals;

TFormB2BBulletinEdit::TFormB2BBulletinEdit(QWidget* Parent)
    : TFormBulletinEdit(Parent, u"批发公告"_s, u"DsB2BBulletin"_s,
                        u"向下游批发商推送促销优惠、新品上市、售后服务等内容"_s) {
    setObjectName(u"FormB2BBulletinEdit"_s);
}
