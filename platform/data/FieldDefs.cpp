/*
 * Keeps an ordered list of field definitions, found by name without regard to case, in which a
 * definition can own a child list for the fields of a nested set.
 */
#include "platform/data/FieldDefs.h"

#include "platform/base/Errors.h"

using namespace Qt::StringLiterals;

TFieldDef::TFieldDef(const QString& name, TFieldType type, int size, bool required)
    : m_name(name), m_type(type), m_size(size), m_required(required) {
    // BCD types start at 19 digits, as TBCDField does; setPrecision can change it afterwards.
    if (IsBcdType(type)) m_precision = 19;
}

TFieldDef::~TFieldDef() = default;

TFieldDefs* TFieldDef::ChildDefs() {
    // Asking creates the list, so use HasChildDefs for a test that leaves the definition as it is.
    if (!m_children) m_children = std::make_unique<TFieldDefs>();
    return m_children.get();
}

bool TFieldDef::HasChildDefs() const {
    return m_children && m_children->Count() > 0;
}

TFieldDefs::TFieldDefs() = default;
TFieldDefs::~TFieldDefs() = default;

TFieldDef* TFieldDefs::Add(const QString& name, TFieldType type, int size, bool required) {
    m_defs.push_back(std::make_unique<TFieldDef>(name, type, size, required));
    return m_defs.back().get();
}

TFieldDef* TFieldDefs::AddFieldDef() {
    return Add(QString(), ftUnknown, 0, false);
}

int TFieldDefs::IndexOf(const QString& name) const {
    // With duplicate names the first one added is found.
    for (size_t i = 0; i < m_defs.size(); ++i) {
        if (m_defs[i]->Name().compare(name, Qt::CaseInsensitive) == 0) return int(i);
    }
    return -1;
}

TFieldDef* TFieldDefs::Find(const QString& name) const {
    const int i = IndexOf(name);
    if (i < 0) throw EDatabaseError(u"字段定义“%1”不存在"_s.arg(name));
    return m_defs[size_t(i)].get();
}
