#include "core/DmModulesPermission.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "platform/data/ClientDataSet.h"

TDmModulesPermission::TDmModulesPermission(TDmGlobal* Owner) : QObject(Owner), FDmGlobal(Owner) {
    setObjectName(QStringLiteral("DmModulesPermission"));
    CdsModulesPermission = new TClientDataSet(this);
    CdsModulesPermission->setObjectName(QStringLiteral("CdsModulesPermission"));
}

TDmModulesPermission::~TDmModulesPermission() = default;

void TDmModulesPermission::Open(const QString& UserName) {
    this->UserName = UserName;
    CdsModulesPermission->setData(
        UnpackVariant(FDmGlobal->RIOCrmWeb()->GetModulesPermission(FDmGlobal->LoginId(), UserName))
            .toByteArray());
}
