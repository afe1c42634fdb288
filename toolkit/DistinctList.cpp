#include "toolkit/DistinctList.h"

#include "platform/data/ClientDataSet.h"

TDistinctList::TDistinctList(QObject* Owner, const QString& Name, std::initializer_list<TFieldSpec> Fields)
    : m_dataSet(DeclareDataSet(Owner, Name, Fields)) {}

void TDistinctList::EnsureOpen() {
    if (m_dataSet->Active()) return;
    m_dataSet->CreateDataSet();
    m_dataSet->setLogChanges(false);
    m_keys.clear();
}

QString TDistinctList::KeyOf(std::initializer_list<QStringView> Values) {
    QString key;
    bool first = true;
    for (QStringView v : Values) {
        if (!first) key += QChar(0x1F);
        first = false;
        key += v;
    }
    return key;
}

bool TDistinctList::Contains(std::initializer_list<QStringView> Values) const {
    return m_keys.contains(KeyOf(Values));
}

bool TDistinctList::Add(std::initializer_list<QStringView> Values) {
    for (QStringView v : Values)
        if (v.isEmpty()) return false;
    EnsureOpen();
    QString key = KeyOf(Values);
    if (m_keys.contains(key)) return false;
    m_keys.insert(std::move(key));
    m_dataSet->Append();
    int i = 0;
    for (QStringView v : Values)
        m_dataSet->Fields()->Fields(i++)->setAsString(v.toString());
    m_dataSet->Post();
    return true;
}
