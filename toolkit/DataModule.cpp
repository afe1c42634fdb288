#include "toolkit/DataModule.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/Global.h"
#include "platform/base/Currency.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSetListener.h"
#include "toolkit/FieldValueReader.h"

#include <QHash>
#include <QUuid>

#include <map>

using namespace Qt::StringLiterals;

namespace {

// A value of a decimal field as currency (exact for BCD, the written decimal for floats).
Currency DecimalOf(const TField* f) {
    if (IsBcdType(f->DataType())) return f->AsBCD().toCurrency();
    return f->AsCurrency();
}

[[noreturn]] void RaiseAbout(TField* f, const QString& text) {
    f->DataSet()->FocusControl(f);
    throw EKvoError(f->DisplayLabel() + text);
}

} // namespace

// ------------------------------------------------------------------------------- lookup clone

class TDataModule::TLookup : public TDataSetListener {
public:
    explicit TLookup(TClientDataSet* main) {
        m_clone.setObjectName(u"LookupClone"_s);
        m_clone.CloneCursor(main, true);
        m_clone.AddListener(this);
    }
    ~TLookup() override { m_clone.RemoveListener(this); }

    // The display row of the first row whose KeyField equals Key exactly; -1 when none.
    int Find(const QString& keyField, const QString& key) {
        const QString name = keyField.toLower();
        auto it = m_indexes.find(name);
        if (it == m_indexes.end()) it = m_indexes.emplace(name, Build(keyField)).first;
        return it->second.value(key, -1);
    }

    QString Text(int row, const QString& field) {
        TField* f = m_clone.FieldByName(field);
        QString text;
        m_clone.WithDisplayRow(row, [&] { text = f->AsString(); });
        return text;
    }

private:
    // Key → display row; the first row with a key wins, as a seek on an index finds it.
    QHash<QString, int> Build(const QString& keyField) {
        QHash<QString, int> rows;
        TFieldValueReader reader(m_clone.FieldByName(keyField));
        rows.reserve(m_clone.RecordCount());
        int row = 0;
        TFieldValueReader::ForEachShownRow(
            &m_clone, {&reader},
            [&] {
                QString key = reader.AsString();
                if (!rows.contains(key)) rows.insert(std::move(key), row);
                ++row;
            },
            false);
        return rows;
    }
    void Stale() { m_indexes.clear(); }

    void LayoutChanged(TClientDataSet*) override { Stale(); }
    void DataSetChanged(TClientDataSet*) override { Stale(); }
    void RowChanged(TClientDataSet*, int) override { Stale(); }
    void RowsInserted(TClientDataSet*, int, int) override { Stale(); }
    void RowsRemoved(TClientDataSet*, int, int) override { Stale(); }

    TClientDataSet m_clone;
    std::map<QString, QHash<QString, int>> m_indexes;
};

// ------------------------------------------------------------------------------- the module

TDataModule::TDataModule(QObject* Owner) : QObject(Owner) {
    m_global = qobject_cast<TDmGlobal*>(Owner);
    if (!m_global) m_global = ::DmGlobal;
}

TDataModule::~TDataModule() = default;

TDmGlobal& TDataModule::Global() const {
    if (!m_global) throw EKvoError(u"尚未登录"_s);
    return *m_global;
}

void TDataModule::SetMainDataSet(TClientDataSet* DataSet, TMainDataSetSpec Spec) {
    m_main = DataSet;
    m_spec = std::move(Spec);
    // The server stamps these itself, so a saved row holds other values there than the server:
    // they go back as written, never as a condition the row must still meet.
    for (const QString& name : {u"ModifyUser"_s, u"ModifyTime"_s})
        if (TField* f = m_main->FindField(name))
            f->setProviderFlags(f->ProviderFlags() & ~TProviderFlags(pfInWhere));
    WireHandlers();
}

void TDataModule::WireHandlers() {
    m_main->BeforeInsert = [this](TDataSet*) { CheckRight(u"编辑"_s); };
    m_main->BeforeEdit = [this](TDataSet*) { CheckRight(u"编辑"_s); };
    m_main->BeforeDelete = [this](TDataSet*) { CheckRight(u"删除"_s); };
    m_main->AfterEdit = [this](TDataSet*) { Stamp(); };
    m_main->OnNewRecord = [this](TDataSet*) { NewRecord(); };
    m_main->BeforePost = [this](TDataSet*) { BeforePost(); };
}

void TDataModule::LoadPacket(TClientDataSet* DataSet, const QVariant& Packed) {
    const QVariant data = UnpackVariant(Packed);
    if (data.isNull()) throw EKvoError(u"服务器没有返回数据"_s);
    if (DataSet == m_main) DropLookup();
    DataSet->setData(data.toByteArray());
}

// ------------------------------------------------------------------------------- handlers

void TDataModule::CheckRight(const QString& Operation) {
    switch (m_spec.Rights) {
    case TModuleRights::Permission:
        Global().DmErpPermission()->CheckPermission(m_spec.ModuleName, Operation, QString(), true);
        break;
    case TModuleRights::Administrators:
        if (!Global().IsSa() && !Global().IsAssistant()) throw EKvoError(u"没有管理员的权限"_s);
        break;
    case TModuleRights::Anyone:
        break;
    }
}

void TDataModule::Stamp() {
    if (TField* f = m_main->FindField(u"ModifyUser"_s)) f->setAsString(Global().EmployeeName());
    if (TField* f = m_main->FindField(u"ModifyTime"_s)) f->setAsDateTime(Global().RapidServerTime());
}

void TDataModule::NewRecord() {
    if (!m_spec.KeyField.isEmpty())
        m_main->FieldByName(m_spec.KeyField)
            ->setAsString(QUuid::createUuid().toString(QUuid::WithBraces).toUpper());
    if (TField* f = m_main->FindField(u"State"_s)) f->setAsString(u"启用"_s);
    Stamp();
}

void TDataModule::BeforePost() {
    NormalizeRow();
    CheckRequired();
    CheckCode();
    CheckRanges();
    CheckState();
}

// ------------------------------------------------------------------------------- before-post steps

void TDataModule::NormalizeRow() {
    for (TField* f : *m_main->Fields()) {
        if (f->FieldKind() != fkData || f->ReadOnly()) continue;
        const TFieldType t = f->DataType();
        if (IsIntegerType(t) && t != ftAutoInc) {
            if (f->IsNull()) f->setAsInteger(0);
        } else if (IsFloatType(t)) {
            if (f->IsNull()) {
                f->setAsInteger(0);
            } else if (t == ftFloat || t == ftSingle || t == ftExtended) {
                const double v = f->AsFloat();
                const double r = RoundHalfEven(v, 2);
                if (r != v) f->setAsFloat(r);
            } else {
                const Currency v = DecimalOf(f);
                const Currency r = v.rounded(2);
                if (r != v) f->setAsCurrency(r);
            }
        } else if (IsDayType(t)) {
            if (f->IsNull() || f->FieldName().compare(u"ModifyTime", Qt::CaseInsensitive) == 0) continue;
            const QDateTime v = f->AsDateTime();
            if (v.time() != QTime(0, 0)) f->setAsDateTime(QDateTime(v.date(), QTime(0, 0), v.timeSpec()));
        } else if (IsStringType(t) || IsMemoType(t)) {
            if (f->IsNull()) continue;
            const QString v = f->AsString();
            const QString trimmed = TrimBlanks(v);
            if (trimmed != v) f->setAsString(trimmed);
        }
    }
}

void TDataModule::CheckRequired() {
    for (TField* f : *m_main->Fields())
        if (f->Required() && f->FieldKind() == fkData && f->AsString().trimmed().isEmpty())
            RaiseAbout(f, u" 不能空白"_s);
}

bool TDataModule::IsNewRow() const {
    return m_main->State() == dsInsert || m_main->UpdateStatus() == usInserted;
}

void TDataModule::CheckCode() {
    if (m_spec.CodeField.isEmpty()) return;
    TField* f = m_main->FieldByName(m_spec.CodeField);
    if (f->AsString().trimmed().isEmpty() && !IsNewRow()) {
        m_main->FocusControl(f);
        throw EKvoError(m_spec.CodeLabel + u"不能空白"_s);
    }
}

void TDataModule::CheckRanges() {
    for (TField* f : *m_main->Fields()) {
        if (f->FieldKind() != fkData || !f->ProviderFlags().testFlag(pfInUpdate) || f->IsNull()) continue;
        const TFieldType t = f->DataType();
        if (IsIntegerType(t) && t != ftAutoInc) {
            const qint64 v = f->AsLargeInt();
            if (v < 0) RaiseAbout(f, u" 不能小于零"_s);
            if (v > 10000) RaiseAbout(f, u" 数值太大"_s);
        } else if (IsFloatType(t)) {
            const Currency v = DecimalOf(f);
            if (v < Currency()) RaiseAbout(f, u" 不能小于零"_s);
            if (v > Currency::fromInt(10000000)) RaiseAbout(f, u" 数值太大"_s);
        }
    }
}

void TDataModule::CheckState() {
    TField* f = m_main->FindField(u"State"_s);
    if (!f) return;
    const QString v = f->AsString();
    if (v != u"启用" && v != u"禁用") {
        m_main->FocusControl(f);
        throw EKvoError(u"状态的值只能是 启用 或者 禁用"_s);
    }
}

// ------------------------------------------------------------------------------- save

QString TDataModule::Save(bool RestOnFail) {
    TClientDataSet* cds = m_main;
    if (cds->State() == dsEdit || cds->State() == dsInsert) {
        cds->Post();
        AfterSavePost();
    }
    if (cds->ChangeCount() == 0) return QString();
    QString result;
    try {
        result = SendDelta(PackVariant(cds->Delta()));
        Saved(result);
    } catch (const std::exception& e) {
        const auto* k = dynamic_cast<const EKvoError*>(&e);
        const QString why = k ? k->message() : QString::fromUtf8(e.what());
        if (RestOnFail) {
            cds->CancelUpdates();
        } else if (!cds->IsEmpty()) {
            try {
                cds->Edit();
            } catch (...) {
                // The user's values stay posted and pending; the refusal of Edit adds nothing.
            }
        }
        throw EKvoError(u"无法保存数据，错误："_s + why);
    }
    cds->MergeChangeLog();
    DropLookup();
    return result;
}

void TDataModule::TakeSavedCode(const QString& Code) {
    if (Code.isEmpty() || m_spec.CodeField.isEmpty()) return;
    m_main->Edit();
    m_main->FieldByName(m_spec.CodeField)->setAsString(Code);
    m_main->Post();
    m_main->MergeChangeLog();
}

// ------------------------------------------------------------------------------- lookups

TDataModule::TLookup& TDataModule::Lookup() {
    if (!m_lookup) m_lookup = std::make_unique<TLookup>(m_main);
    return *m_lookup;
}

void TDataModule::DropLookup() {
    m_lookup.reset();
}

QString TDataModule::LookupText(const QString& KeyField, const QString& Key, const QString& ResultField,
                                const QString& MissMessage) {
    const int row = m_main->Active() ? Lookup().Find(KeyField, Key) : -1;
    if (row < 0) {
        Reload();
        throw EKvoError(MissMessage);
    }
    return m_lookup->Text(row, ResultField);
}

bool TDataModule::Exists(const QString& KeyField, const QString& Key) {
    return m_main->Active() && Lookup().Find(KeyField, Key) >= 0;
}
