/*
 * Keeps an ordered list of index definitions that can be found by name without regard to case.
 */
#include "platform/data/IndexDefs.h"

#include "platform/base/Errors.h"

using namespace Qt::StringLiterals;

TIndexDef::TIndexDef(const QString& name, const QString& fields, TIndexOptions options)
    : m_name(name), m_fields(fields), m_options(options) {}

TIndexDef* TIndexDefs::Add(const QString& name, const QString& fields, TIndexOptions options) {
    // The list owns the definition; the returned pointer stays good while others are added, until
    // Delete or Clear removes it.
    m_defs.push_back(std::make_unique<TIndexDef>(name, fields, options));
    return m_defs.back().get();
}

TIndexDef* TIndexDefs::AddIndexDef() {
    return Add(QString(), QString(), {});
}

int TIndexDefs::IndexOf(const QString& name) const {
    for (size_t i = 0; i < m_defs.size(); ++i) {
        if (m_defs[i]->Name().compare(name, Qt::CaseInsensitive) == 0) return int(i);
    }
    return -1;
}

TIndexDef* TIndexDefs::Find(const QString& name) const {
    const int i = IndexOf(name);
    if (i < 0) throw EDatabaseError(u"索引“%1”不存在"_s.arg(name));
    return m_defs[size_t(i)].get();
}

void TIndexDefs::Delete(int i) {
    // An index out of range is ignored; otherwise later definitions move down by one.
    if (i >= 0 && i < Count()) m_defs.erase(m_defs.begin() + i);
}
