#pragma once

// Index definitions of a client data set: named orders over ";"-separated fields, some of them
// descending or compared without case.

#include "platform/data/DataTypes.h"

#include <QString>

#include <memory>
#include <vector>

class TIndexDef {
public:
    TIndexDef(const QString& name, const QString& fields, TIndexOptions options);

    const QString& Name() const { return m_name; }
    void setName(const QString& n) { m_name = n; }
    const QString& Fields() const { return m_fields; }
    void setFields(const QString& f) { m_fields = f; }
    // Fields compared without case; ixCaseInsensitive makes every field so.
    const QString& CaseInsFields() const { return m_caseIns; }
    void setCaseInsFields(const QString& f) { m_caseIns = f; }
    // Fields in descending order; ixDescending makes every field so.
    const QString& DescFields() const { return m_desc; }
    void setDescFields(const QString& f) { m_desc = f; }
    TIndexOptions Options() const { return m_options; }
    void setOptions(TIndexOptions o) { m_options = o; }

private:
    QString m_name, m_fields, m_caseIns, m_desc;
    TIndexOptions m_options;
};

class TIndexDefs {
public:
    TIndexDef* Add(const QString& name, const QString& fields, TIndexOptions options = {});
    TIndexDef* AddIndexDef();
    int Count() const { return int(m_defs.size()); }
    TIndexDef* Items(int i) const { return m_defs[size_t(i)].get(); }
    TIndexDef* operator[](int i) const { return Items(i); }
    int IndexOf(const QString& name) const;     // case-insensitive, -1 when absent
    TIndexDef* Find(const QString& name) const; // raises when absent
    void Delete(int i);
    void Clear() { m_defs.clear(); }

private:
    std::vector<std::unique_ptr<TIndexDef>> m_defs;
};
