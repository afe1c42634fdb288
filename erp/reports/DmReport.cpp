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
    CopyRowsInto(m_rows, Packed, PerRow);
}

void TDmReport::CopyRowsInto(TClientDataSet* To, const QVariant& Packed, const TPerRow& PerRow) {
    TClientDataSet* rows = To;
    const QVariant data = UnpackVariant(Packed);
    if (data.isNull()) throw EKvoError(u"服务器没有返回数据"_s);
    TClientDataSet answer;
    answer.setData(data.toByteArray());
    if (rows->Active()) rows->Close();
    rows->CreateDataSet();
    rows->setLogChanges(false);
    std::vector<std::pair<TField*, const TField*>> copied;
    for (TField* f : *rows->Fields())
        if (const TField* from = answer.FindField(f->FieldName())) copied.emplace_back(f, from);
    TQuietScope quiet(rows);
    for (answer.First(); !answer.Eof(); answer.Next()) {
        rows->Append();
        for (const auto& [to, from] : copied)
            to->setValue(from->Value());
        if (PerRow) PerRow(rows, &answer);
        rows->Post();
    }
}

QString TDmReport::SendDelta(const QVariant&) {
    throw EKvoError(u"报表数据不能修改"_s);
}
