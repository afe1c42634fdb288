#include "core/DmFlows.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

TDmFlows::TDmFlows(TDmGlobal* Owner) : QObject(Owner), m_dmGlobal(Owner) {
    setObjectName(u"DmFlows"_s);
    CdsFlows = new TClientDataSet(this);
    CdsFlows->setObjectName(u"CdsFlows"_s);
}

TDmFlows::~TDmFlows() = default;

void TDmFlows::Open() {
    CdsFlows->setData(UnpackVariant(m_dmGlobal->RIOCrmWeb()->GetFlows(m_dmGlobal->LoginId())).toByteArray());
}
