/*
 * Copies columns from a picked record of another module into the record shown, as a text
 * definition tells it. SetDefaultValue parses that definition once into the copy pairs, the limit
 * pairs and the browse filter. ButtonClick later turns the limit pairs into values of this record,
 * hands them to the picker and writes the chosen record's columns back through the copy pairs. The
 * definition has to be set before the button is of use.
 */
#include "crm/form/ControlTypeRefer.h"

#include "core/Global.h"
#include "crm/data/DmRecords.h"
#include "crm/form/FormSetRefer.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/office/ExcelPrint.h"
#include "platform/ui/FormLayout.h"
#include "platform/ui/ModalSeam.h"

#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

void addPairs(const QString& Text, QList<TControlTypeRefer::TPair>& Pairs) {
    QStringList pieces;
    SplitToList(u"|"_s, Text, pieces);
    for (const QString& p : std::as_const(pieces))
        Pairs.append({LeftOf(u"="_s, p).trimmed(), RightOf(u"="_s, p).trimmed()});
}

} // namespace

TControlTypeRefer::TControlTypeRefer(QWidget* Owner) : TControlType(Owner) {
    MakeCaptionLabel();
    m_dbEdit = new TDBEdit(this);
    m_dbEdit->setObjectName(u"DBEdit"_s);
    AddPart(m_dbEdit);
    m_button = MakeToolButton(this, u"ButtonSelect"_s, u"…"_s, this, [this] { ButtonClick(); });
    // The button takes no focus, so a click on it leaves the keyboard focus where it was.
    m_button->setFocusPolicy(Qt::NoFocus);
    AddPart(m_button, 22);
    SetDataEditor(m_dbEdit);
}

void TControlTypeRefer::SetReadOnly(bool Value) {
    TControlType::SetReadOnly(Value);
    m_button->setVisible(!Value);
    ArrangeParts();
}

// "{M}a=x|b=y,r=t,k in (1,2)" splits at its commas into four parts. The first gives module "M" and
// map "a=x|b=y", the second the limit "r=t", and the last two are joined again to "k in (1,2)".
// Without a closed pair of braces the module and the map stay empty.
TControlTypeRefer::TDefinition TControlTypeRefer::ParseDefinition(const QString& Value) {
    TDefinition d;
    const QStringList parts = Value.split(u',');
    const QString first = parts.value(0);
    const qsizetype open = first.indexOf(u'{');
    const qsizetype close = first.indexOf(u'}', open + 1);
    if (open >= 0 && close > open) {
        d.ReferModuleName = first.mid(open + 1, close - open - 1).trimmed();
        d.FieldsMap = first.mid(close + 1).trimmed();
    }
    d.FieldsLimit = parts.value(1).trimmed();
    d.BrowseFilter = parts.size() > 2 ? QStringList(parts.mid(2)).join(u',').trimmed() : QString();
    return d;
}

void TControlTypeRefer::SetDefaultValue(const QString& Value) {
    m_defaultValue = Value;
    const TDefinition d = ParseDefinition(Value);
    m_referModuleName = d.ReferModuleName;
    addPairs(d.FieldsMap, m_fieldsMap);
    addPairs(d.FieldsLimit, m_fieldsLimit);
    m_browseFilter = d.BrowseFilter;
}

void TControlTypeRefer::ButtonClick() {
    TClientDataSet* ds = DataSet();
    if (ReadOnly() || !DataSource() || !ds) return;
    QList<TFormSetRefer::TLimit> limits;
    // The limits are collected before the picker is made, so a missing column or a blank value
    // ends the click with the record untouched.
    for (const TPair& p : std::as_const(m_fieldsLimit)) {
        const TField* f = TExcelPrint::FindFieldByLabel(ds, p.Right);
        if (!f) throw EKvoError(u"限定关系错误，模板中没有列: "_s + p.Right);
        if (f->IsNull() || f->AsString().trimmed().isEmpty())
            throw EKvoError(u"请先填写列 "_s + p.Right + u" 的值"_s);
        limits.append({p.Left, f->AsVariant()});
    }
    TFormSetRefer picker(this);
    picker.SetReferModuleName(m_referModuleName);
    picker.SetLimitList(limits);
    picker.SetBrowseFilter(m_browseFilter);
    if (ExecModal(picker) != QDialog::Accepted) return;
    TClientDataSet* chosen = picker.Dataset();
    if (!chosen || chosen->IsEmpty()) return;
    // Edit starts only now, so a cancelled picker leaves the record in browse state.
    if (ds->State() == dsBrowse) ds->Edit();
    for (const TPair& p : std::as_const(m_fieldsMap)) {
        const TField* source = TExcelPrint::FindFieldByLabel(chosen, p.Left);
        if (!source) throw EKvoError(u"引用错误，模板 "_s + m_referModuleName + u" 中没有列: "_s + p.Left);
        TField* target = TExcelPrint::FindFieldByLabel(ds, p.Right);
        // A column the user does not see is not among the records: not his to fill.
        if (!target && m_dmRecords && !m_dmRecords->FieldNameOfLabel(p.Right).isEmpty()) continue;
        if (!target) throw EKvoError(u"引用错误，当前模板中没有列: "_s + p.Right);
        if (m_dmRecords && !m_dmRecords->ColumnWritable(target->FieldName())) continue;
        target->setAsString(source->AsString());
    }
}
