/*
 * Loads the records that may be referenced and lets the user narrow them and pick one. The first
 * show opens the module, fetches the rows matching the filter from GetBrowseFilter and binds the
 * grid to them. After that the search handlers set a filter on the loaded data set, each replacing
 * the one before. Module name, limits and browse filter have to be set before the dialog shows;
 * the choice is the current record of Dataset(), whose owner is a child of the dialog, so it must
 * be read before the dialog is destroyed.
 */
#include "crm/form/FormSetRefer.h"

#include "core/DmGlobal.h"
#include "core/DmModulesPermission.h"
#include "core/KvoCommon.h"
#include "crm/data/DmRecords.h"
#include "crm/form/FormEditData.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/office/ExcelPrint.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/Column.h"
#include "toolkit/FormSetFilter.h"
#include "toolkit/FrameFastFilter.h"
#include "toolkit/SumDBGrid.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormSetRefer::TFormSetRefer(QWidget* Parent) : TFormBase(Parent) {
    setWindowTitle(u"引用"_s);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(800, 560);
    m_dmRecords = new TDmRecords(this);
    m_dsRecords = new TDataSource(this);
    m_dsRecords->setObjectName(u"DsRecords"_s);

    m_labelModuleName = Make<QLabel>(u"LabelModuleName"_s);
    m_labelModuleName->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    QFont big = m_labelModuleName->font();
    big.setBold(true);
    big.setPixelSize(17);
    m_labelModuleName->setFont(big);

    auto* panelQuery = Make<QWidget>(u"PanelQuery"_s);
    m_frameFastFilter = Make<TFrameFastFilter>(u"FrameFastFilter"_s, panelQuery);
    m_frameFastFilter->OnExecute = [this](TFrameFastFilter*) { FrameFastFilterExecute(); };
    m_labelAllData = Make<QLabel>(u"LabelAllData"_s, panelQuery);
    m_labelAllData->setText(u"<a href=\"#\">所有数据</a>"_s);
    ConnectGuarded(m_labelAllData, &QLabel::linkActivated, this, [this] { LabelAllDataClick(); });
    m_speedButtonUserQuery = MakeButton(
        u"SpeedButtonUserQuery"_s, u"高级查询"_s, [this] { SpeedButtonUserQueryClick(); }, panelQuery);
    auto* query = new QHBoxLayout(panelQuery);
    query->setContentsMargins(8, 5, 8, 5);
    query->addWidget(m_frameFastFilter);
    query->addWidget(m_labelAllData);
    query->addWidget(m_speedButtonUserQuery);
    query->addStretch(1);

    auto* container = Make<QWidget>(u"PanelGridContainer"_s);
    m_sumDBGrid = Make<TSumDBGrid>(u"SumDBGrid"_s, container);
    m_sumDBGrid->setReadOnly(true);
    m_sumDBGrid->setOptions(dgTitles | dgIndicator | dgColLines | dgRowLines | dgRowSelect |
                            dgAlwaysShowSelection);
    m_sumDBGrid->OnDblClick = [this](TSumDBGrid*) { RunGuarded([this] { ButtonOkClick(); }); };
    auto* grid = new QVBoxLayout(container);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(m_sumDBGrid);

    m_buttonAppend = MakeButton(u"ButtonAppend"_s, u"新建..."_s, [this] { ButtonAppendClick(); });
    m_buttonOk = MakeButton(u"ButtonOk"_s, u"确定"_s, [this] { ButtonOkClick(); });
    m_buttonCancel = MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { reject(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_labelModuleName);
    layout->addWidget(panelQuery);
    layout->addWidget(container, 1);
    layout->addWidget(new QLabel(u"点击列标题可以排序，拖动列标题可以调整前后次序"_s, this));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_buttonAppend);
    buttons->addStretch(1);
    buttons->addWidget(m_buttonOk);
    buttons->addWidget(m_buttonCancel);
    layout->addLayout(buttons);
}

// DsRecords gets its data set only after the records have loaded, so a picker that failed before
// that does not save the layout of an empty grid. The catch is needed because an exception leaving
// a destructor would end the program.
TFormSetRefer::~TFormSetRefer() {
    if (m_dsRecords->DataSet() && !m_referModuleName.isEmpty()) {
        try {
            refer_layout::SaveReferLayout(m_dmRecords->Global(), m_referModuleName, m_sumDBGrid, m_layout);
        } catch (...) {
            // The picker always closes; its layout is simply not kept this time.
        }
    }
}

void TFormSetRefer::SetReferModuleName(const QString& Value) {
    m_referModuleName = Value;
    m_labelModuleName->setText(Value);
}

TClientDataSet* TFormSetRefer::Dataset() const {
    return m_dmRecords->CdsRecords();
}

void TFormSetRefer::showEvent(QShowEvent* Event) {
    TFormBase::showEvent(Event);
    // Later show events, as after minimising, must not load again and lose the record the user
    // stands on.
    if (m_shown) return;
    m_shown = true;
    FormShow();
}

// Looks the labels up in Dataset(), which must have its columns by then. The limits are joined by
// "and"; one with an unusable value replaces what was gathered by "(1=0)" and ends the loop, while
// a label without a column raises. On a number column " 12 " is compared as 12 and "12a" matches
// nothing.
QString TFormSetRefer::GetBrowseFilter() {
    QString filter;
    for (const TLimit& limit : std::as_const(m_limitList)) {
        const TField* f = TExcelPrint::FindFieldByLabel(Dataset(), limit.Label.trimmed());
        if (!f)
            throw EKvoError(u"限定数据设置错误，模板 "_s + m_referModuleName + u" 中没有列: "_s +
                            limit.Label.trimmed());
        // Null, empty and blank values count alike: a limit not filled in lists no records rather
        // than all.
        const QString text = limit.Value.isNull() ? QString() : limit.Value.toString().trimmed();
        if (text.isEmpty()) {
            filter = u"(1=0)"_s;
            break;
        }
        QVariant value = limit.Value;
        if (IsNumericType(f->DataType())) {
            // A number column is compared with a number; a text that is none matches nothing.
            bool ok = false;
            const double number = text.toDouble(&ok);
            if (!ok) {
                filter = u"(1=0)"_s;
                break;
            }
            value = number;
        } else if (value.metaType().id() != QMetaType::QDateTime) {
            // A QDateTime passes on as it is; other values become text, so the number 7 is
            // compared with a text column as "7".
            value = value.toString();
        }
        if (!filter.isEmpty()) filter += u" and "_s;
        filter += FilterEqualsValue(f->FieldName(), value);
    }
    // The parentheses keep an "or" in the browse filter from undoing the limits: "a and b or c"
    // would read as "(a and b) or c".
    if (!m_browseFilter.isEmpty())
        filter = filter.isEmpty() ? m_browseFilter : filter + u" and ("_s + m_browseFilter + u")"_s;
    return filter;
}

void TFormSetRefer::LoadRecords() {
    m_dmRecords->GetData(GetBrowseFilter());
    if (m_dmRecords->ModuleType() == u"R") m_dmRecords->FillReportCalcFields(false);
}

bool TFormSetRefer::FormShow() {
    try {
        const THourGlass hourGlass;
        m_dmRecords->Open(m_referModuleName);
        // GetBrowseFilter needs the data set's columns to find the limits' labels, so a query
        // matching no row runs before the real one.
        m_dmRecords->GetData(u"1=0"_s);
        LoadRecords();
        m_dsRecords->setDataSet(Dataset());
        m_sumDBGrid->setDataSource(m_dsRecords);
        m_sumDBGrid->AutoColWidth();
        refer_layout::LoadReferLayout(m_dmRecords->Global(), m_referModuleName, m_sumDBGrid, m_layout);
        // As narrow as the list allows.
        int sum = m_sumDBGrid->verticalHeader()->width() + 1;
        for (int i = 0; i < m_sumDBGrid->ColumnCount(); ++i)
            if (m_sumDBGrid->Columns(i)->Visible()) sum += m_sumDBGrid->Columns(i)->Width() + 1;
        // Measured after the layout is applied. With a row header of 20 and three visible columns
        // of 100, sum is 21 + 303 = 324 and the window shrinks from 800 to 404; with two columns
        // the floor of 400 holds.
        if (sum + 80 < width()) resize(std::max(sum + 80, 400), height());
        if (m_dmRecords->ModuleType() == u"R") m_buttonAppend->hide();
        m_frameFastFilter->SetDataset(Dataset());
        m_frameFastFilter->SetDefaultField(QString());
        return true;
    } catch (const std::exception& e) {
        const auto* k = dynamic_cast<const EKvoError*>(&e);
        ShowMessage(u"引用错误，"_s + (k ? k->message() : QString::fromUtf8(e.what())));
        // The failure is met inside showEvent, so the reject is queued and runs from the event
        // loop once the show is over.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
        return false;
    }
}

void TFormSetRefer::FrameFastFilterExecute() {
    Dataset()->setFilter(m_frameFastFilter->Sql());
    Dataset()->setFiltered(true);
}

// Lifts the search alone: the limits and the browse filter stay in force, as they were applied
// when the rows were fetched.
void TFormSetRefer::LabelAllDataClick() {
    m_frameFastFilter->SetDefaultContent(QString());
    Dataset()->setFilter(QString());
    Dataset()->setFiltered(true);
}

void TFormSetRefer::SpeedButtonUserQueryClick() {
    TFormSetFilter dialog(this);
    dialog.SetDataset(Dataset());
    dialog.SetFilter(Dataset()->Filter());
    if (ExecModal(dialog) != QDialog::Accepted) return;
    // The keyword is reset because the dialog's filter takes the place of the keyword search.
    m_frameFastFilter->SetDefaultContent(QString());
    Dataset()->setFilter(dialog.Filter());
    Dataset()->setFiltered(true);
}

void TFormSetRefer::ButtonAppendClick() {
    TDmGlobal& g = m_dmRecords->Global();
    // Checked before Append, so a refused user leaves no new row in the data set.
    if (!g.DmModulesPermission()->HasModulePermission(m_referModuleName, u"编辑"_s))
        throw EKvoError(u"没有编辑数据的权限"_s);
    Dataset()->Append();
    // Kept now, because the reload below fetches the rows anew and Locate needs the Id to find the
    // record again.
    const QString id = Dataset()->FieldByName(u"Id"_s)->AsString();
    TFormEditData dialog(this);
    dialog.SetDmRecords(m_dmRecords);
    ExecModal(dialog);
    if (!dialog.DataChanged()) return;
    const THourGlass hourGlass;
    // The layout is stored before the reload and applied after it, so the user's columns carry
    // over.
    refer_layout::SaveReferLayout(g, m_referModuleName, m_sumDBGrid, m_layout);
    LoadRecords();
    refer_layout::LoadReferLayout(g, m_referModuleName, m_sumDBGrid, m_layout);
    // A new record that does not meet the limits is not among the reloaded rows, and Locate then
    // finds nothing.
    Dataset()->Locate(u"Id"_s, id);
}

void TFormSetRefer::ButtonOkClick() {
    // The button and the double click both end here; an accepted picker therefore has a row to
    // take.
    if (!Dataset() || !Dataset()->Active() || Dataset()->IsEmpty()) return;
    accept();
}
