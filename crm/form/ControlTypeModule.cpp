/*
 * Shows the records of another module that belong to the current record, and lets the user add,
 * edit and delete them in place. SetDefaultValue reads the module name and the column pairs, opens
 * that module and binds the grid; it needs the data source first, or it stops after reading. From
 * then on a change of record or of a mapped column runs RefreshRelationData, which turns the pairs
 * into a filter and reloads the rows. Changes made through the buttons end in
 * RecalcRelationFormulas, so formulas over the related rows follow.
 */
#include "crm/form/ControlTypeModule.h"

#include "core/DmGlobal.h"
#include "core/DmModules.h"
#include "core/DmModulesPermission.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "crm/data/DmFields.h"
#include "crm/data/DmRecords.h"
#include "crm/data/Formula.h"
#include "crm/form/FormEditData.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/office/ExcelPrint.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/FormLayout.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/Column.h"
#include "toolkit/SumDBGrid.h"

#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TControlTypeModule::TControlTypeModule(QWidget* Owner) : TControlType(Owner) {
    MakeCaptionLabel();
    m_referDmRecords = new TDmRecords(this);
    m_referDsRecord = new TDataSource(this);
    m_referDsRecord->setObjectName(u"ReferDsRecord"_s);

    m_panelGrid = new QWidget(this);
    m_panelGrid->setObjectName(u"PanelGrid"_s);
    m_sumDBGrid = new TSumDBGrid(m_panelGrid);
    m_sumDBGrid->setObjectName(u"SumDBGrid"_s);
    m_sumDBGrid->setReadOnly(true);
    m_sumDBGrid->setOptions(dgTitles | dgIndicator | dgColLines | dgRowLines | dgRowSelect |
                            dgAlwaysShowSelection);
    // OnDblClick is a plain callback, not a signal, so the guard is put around the call by hand.
    m_sumDBGrid->OnDblClick = [this](TSumDBGrid*) { RunGuarded([this] { EditRelated(); }); };
    m_sumPanel = new QWidget(m_panelGrid);
    m_sumPanel->setObjectName(u"SumPanel"_s);
    m_sumPanel->setFixedHeight(17);
    m_sumPanel->setAutoFillBackground(true);
    m_sumPanel->setStyleSheet(u"background: rgb(240, 240, 240);"_s);
    m_sumPanel->hide();
    m_sumDBGrid->setDisplayPanel(m_sumPanel);
    auto* column = new QVBoxLayout(m_panelGrid);
    column->setContentsMargins(0, 0, 1, 0);
    column->setSpacing(0);
    column->addWidget(m_sumDBGrid, 1);
    column->addWidget(m_sumPanel);
    AddPart(m_panelGrid);

    m_panelToolBar = new QWidget(this);
    m_panelToolBar->setObjectName(u"PanelToolBar"_s);
    m_buttonNew = MakeToolButton(m_panelToolBar, u"ButtonNew"_s, u"+"_s, this, [this] { AppendRelated(); });
    m_buttonNew->setToolTip(u"添加"_s);
    m_buttonEdit = MakeToolButton(m_panelToolBar, u"ButtonEdit"_s, u"…"_s, this, [this] { EditRelated(); });
    m_buttonEdit->setToolTip(u"修改"_s);
    m_buttonDelete =
        MakeToolButton(m_panelToolBar, u"ButtonDelete"_s, u"×"_s, this, [this] { DeleteRelated(); });
    m_buttonDelete->setToolTip(u"删除"_s);
    int top = 1;
    for (QToolButton* b : {m_buttonNew, m_buttonEdit, m_buttonDelete}) {
        QFont f = b->font();
        f.setPixelSize(10);
        b->setFont(f);
        b->setFocusPolicy(Qt::NoFocus);
        b->setGeometry(1, top, 20, 18);
        top += 18;
    }
    AddPart(m_panelToolBar, 22);
}

TControlTypeModule::~TControlTypeModule() {
    // The grid and the records module are Qt children under this box and are deleted after this
    // body, so the layout can still be read from them.
    if (!RelatedOpen()) return;
    try {
        refer_layout::SaveReferLayout(m_referDmRecords->Global(), m_referModuleName, m_sumDBGrid, m_layout);
    } catch (...) {
        // The form always closes; the layout is simply not kept this time.
    }
}

// False until SetDefaultValue has opened the related module; the signal handler and the buttons
// rely on it.
bool TControlTypeModule::RelatedOpen() const {
    return m_referDsRecord->DataSet() && m_referDsRecord->DataSet()->Active();
}

void TControlTypeModule::SetDataSource(TDataSource* Value) {
    if (m_hook) disconnect(m_hook);
    TControlType::SetDataSource(Value);
    if (Value)
        m_hook = ConnectGuarded(Value, &TDataSource::currentRecordChanged, this,
                                [this](TField* Field) { RelationDataChange(Field); });
}

QString TControlTypeModule::SumFields() const {
    return m_sumDBGrid->SumFields();
}

void TControlTypeModule::SetDefaultValue(const QString& Value) {
    m_defaultValue = Value;
    // For "{Orders}A=B|C=D" the braces stand at 0 and 7, so the module is the six characters
    // "Orders", and the pairs are A with B and C with D. A value without braces leaves the name
    // and the pairs as they were.
    const qsizetype open = Value.indexOf(u'{');
    const qsizetype close = Value.indexOf(u'}', open + 1);
    if (open >= 0 && close > open) {
        m_referModuleName = Value.mid(open + 1, close - open - 1).trimmed();
        QStringList pieces;
        SplitToList(u"|"_s, Value.mid(close + 1), pieces);
        for (const QString& p : std::as_const(pieces))
            m_fieldsMap.append({LeftOf(u"="_s, p).trimmed(), RightOf(u"="_s, p).trimmed()});
    }
    if (!DataSource()) return;
    TDmGlobal& g = m_referDmRecords->Global();
    if (g.DmModules()->GetTableName(m_referModuleName).isEmpty())
        throw EKvoError(u"不存在关联模板: "_s + m_referModuleName);
    m_referDmRecords->Open(m_referModuleName);
    // A filter no row meets: the grid gets its columns now, and the rows come with the refresh at
    // the end.
    m_referDmRecords->GetData(u"1=0"_s);
    m_referDsRecord->setDataSet(m_referDmRecords->CdsRecords());
    m_sumDBGrid->setDataSource(m_referDsRecord);
    QStringList sums;
    TClientDataSet rows;
    // The clone has a position of its own, so this walk does not move the cursor of the shared
    // column list.
    rows.CloneCursor(m_referDmRecords->DmFields()->CdsFields(), true);
    for (rows.First(); !rows.Eof(); rows.Next())
        if (rows.FieldByName(u"IsSum"_s)->AsBoolean()) sums << rows.FieldByName(u"FieldName"_s)->AsString();
    m_sumDBGrid->setSumFields(sums.join(u';'));
    m_sumPanel->setVisible(!sums.isEmpty());
    // Loading must come before the refresh, which begins by saving the grid's layout and would
    // otherwise store the fresh default one.
    refer_layout::LoadReferLayout(g, m_referModuleName, m_sumDBGrid, m_layout);
    RefreshRelationData();
}

// Builds one equality per pair, joined with "and". A label that matches no column throws; no pairs
// give an empty string; an own value that is null or blank gives "(1=0)", so an unfilled key shows
// no rows instead of all rows with a blank there.
QString TControlTypeModule::GetRelationFilter() {
    QString filter;
    TClientDataSet* related = m_referDmRecords->CdsRecords();
    for (const TPair& p : std::as_const(m_fieldsMap)) {
        const TField* a = TExcelPrint::FindFieldByLabel(related, p.Related);
        if (!a)
            throw EKvoError(u"关联错误，模板 "_s + m_referDmRecords->ModuleName() + u" 中没有列: "_s +
                            p.Related);
        const TField* b = TExcelPrint::FindFieldByLabel(DataSet(), p.Own);
        if (!b) throw EKvoError(u"关联错误，当前模板中没有列: "_s + p.Own);
        if (b->IsNull() || b->AsString().trimmed().isEmpty()) return u"(1=0)"_s;
        if (!filter.isEmpty()) filter += u" and "_s;
        // The value goes in as a literal of its kind: a quote or a bracket in it is only text.
        filter += FilterEqualsValue(a->FieldName(),
                                    IsTextType(b->DataType()) ? QVariant(b->AsString()) : b->AsVariant());
    }
    return filter;
}

void TControlTypeModule::RefreshRelationData() {
    if (!DataSource() || !DataSet()) return;
    m_sumDBGrid->hide();
    // Shows the grid again on every way out, also when the filter or the reload throws.
    struct Show {
        QWidget* grid;
        ~Show() { grid->show(); }
    } show{m_sumDBGrid};
    refer_layout::SaveReferLayout(m_referDmRecords->Global(), m_referModuleName, m_sumDBGrid, m_layout);
    // Kept outside the try block so that its messages, which name the missing column, are not
    // replaced by the general one below.
    const QString filter = GetRelationFilter().trimmed();
    try {
        m_referDmRecords->GetData(filter);
        if (m_referDmRecords->ModuleType() == u"R") m_referDmRecords->FillReportCalcFields(false);
        m_sumDBGrid->AutoColWidth();
        m_sumDBGrid->Refresh();
        // The order counts: the saved layout overrides the automatic widths, and the mapped
        // columns are hidden last so that the layout cannot bring them back.
        refer_layout::LoadReferLayout(m_referDmRecords->Global(), m_referModuleName, m_sumDBGrid, m_layout);
        HideRelationColumns();
    } catch (const EKvoError&) {
        throw EKvoError(u"关联错误，请检查列对应关系是否正确，以及数据类型是否一致"_s);
    }
}

void TControlTypeModule::RelationDataChange(TField* Field) {
    if (!RelatedOpen()) return;
    // A null Field means another record. Otherwise the rows depend on this field only if its label
    // is mapped, and one match is enough for the reload.
    if (!Field) {
        RefreshRelationData();
        return;
    }
    for (const TPair& p : std::as_const(m_fieldsMap))
        if (Field->DisplayLabel().compare(p.Own, Qt::CaseInsensitive) == 0) {
            RefreshRelationData();
            return;
        }
}

// The filter ties these columns to this record's own values, so in the grid they would only repeat
// them.
void TControlTypeModule::HideRelationColumns() {
    for (const TPair& p : std::as_const(m_fieldsMap))
        if (!p.Related.isEmpty())
            if (TColumn* c = m_sumDBGrid->FindColumnByTitle(p.Related)) c->setVisible(false);
}

void TControlTypeModule::AppendRelated() {
    if (!DataSource() || !RelatedOpen()) return;
    TDmGlobal& g = m_referDmRecords->Global();
    if (!g.DmModulesPermission()->HasModulePermission(m_referModuleName, u"编辑"_s))
        throw EKvoError(u"没有编辑关联模板数据的权限"_s);
    const QString filter = GetRelationFilter();
    // Without a complete key the new record could not be tied to this one. The message lists all
    // mapped columns, filled or not.
    if (filter.isEmpty() || filter == u"(1=0)") {
        QStringList labels;
        for (const TPair& p : std::as_const(m_fieldsMap))
            labels << p.Own;
        throw EKvoError(u"请先填写: "_s + labels.join(u"、"_s));
    }
    // The new related record starts with this record's values in its mapped columns (those the
    // user may write there).
    QStringList values;
    TClientDataSet* related = m_referDmRecords->CdsRecords();
    for (const TPair& p : std::as_const(m_fieldsMap)) {
        const TField* a = TExcelPrint::FindFieldByLabel(related, p.Related);
        const TField* b = TExcelPrint::FindFieldByLabel(DataSet(), p.Own);
        if (!a || !b || !m_referDmRecords->ColumnWritable(a->FieldName())) continue;
        values << a->FieldName() + u'=' + b->AsString();
    }
    // The list has to be in place before Append, which creates the record it is meant for.
    m_referDmRecords->NewValueList = values;
    related->Append();
    EditRelated();
}

void TControlTypeModule::EditRelated() {
    if (!DataSource() || !RelatedOpen() || m_referDmRecords->CdsRecords()->IsEmpty()) return;
    bool changed = false;
    {
        TFormEditData dialog(this);
        dialog.SetDmRecords(m_referDmRecords);
        ExecModal(dialog);
        changed = dialog.DataChanged();
    }
    m_sumDBGrid->Refresh();
    if (!changed) return;
    // The formulas below write into this record, so it goes into edit state first.
    EditDataSet();
    RecalcRelationFormulas();
}

void TControlTypeModule::DeleteRelated() {
    if (!DataSource() || !RelatedOpen() || m_referDmRecords->CdsRecords()->IsEmpty()) return;
    TDmGlobal& g = m_referDmRecords->Global();
    if (!g.DmModulesPermission()->HasModulePermission(m_referModuleName, u"删除"_s))
        throw EKvoError(u"没有删除关联模板数据的权限"_s);
    if (!MessageBoxQuestion(u"确定要删除关联模板的数据吗?"_s)) return;
    // The deletion goes through SetData before the formulas run, so that they work without the
    // deleted row.
    m_referDmRecords->CdsRecords()->Delete();
    m_referDmRecords->SetData(true);
    m_sumDBGrid->Refresh();
    EditDataSet();
    RecalcRelationFormulas();
}

// Sets again the columns of this record whose formula names the related module. With "Orders" as
// its name, "=SUM(Orders.Amount)" is found by the point and "=COUNT(Orders)" by the pattern, while
// "=COUNT(OrdersOld)" is passed over. The leading "=" marks a formula and is cut off before
// SetFormulaValue gets it.
void TControlTypeModule::RecalcRelationFormulas() {
    TClientDataSet* ds = DataSet();
    if (!ds || !m_dmRecords) return;
    // SUM(Module.Label …) and MAX(Module.Label …) name the module before a point, COUNT(Module …)
    // before a comma or the closing bracket.
    const QRegularExpression counts(u"COUNT\\s*\\(\\s*"_s + QRegularExpression::escape(m_referModuleName) +
                                        u"\\s*[,)]"_s,
                                    QRegularExpression::CaseInsensitiveOption);
    TClientDataSet rows;
    rows.CloneCursor(m_dmRecords->DmFields()->CdsFields(), true);
    for (TField* f : *ds->Fields()) {
        const TFieldType t = f->DataType();
        if (!IsTextType(t) && !IsNumericType(t) && !IsDateType(t)) continue;
        if (!rows.Locate(u"FieldName"_s, f->FieldName(), TLocateOptions(loCaseInsensitive))) continue;
        const QString formula = rows.FieldByName(u"DefaultValue"_s)->AsString().trimmed();
        if (!formula.startsWith(u'=')) continue;
        if (!formula.contains(m_referModuleName + u'.', Qt::CaseInsensitive) &&
            !counts.match(formula).hasMatch())
            continue;
        m_dmRecords->Formula()->SetFormulaValue(f, formula.mid(1));
    }
}
