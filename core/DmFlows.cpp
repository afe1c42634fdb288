#include "core/DmFlows.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "platform/data/ClientDataSet.h"

TDmFlows::TDmFlows(TDmGlobal* Owner) : QObject(Owner), FDmGlobal(Owner) {
    setObjectName(QStringLiteral("DmFlows"));
    CdsFlows = new TClientDataSet(this);
    CdsFlows->setObjectName(QStringLiteral("CdsFlows"));
}

TDmFlows::~TDmFlows() = default;

void TDmFlows::Open() {
    CdsFlows->setData(UnpackVariant(FDmGlobal->RIOCrmWeb()->GetFlows(FDmGlobal->LoginId())).toByteArray());
}
