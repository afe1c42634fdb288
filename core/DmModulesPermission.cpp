#include "core/DmModulesPermission.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

TDmModulesPermission::TDmModulesPermission(TDmGlobal* Owner) : QObject(Owner), m_dmGlobal(Owner) {
    setObjectName(u"DmModulesPermission"_s);
    CdsModulesPermission = new TClientDataSet(this);
    CdsModulesPermission->setObjectName(u"CdsModulesPermission"_s);
}

TDmModulesPermission::~TDmModulesPermission() = default;

void TDmModulesPermission::Open(const QString& UserName) {
    this->UserName = UserName;
    CdsModulesPermission->setData(
        UnpackVariant(m_dmGlobal->RIOCrmWeb()->GetModulesPermission(m_dmGlobal->LoginId(), UserName))
            .toByteArray());
}
