#pragma once

// Fields of a client data set. A field reads and writes the data set's active record; values
// live in the data set's column store and are converted on access. The typed field classes at
// the end carry the few members that belong to one kind (precision, display values, nested
// data set).

#include "platform/base/Currency.h"
#include "platform/data/Bcd.h"
#include "platform/data/DataTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>

class TClientDataSet;
using TDataSet = TClientDataSet;

class TField {
public:
    // The refusal of a text longer than a field of Size characters, naming the field by Label.
    static QString TooLongText(const QString& Label, qsizetype Length, int Size);

    TField(TClientDataSet* dataSet, TFieldType type, const QString& fieldName, int size = 0,
           TFieldKind kind = fkData);
    virtual ~TField();
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    // --- identity ---
    TClientDataSet* DataSet() const { return m_dataSet; }
    const QString& FieldName() const { return m_name; }
    void setFieldName(const QString& name);
    TFieldType DataType() const { return m_type; }
    TFieldKind FieldKind() const { return m_kind; }
    void setFieldKind(TFieldKind kind);
    bool Calculated() const { return m_kind == fkCalculated || m_kind == fkInternalCalc; }
    bool Lookup() const { return m_kind == fkLookup; }
    // Characters of a string field, bytes of a bytes field, decimals of a BCD field.
    int Size() const { return m_size; }
    void setSize(int size);
    int Index() const;   // position in Fields
    int FieldNo() const; // 1-based position in the packet's fields; 0 for calculated fields
    bool IsBlob() const;

    // --- presentation ---
    QString DisplayLabel() const { return m_label.isEmpty() ? m_name : m_label; }
    void setDisplayLabel(const QString& label) { m_label = label; }
    QString DisplayName() const { return DisplayLabel(); }
    const QString& DisplayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString& f) { m_displayFormat = f; }
    const QString& EditFormat() const { return m_editFormat; }
    void setEditFormat(const QString& f) { m_editFormat = f; }
    bool Visible() const { return m_visible; }
    void setVisible(bool v) { m_visible = v; }
    bool ReadOnly() const { return m_readOnly; }
    void setReadOnly(bool v) { m_readOnly = v; }
    bool Required() const { return m_required; }
    void setRequired(bool v) { m_required = v; }
    const QString& Origin() const { return m_origin; }
    void setOrigin(const QString& o) { m_origin = o; }
    TProviderFlags ProviderFlags() const { return m_providerFlags; }
    void setProviderFlags(TProviderFlags f) { m_providerFlags = f; }
    TAlignment Alignment() const { return m_alignment; }
    void setAlignment(TAlignment a) { m_alignment = a; }
    int DisplayWidth() const;
    void setDisplayWidth(int w) { m_displayWidth = w; }
    int Tag() const { return m_tag; }
    void setTag(int t) { m_tag = t; }

    // --- value of the active record ---
    bool IsNull() const;
    void Clear();
    QString AsString() const;
    void setAsString(const QString& v);
    int AsInteger() const;
    void setAsInteger(int v);
    qint64 AsLargeInt() const;
    void setAsLargeInt(qint64 v);
    double AsFloat() const;
    void setAsFloat(double v);
    Currency AsCurrency() const;
    void setAsCurrency(Currency v);
    TBcd AsBCD() const;
    void setAsBCD(const TBcd& v);
    bool AsBoolean() const;
    void setAsBoolean(bool v);
    QDateTime AsDateTime() const;
    void setAsDateTime(const QDateTime& v);
    QDate AsDate() const { return AsDateTime().date(); }
    void setAsDate(const QDate& d) { setAsDateTime(QDateTime(d, QTime(0, 0))); }
    QByteArray AsBytes() const;
    void setAsBytes(const QByteArray& v);
    // Null → invalid? No: null gives a null QVariant of no type; values give QString, int,
    // qlonglong, double, bool, Currency, TBcd, QDate, QTime, QDateTime or QByteArray.
    QVariant AsVariant() const;
    void setAsVariant(const QVariant& v);
    QVariant Value() const { return AsVariant(); }
    void setValue(const QVariant& v) { setAsVariant(v); }
    // The value at the last merge of the change log (null for a record inserted since).
    QVariant OldValue() const;
    // The current value; an invalid QVariant when the field is marked unchanged (delta rows).
    QVariant NewValue() const;
    // Delta rows: the field holds the original value (no data in the row).
    bool IsUnchanged() const;

    // Edit text (EditFormat, OnGetText with DisplayText false) and its reverse (OnSetText).
    QString Text() const;
    void setText(const QString& text);
    // Display text (DisplayFormat, OnGetText with DisplayText true).
    QString DisplayText() const;

    // --- lookup fields ---
    TDataSet* LookupDataSet() const { return m_lookupDataSet; }
    void setLookupDataSet(TDataSet* ds) { m_lookupDataSet = ds; }
    const QString& LookupKeyFields() const { return m_lookupKeyFields; }
    void setLookupKeyFields(const QString& f) { m_lookupKeyFields = f; }
    const QString& LookupResultField() const { return m_lookupResultField; }
    void setLookupResultField(const QString& f) { m_lookupResultField = f; }
    const QString& KeyFields() const { return m_keyFields; }
    void setKeyFields(const QString& f) { m_keyFields = f; }

    // --- events ---
    std::function<void(TField* Sender)> OnChange;
    std::function<void(TField* Sender)> OnValidate;
    std::function<void(TField* Sender, QString& Text, bool DisplayText)> OnGetText;
    std::function<void(TField* Sender, const QString& Text)> OnSetText;

protected:
    // Text of a non-null value without any format.
    virtual QString plainText() const;

private:
    friend class TClientDataSet;
    friend class TFields;

    // Raw cell access through the data set.
    QVariant readVariant(bool* unchanged = nullptr) const;
    void writeVariant(const QVariant& v);
    void storeVariant(const QVariant& v); // no events, no checks
    void checkCanModify() const;
    QString formatted(bool display) const;

    TClientDataSet* m_dataSet = nullptr;
    QString m_name;
    TFieldType m_type = ftUnknown;
    TFieldKind m_kind = fkData;
    int m_size = 0;
    QString m_label;
    QString m_displayFormat;
    QString m_editFormat;
    bool m_visible = true;
    bool m_readOnly = false;
    bool m_required = false;
    QString m_origin;
    TProviderFlags m_providerFlags = TProviderFlags(pfInUpdate | pfInWhere);
    TAlignment m_alignment = taLeftJustify;
    int m_displayWidth = 0;
    int m_tag = 0;
    TDataSet* m_lookupDataSet = nullptr;
    QString m_lookupKeyFields, m_lookupResultField, m_keyFields;

    // Binding to the data set (set while it is open).
    int m_column = -1;      // store column of a data field
    int m_calcSlot = -1;    // slot in the calculated-value buffer
    bool m_default = false; // created by the data set from its data, dropped on close
    bool m_settingValue = false;

protected:
    int m_precision = 0;
};

// --- typed fields ---

class TStringField : public TField {
public:
    TStringField(TClientDataSet* ds, const QString& name, int size = 20, TFieldKind kind = fkData)
        : TField(ds, ftString, name, size, kind) {}
    bool FixedChar() const { return DataType() == ftFixedChar; }

protected:
    TStringField(TClientDataSet* ds, TFieldType t, const QString& name, int size, TFieldKind kind)
        : TField(ds, t, name, size, kind) {}
};

class TWideStringField : public TStringField {
public:
    TWideStringField(TClientDataSet* ds, const QString& name, int size = 20, TFieldKind kind = fkData)
        : TStringField(ds, ftWideString, name, size, kind) {}
};

// GUID text, 38 characters with braces.
class TGuidField : public TStringField {
public:
    TGuidField(TClientDataSet* ds, const QString& name, int size = 38, TFieldKind kind = fkData)
        : TStringField(ds, ftGuid, name, size, kind) {}
};

class TNumericField : public TField {
protected:
    TNumericField(TClientDataSet* ds, TFieldType t, const QString& name, int size, TFieldKind kind);
};

class TIntegerField : public TNumericField {
public:
    TIntegerField(TClientDataSet* ds, const QString& name, int = 0, TFieldKind kind = fkData)
        : TNumericField(ds, ftInteger, name, 0, kind) {}

protected:
    TIntegerField(TClientDataSet* ds, TFieldType t, const QString& name, TFieldKind kind)
        : TNumericField(ds, t, name, 0, kind) {}
};

class TSmallintField : public TIntegerField {
public:
    TSmallintField(TClientDataSet* ds, const QString& name, int = 0, TFieldKind kind = fkData)
        : TIntegerField(ds, ftSmallint, name, kind) {}
};

class TShortintField : public TIntegerField {
public:
    TShortintField(TClientDataSet* ds, const QString& name, int = 0, TFieldKind kind = fkData)
        : TIntegerField(ds, ftShortint, name, kind) {}
};

class TByteField : public TIntegerField {
public:
    TByteField(TClientDataSet* ds, const QString& name, int = 0, TFieldKind kind = fkData)
        : TIntegerField(ds, ftByte, name, kind) {}
};

class TWordField : public TIntegerField {
public:
    TWordField(TClientDataSet* ds, const QString& name, int = 0, TFieldKind kind = fkData)
        : TIntegerField(ds, ftWord, name, kind) {}
};

class TAutoIncField : public TIntegerField {
public:
    TAutoIncField(TClientDataSet* ds, const QString& name, int = 0, TFieldKind kind = fkData)
        : TIntegerField(ds, ftAutoInc, name, kind) {}
};

class TLongWordField : public TNumericField {
public:
    TLongWordField(TClientDataSet* ds, const QString& name, int = 0, TFieldKind kind = fkData)
        : TNumericField(ds, ftLongWord, name, 0, kind) {}
};

class TLargeintField : public TNumericField {
public:
    TLargeintField(TClientDataSet* ds, const QString& name, int = 0, TFieldKind kind = fkData)
        : TNumericField(ds, ftLargeint, name, 0, kind) {}
};

class TFloatField : public TNumericField {
public:
    TFloatField(TClientDataSet* ds, const QString& name, int = 0, TFieldKind kind = fkData)
        : TNumericField(ds, ftFloat, name, 0, kind) {}
    // Significant digits of the plain text (15 by default).
    int Precision() const { return m_precision > 0 ? m_precision : 15; }
    void setPrecision(int p) { m_precision = p; }
    bool Currency() const { return DataType() == ftCurrency || m_currency; }
    void setCurrency(bool c) { m_currency = c; }

protected:
    TFloatField(TClientDataSet* ds, TFieldType t, const QString& name, TFieldKind kind)
        : TNumericField(ds, t, name, 0, kind) {}

private:
    bool m_currency = false;
};

// Money. Holds the packet's double unchanged (an original value must go back exactly as it came);
// AsCurrency and Value give it rounded to ten-thousandths, AsFloat the double itself.
class TCurrencyField : public TFloatField {
public:
    TCurrencyField(TClientDataSet* ds, const QString& name, int = 0, TFieldKind kind = fkData)
        : TFloatField(ds, ftCurrency, name, kind) {}
};

class TSingleField : public TFloatField {
public:
    TSingleField(TClientDataSet* ds, const QString& name, int = 0, TFieldKind kind = fkData)
        : TFloatField(ds, ftSingle, name, kind) {}
};

class TExtendedField : public TFloatField {
public:
    TExtendedField(TClientDataSet* ds, const QString& name, int = 0, TFieldKind kind = fkData)
        : TFloatField(ds, ftExtended, name, kind) {}
};

// Exact decimal; Size is the number of decimals, Precision the number of digits.
class TBCDField : public TNumericField {
public:
    TBCDField(TClientDataSet* ds, const QString& name, int size = 4, TFieldKind kind = fkData)
        : TNumericField(ds, ftBCD, name, size, kind) {
        m_precision = 19;
    }
    int Precision() const { return m_precision; }
    void setPrecision(int p) { m_precision = p; }

protected:
    TBCDField(TClientDataSet* ds, TFieldType t, const QString& name, int size, TFieldKind kind)
        : TNumericField(ds, t, name, size, kind) {
        m_precision = 19;
    }
};

class TFMTBCDField : public TBCDField {
public:
    TFMTBCDField(TClientDataSet* ds, const QString& name, int size = 4, TFieldKind kind = fkData)
        : TBCDField(ds, ftFMTBcd, name, size, kind) {}
};

class TBooleanField : public TField {
public:
    TBooleanField(TClientDataSet* ds, const QString& name, int = 0, TFieldKind kind = fkData)
        : TField(ds, ftBoolean, name, 0, kind) {}
    // "True;False" by default: the texts shown for true and false.
    const QString& DisplayValues() const { return m_displayValues; }
    void setDisplayValues(const QString& v) { m_displayValues = v; }

protected:
    QString plainText() const override;

private:
    QString m_displayValues;
};

class TDateTimeField : public TField {
public:
    TDateTimeField(TClientDataSet* ds, const QString& name, int = 0, TFieldKind kind = fkData)
        : TField(ds, ftDateTime, name, 0, kind) {}

protected:
    TDateTimeField(TClientDataSet* ds, TFieldType t, const QString& name, TFieldKind kind)
        : TField(ds, t, name, 0, kind) {}
};

class TDateField : public TDateTimeField {
public:
    TDateField(TClientDataSet* ds, const QString& name, int = 0, TFieldKind kind = fkData)
        : TDateTimeField(ds, ftDate, name, kind) {}
};

class TTimeField : public TDateTimeField {
public:
    TTimeField(TClientDataSet* ds, const QString& name, int = 0, TFieldKind kind = fkData)
        : TDateTimeField(ds, ftTime, name, kind) {}
};

class TSQLTimeStampField : public TDateTimeField {
public:
    TSQLTimeStampField(TClientDataSet* ds, const QString& name, int = 0, TFieldKind kind = fkData)
        : TDateTimeField(ds, ftTimeStamp, name, kind) {}
};

class TBinaryField : public TField {
protected:
    TBinaryField(TClientDataSet* ds, TFieldType t, const QString& name, int size, TFieldKind kind)
        : TField(ds, t, name, size, kind) {}
};

class TBytesField : public TBinaryField {
public:
    TBytesField(TClientDataSet* ds, const QString& name, int size = 16, TFieldKind kind = fkData)
        : TBinaryField(ds, ftBytes, name, size, kind) {}

protected:
    TBytesField(TClientDataSet* ds, TFieldType t, const QString& name, int size, TFieldKind kind)
        : TBinaryField(ds, t, name, size, kind) {}
};

class TVarBytesField : public TBytesField {
public:
    TVarBytesField(TClientDataSet* ds, const QString& name, int size = 16, TFieldKind kind = fkData)
        : TBytesField(ds, ftVarBytes, name, size, kind) {}
};

class TBlobField : public TField {
public:
    TBlobField(TClientDataSet* ds, const QString& name, int size = 0, TFieldKind kind = fkData)
        : TField(ds, ftBlob, name, size, kind) {}
    void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName) const;
    qsizetype BlobSize() const;

protected:
    TBlobField(TClientDataSet* ds, TFieldType t, const QString& name, int size, TFieldKind kind)
        : TField(ds, t, name, size, kind) {}
    QString plainText() const override;
};

class TMemoField : public TBlobField {
public:
    TMemoField(TClientDataSet* ds, const QString& name, int size = 0, TFieldKind kind = fkData)
        : TBlobField(ds, ftMemo, name, size, kind) {}

protected:
    TMemoField(TClientDataSet* ds, TFieldType t, const QString& name, int size, TFieldKind kind)
        : TBlobField(ds, t, name, size, kind) {}
    QString plainText() const override;
};

class TWideMemoField : public TMemoField {
public:
    TWideMemoField(TClientDataSet* ds, const QString& name, int size = 0, TFieldKind kind = fkData)
        : TMemoField(ds, ftWideMemo, name, size, kind) {}
};

class TGraphicField : public TBlobField {
public:
    TGraphicField(TClientDataSet* ds, const QString& name, int size = 0, TFieldKind kind = fkData)
        : TBlobField(ds, ftGraphic, name, size, kind) {}
};

class TObjectField : public TField {
protected:
    TObjectField(TClientDataSet* ds, TFieldType t, const QString& name, TFieldKind kind)
        : TField(ds, t, name, 0, kind) {}
};

// A nested detail set: the rows that belong to the master's current record.
class TDataSetField : public TObjectField {
public:
    TDataSetField(TClientDataSet* ds, const QString& name, int = 0, TFieldKind kind = fkData);
    ~TDataSetField() override;
    // The detail data set bound to this field; created on first use when none was bound.
    TClientDataSet* NestedDataSet();
    // The bound detail data set, or null (creates nothing).
    TClientDataSet* DetailDataSet() const { return m_nested; }

protected:
    QString plainText() const override;

private:
    friend class TClientDataSet;
    TClientDataSet* m_nested = nullptr;
    TClientDataSet* m_ownNested = nullptr; // created here
};

// Creates the field class for a data type.
TField* CreateFieldOfType(TClientDataSet* ds, TFieldType type, const QString& name, int size,
                          TFieldKind kind = fkData);
