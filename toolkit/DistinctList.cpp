#include "toolkit/DistinctList.h"

#include "platform/data/ClientDataSet.h"

#include <algorithm>

TDistinctList::TDistinctList(QObject* Owner, const QString& Name, std::initializer_list<TFieldSpec> Fields)
    : m_dataSet(DeclareDataSet(Owner, Name, Fields)) {}

void TDistinctList::EnsureOpen() {
    if (m_dataSet->Active()) return;
    m_dataSet->CreateDataSet();
    m_dataSet->setLogChanges(false);
    m_index.clear();
    m_keys.clear();
}

QStringView TDistinctList::KeyOf(std::initializer_list<QStringView> Values, std::vector<char16_t>& Buffer) {
    if (Values.size() == 1) return *Values.begin();
    size_t length = Values.size() - 1;
    for (QStringView v : Values)
        length += size_t(v.size());
    Buffer.resize(length);
    char16_t* at = Buffer.data();
    bool first = true;
    for (QStringView v : Values) {
        if (!first) *at++ = char16_t(0x1F);
        first = false;
        std::copy(v.utf16(), v.utf16() + v.size(), at);
        at += v.size();
    }
    return QStringView(Buffer.data(), qsizetype(length));
}

bool TDistinctList::Contains(std::initializer_list<QStringView> Values) const {
    std::vector<char16_t> buffer;
    return m_index.contains(KeyOf(Values, buffer));
}

bool TDistinctList::Add(std::initializer_list<QStringView> Values) {
    for (QStringView v : Values)
        if (v.isEmpty()) return false;
    EnsureOpen();
    const QStringView key = KeyOf(Values, m_buffer);
    if (m_index.contains(key)) return false;
    m_keys.push_back(key.toString());
    m_index.insert(QStringView(m_keys.back()));
    m_dataSet->Append();
    int i = 0;
    for (QStringView v : Values)
        m_dataSet->Fields()->Fields(i++)->setAsString(v.toString());
    m_dataSet->Post();
    return true;
}
