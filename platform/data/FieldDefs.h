#pragma once

// Field definitions: the structure CreateDataSet builds, and the structure an opened packet had.

#include "platform/data/DataTypes.h"

#include <QString>

#include <memory>
#include <vector>

class TFieldDefs;

class TFieldDef {
public:
    TFieldDef(const QString& name, TFieldType type, int size, bool required);
    ~TFieldDef();

    const QString& Name() const { return m_name; }
    void setName(const QString& n) { m_name = n; }
    TFieldType DataType() const { return m_type; }
    void setDataType(TFieldType t) { m_type = t; }
    // Characters, bytes, or the decimals of a BCD field.
    int Size() const { return m_size; }
    void setSize(int s) { m_size = s; }
    // Digits of a BCD field.
    int Precision() const { return m_precision; }
    void setPrecision(int p) { m_precision = p; }
    bool Required() const { return m_required; }
    void setRequired(bool r) { m_required = r; }
    bool ReadOnly() const { return m_readOnly; }
    void setReadOnly(bool r) { m_readOnly = r; }
    bool Hidden() const { return m_hidden; }
    void setHidden(bool h) { m_hidden = h; }
    // The fields of a nested data set (ftDataSet).
    TFieldDefs* ChildDefs();
    bool HasChildDefs() const;

private:
    QString m_name;
    TFieldType m_type;
    int m_size;
    int m_precision = 0;
    bool m_required;
    bool m_readOnly = false;
    bool m_hidden = false;
    std::unique_ptr<TFieldDefs> m_children;
};

class TFieldDefs {
public:
    TFieldDefs();
    ~TFieldDefs();
    TFieldDef* Add(const QString& name, TFieldType type, int size = 0, bool required = false);
    TFieldDef* AddFieldDef();
    int Count() const { return int(m_defs.size()); }
    TFieldDef* Items(int i) const { return m_defs[size_t(i)].get(); }
    TFieldDef* operator[](int i) const { return Items(i); }
    int IndexOf(const QString& name) const;     // case-insensitive
    TFieldDef* Find(const QString& name) const; // raises when absent
    void Clear() { m_defs.clear(); }

private:
    std::vector<std::unique_ptr<TFieldDef>> m_defs;
};
