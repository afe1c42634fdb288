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

void TDistinctList::KeyOf(std::initializer_list<QStringView> Values, QString& Key) {
    // Built in place: a value met before costs no allocation.
    Key.resize(0);
    bool first = true;
    for (QStringView v : Values) {
        if (!first) Key += QChar(0x1F);
        first = false;
        Key += v;
    }
}

bool TDistinctList::Contains(std::initializer_list<QStringView> Values) const {
    QString key;
    KeyOf(Values, key);
    return m_keys.contains(key);
}

bool TDistinctList::Add(std::initializer_list<QStringView> Values) {
    for (QStringView v : Values)
        if (v.isEmpty()) return false;
    EnsureOpen();
    KeyOf(Values, m_buffer);
    if (m_keys.contains(m_buffer)) return false;
    m_keys.insert(QString(m_buffer));
    m_dataSet->Append();
    int i = 0;
    for (QStringView v : Values)
        m_dataSet->Fields()->Fields(i++)->setAsString(v.toString());
    m_dataSet->Post();
    return true;
}
