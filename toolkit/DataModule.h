#pragma once

// The base of the system's data modules: one main client data set filled from one service query
// and edited locally, the family's event handlers on it (rights asked before insert, edit and
// delete; modifier stamps; defaults of new rows; the before-post rules) and one save that sends
// only the change set. A concrete module declares its data sets (FieldSpec.h), names its main
// set, module name and rights, and adds only what is particular to it:
//
//   TDmBank::TDmBank(QObject* Owner) : TDataModule(Owner) {
//       CdsBank = DeclareDataSet(this, u"CdsBank"_s, {...});
//       SetMainDataSet(CdsBank, {.ModuleName = u"银行账户"_s, .Rights = TModuleRights::Administrators,
//                                .KeyField = u"BankId"_s});
//   }
//   void TDmBank::Open(const QString& Filter) {
//       LoadMainPacket(Global().RIOErpWeb()->GetBank(Global().LoginId(), Filter));
//   }
//   QString TDmBank::SendDelta(const QVariant& Delta) {
//       Global().RIOErpWeb()->SetBank(Global().LoginId(), Delta);
//       return {};
//   }
//
// Lookups go through a private clone of the main set (it sees unsaved rows but never moves the
// shared cursor, nor takes over a page's filter or order) with a hash index per key field, built
// on first use and dropped whenever the rows change.
//
// The events of the main set belong to the module: pages and dialogs listen through a
// TDataSource (Qt signals) and never replace the data set's handlers.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

#include "platform/base/Currency.h"

class TClientDataSet;
class TDmGlobal;
class TField;

// Who may insert, edit and delete rows of the main set.
enum class TModuleRights {
    Permission,     // CheckPermission on the module name with "编辑" or "删除"
    Administrators, // IsSa or IsAssistant, else "没有管理员的权限"
    Anyone          // no question (settings the server guards itself)
};

// A money field's value, BCD or currency (null is zero), and setting one in the field's own type.
Currency FieldMoney(const TField* Field);
void SetFieldMoney(TField* Field, Currency Value);
// Whether a data set (null: no) is being edited or inserted into.
bool IsEditing(const TClientDataSet* DataSet);

struct TMainDataSetSpec {
    // Permission module name (also the page caption of the module's list page).
    QString ModuleName;
    TModuleRights Rights = TModuleRights::Permission;
    // The key a new row gets as a new GUID in braces; empty for keys the user types.
    QString KeyField;
    // The code field that may be empty only in a row inserted since the last save (the server
    // then assigns it), and the text before "不能空白" when it is not ("商品编码").
    QString CodeField;
    QString CodeLabel;
    // The ceiling of decimal fields sent to the server (bands of sales totals go higher than
    // amounts of one bill).
    qint64 MaxDecimal = 10000000;
};

class TDataModule : public QObject {
    Q_OBJECT
public:
    // The global login object is Owner (or Owner's owner, …) when it owns the module (a shared
    // cache, or a module inside one), else DmGlobal.
    explicit TDataModule(QObject* Owner);
    ~TDataModule() override;

    TDmGlobal& Global() const;
    TClientDataSet* MainDataSet() const { return m_main; }
    const TMainDataSetSpec& MainSpec() const { return m_spec; }

    // The uniform save of the main set: posts an open edit (the rules raise unchanged, nothing
    // is sent), returns "" without a call when nothing is pending, else sends the packed change
    // set and merges the change log; returns the server's text. On a failed call, RestOnFail
    // undoes every pending change; otherwise the current row goes back into edit state with the
    // user's values, so a second save retries. Raises "无法保存数据，错误：" + the server's text.
    QString Save(bool RestOnFail);

    // Puts the server's text into a saved new row's code field (edit, set, post, merge), so the
    // row shows the code and nothing is pending. Does nothing for an empty text.
    void TakeSavedCode(const QString& Code);

    // The family's before-post steps, usable alone (each on the main set's current row).
    // 1: null numbers 0, decimals rounded half to even to 2 places, dates without time (except
    //    ModifyTime), texts trimmed.
    void NormalizeRow() { NormalizeRow(m_main); }
    // 2: every required field left empty: its control takes the focus, "<label> 不能空白".
    void CheckRequired() { CheckRequired(m_main); }
    // 3: a saved row's empty code: "<CodeLabel>不能空白".
    void CheckCode();
    // 4: fields sent to the server: integers 0..10000, decimals 0..MaxDecimal (10000000), else
    //    "<label> 不能小于零" / "<label> 数值太大".
    void CheckRanges() { CheckRanges(m_main, m_spec.MaxDecimal); }
    // Steps 1, 2 and 4 on another data set of the module (a bill's lines). Unseen fields (figures
    // the user may not view, which come to him empty) are not filled.
    static void NormalizeRow(TClientDataSet* DataSet, const QStringList& Unseen = {});
    static void CheckRequired(TClientDataSet* DataSet);
    static void CheckRanges(TClientDataSet* DataSet, qint64 MaxDecimal = 10000000);
    // 5: State is "启用" or "禁用", else "状态的值只能是 启用 或者 禁用".
    void CheckState();

    // The full reload: the module's Open with its last arguments (a lookup miss and a page's 刷新
    // run it).
    virtual void Reload() = 0;

    // True while the row was inserted since the last save (in insert state, or posted and not
    // yet saved).
    bool IsNewRow() const;

protected:
    // Names the main set and wires the family's handlers to it.
    void SetMainDataSet(TClientDataSet* DataSet, TMainDataSetSpec Spec);

    // Replaces all rows (and pending changes) of a data set with a packed packet from the
    // server; for the main set the lookup index is dropped.
    void LoadPacket(TClientDataSet* DataSet, const QVariant& Packed);
    void LoadMainPacket(const QVariant& Packed) { LoadPacket(m_main, Packed); }

    // --- the handlers (override to add rules; call the base) ---
    // Before insert and edit ("编辑") and delete ("删除"); raises a refusal.
    virtual void CheckRight(const QString& Operation);
    // Before insert; by default CheckRight("编辑"). Modules whose new rows are checked otherwise
    // (when posted, by the server) override it.
    virtual void CheckInsertRight();
    // Before edit, after the right: the current row may not change at all (a system row);
    // raises a refusal. Inserting a row never asks it.
    virtual void CheckLocked() {}
    // New row: key := new GUID, State := "启用", the modifier stamps.
    virtual void NewRecord();
    // After edit: ModifyUser := the signed-in employee, ModifyTime := the server time.
    virtual void Stamp();
    // The before-post rules; by default steps 1 to 5 in order.
    virtual void BeforePost();

    // --- the save ---
    // Sends the packed change set with the module's service call; returns its text.
    virtual QString SendDelta(const QVariant& PackedDelta) = 0;
    // After the post that Save makes (lists of values learn the posted row).
    virtual void AfterSavePost() {}
    // Before pending changes are sent (only when there are any): rules over all rows together,
    // which may refuse (nothing is sent, every change stays pending) or add changes.
    virtual void BeforeSend() {}
    // After a successful call, before the change log is merged (notices about the saved rows).
    virtual void Saved(const QString& Result) { Q_UNUSED(Result) }

    // --- lookups on the clone ---
    // The field ResultField of the row whose KeyField equals Key exactly. A miss reloads the
    // module (Reload) and raises MissMessage (followed by the key with AppendKey); the call that
    // missed always fails.
    QString LookupText(const QString& KeyField, const QString& Key, const QString& ResultField,
                       const QString& MissMessage, bool AppendKey = false);
    // Whether a row has that key; no reload, no error.
    bool Exists(const QString& KeyField, const QString& Key);
    // Several key fields at once ("NodeId;DepotName", one key per field, all exact): the field
    // ResultField of the first such row, or nullopt; no reload, no error.
    std::optional<QString> FindText(const QString& KeyFields, const QStringList& Keys,
                                    const QString& ResultField);
    bool Exists(const QString& KeyFields, const QStringList& Keys);
    // Forgets the clone and its indexes (the next lookup builds them again).
    void DropLookup();

private:
    class TLookup;
    TLookup& Lookup();
    void WireHandlers();

    QPointer<TDmGlobal> m_global;
    TClientDataSet* m_main = nullptr;
    TMainDataSetSpec m_spec;
    std::unique_ptr<TLookup> m_lookup;
};
