#include "erp/reports/DmReport.h"

#include "core/Global.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"

#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

TDmReport::TDmReport(QObject* Owner) : TDataModule(Owner) {}

void TDmReport::SetRows(TClientDataSet* Rows) {
    m_rows = Rows;
}

void TDmReport::Open(const QString& Filter) {
    m_filter = Filter;
    Query(Filter);
}

void TDmReport::Query(const QString& Filter) {
    LoadRows(Fetch(Filter));
    m_rows->setLogChanges(false);
    m_rows->First();
}

QVariant TDmReport::Fetch(const QString&) {
    return {};
}

void TDmReport::LoadRows(const QVariant& Packed) {
    LoadPacket(m_rows, Packed);
}

void TDmReport::CopyRows(const QVariant& Packed, const TPerRow& PerRow) {
    const QVariant data = UnpackVariant(Packed);
    if (data.isNull()) throw EKvoError(u"服务器没有返回数据"_s);
    TClientDataSet answer;
    answer.setData(data.toByteArray());
    if (m_rows->Active()) m_rows->Close();
    m_rows->CreateDataSet();
    m_rows->setLogChanges(false);
    std::vector<std::pair<TField*, const TField*>> copied;
    for (TField* f : *m_rows->Fields())
        if (const TField* from = answer.FindField(f->FieldName())) copied.emplace_back(f, from);
    TQuietScope quiet(m_rows);
    for (answer.First(); !answer.Eof(); answer.Next()) {
        m_rows->Append();
        for (const auto& [to, from] : copied)
            to->setValue(from->Value());
        if (PerRow) PerRow(m_rows, &answer);
        m_rows->Post();
    }
}

QString TDmReport::SendDelta(const QVariant&) {
    throw EKvoError(u"报表数据不能修改"_s);
}
