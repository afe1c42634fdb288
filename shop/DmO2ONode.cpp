/*
 * Loads, checks and saves the map record of one shop at a time. Open keeps the shop's id in
 * m_nodeId so that Reload can ask for the same shop again. BeforePost fills blank coordinates and
 * insists on a picture before a row is accepted, and SendDelta passes the changes to the web
 * service.
 */
#include "shop/DmO2ONode.h"

#include "core/DmGlobal.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

TDmO2ONode::TDmO2ONode(QObject* Owner)
    : TDataModule(Owner),
      m_cdsO2ONode(
          DeclareDataSet(this, u"CdsO2ONode"_s,
                         {
                             {u"NodeId", u"", ftGuid, 38, fsKey | fsHidden},
                             {u"Longitude", u"经度", ftFloat},
                             {u"Altitudes", u"纬度", ftFloat},
                             {u"NodePic", u"门店图片", ftBlob},
                             {u"ModifyTime", u"修改时间", ftDateTime, 0, fsHidden, u"yyyy-mm-dd hh:nn:ss"},
                         })) {
    setObjectName(u"DmO2ONode"_s);
    SetMainDataSet(m_cdsO2ONode, {.ModuleName = u"零售门店"_s});
}

void TDmO2ONode::Open(const QString& NodeId) {
    m_nodeId = NodeId;
    // The list names the same five columns the constructor declares; a field added there has to be
    // requested here as well.
    LoadMainPacket(Global().RIOErpWeb()->GetO2ONode(
        Global().LoginId(), FilterEquals(u"NodeId"_s, NodeId),
        u"O2ONode.NodeId, O2ONode.Longitude, O2ONode.Altitudes, O2ONode.NodePic, O2ONode.ModifyTime"_s));
    m_cdsO2ONode->First();
}

// Does not call the base version: ModifyTime is the only field set, and NodeId stays unfilled.
void TDmO2ONode::NewRecord() {
    m_cdsO2ONode->FieldByName(u"ModifyTime"_s)->setAsVariant(Global().RapidServerTime());
}

void TDmO2ONode::Stamp() {
    m_cdsO2ONode->FieldByName(u"ModifyTime"_s)->setAsVariant(Global().RapidServerTime());
}

void TDmO2ONode::BeforePost() {
    // Coordinates keep every decimal and may be negative: only an empty one becomes 0.
    for (const QString& name : {u"Longitude"_s, u"Altitudes"_s}) {
        TField* f = m_cdsO2ONode->FieldByName(name);
        if (f->IsNull()) f->setAsVariant(0.0);
    }
    CheckRequired();
    // NodePic is not marked fsRequired, so it is checked by hand. A picture that is present but
    // has zero bytes counts as blank too.
    TField* picture = m_cdsO2ONode->FieldByName(u"NodePic"_s);
    if (picture->IsNull() || picture->AsBytes().isEmpty()) {
        m_cdsO2ONode->FocusControl(picture);
        throw EKvoError(u"门店图片不能空白"_s);
    }
}

QString TDmO2ONode::SendDelta(const QVariant& PackedDelta) {
    Global().RIOErpWeb()->SetO2ONode(Global().LoginId(), PackedDelta);
    return QString();
}
