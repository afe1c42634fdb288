/*
 * Edits a shop's monthly roster as a grid with one row per employee and one column per day. Open
 * reads the shifts and builds the grid for the length of the month; LoadShop then turns the stored
 * day rows into employee rows, and saving turns them back and replaces the shop's whole month.
 * m_cdsResult holds the grid's data, and its change log decides what counts as modified.
 * m_readVersion stands for the roster last loaded or saved and accompanies each save or delete.
 * m_closing lets a deliberate close pass the unsaved-data question in done.
 */
#include "shop/attendance/FormWorkPlanEdit.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/Global.h"
#include "erp/masterdata/DmAddressBook.h"
#include "erp/masterdata/FormSelectAddressBook.h"
#include "erp/masterdata/FormSelectEmployee.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/QuietScope.h"
#include "platform/data/ReadVersion.h"
#include "platform/soap/SoapService.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/ModalSeam.h"
#include "platform/ui/ScreenRoom.h"
#include "shop/attendance/DmWorkClass.h"
#include "shop/attendance/DmWorkPlan.h"
#include "toolkit/Column.h"
#include "toolkit/FormImportData.h"
#include "toolkit/SumDBGrid.h"

#include <QComboBox>
#include <QDate>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The day has no leading zero: Day1, Day12. Creating, loading and saving all build the name here,
// so they have to keep agreeing.
QString DayField(int D) {
    return u"Day"_s + QString::number(D);
}

// The same colour as #ffffd9, 217 being d9 in hexadecimal.
const QColor ReadOnlyTint(255, 255, 217);

// A day cell is edited in a drop-down of the shift names (a name may still be typed); everything
// else, the painting above all, stays the grid's own.
class TShiftPickDelegate : public QStyledItemDelegate {
public:
    // Both pointers are borrowed. The names are read each time an editor opens, so a refilled list
    // is picked up without a new delegate, but the list and the grid's delegate must live as long
    // as this one.
    TShiftPickDelegate(QAbstractItemDelegate* Grid, const QStringList* Names, QObject* Parent)
        : QStyledItemDelegate(Parent), m_grid(Grid), m_names(Names) {}

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override {
        m_grid->paint(Painter, Option, Index);
    }
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        return m_grid->sizeHint(Option, Index);
    }
    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* combo = new QComboBox(Parent);
        combo->setObjectName(u"PickList"_s);
        combo->setEditable(true);
        // The blank entry lets the user clear a day; saving skips blank cells.
        combo->addItem(QString());
        combo->addItems(*m_names);
        // The inherited delegate code moves the cell text in and out through the combo's
        // currentText. A typed name is not checked here but looked up on saving.
        return combo;
    }

private:
    QAbstractItemDelegate* m_grid;
    const QStringList* m_names;
};

} // namespace

TFormWorkPlanEdit::TFormWorkPlanEdit(QWidget* Parent)
    : TFormBase(Parent), m_dmWorkClass(new TDmWorkClass(this)), m_dmWorkPlan(new TDmWorkPlan(this)),
      m_cdsResult(new TClientDataSet(this)), m_dsResult(new TDataSource(this)) {
    setObjectName(u"FormWorkPlanEdit"_s);
    setWindowTitle(u"排班计划"_s);
    m_cdsResult->setObjectName(u"CdsResult"_s);
    m_dsResult->setObjectName(u"DsResult"_s);
    m_dsResult->setDataSet(m_cdsResult);

    auto* root = new QVBoxLayout(this);
    root->addWidget(MakeTitlePanel(this, u"排班计划"_s, this, [this] { SpeedButtonShowHelpClick(); }));

    auto* bar = new QToolBar(this);
    bar->setObjectName(u"ToolBar1"_s);
    m_buttonDelete = MakeToolButton(u"SpeedButtonDelete"_s, u"删除"_s, [this] { SpeedButtonDeleteClick(); });
    m_buttonSave = MakeToolButton(u"SpeedButtonSave"_s, u"保存 F2"_s, [this] { SpeedButtonSaveClick(); });
    m_buttonCancel = MakeToolButton(u"SpeedButtonCancel"_s, u"取消"_s, [this] { SpeedButtonCancelClick(); });
    for (QToolButton* b : {m_buttonDelete, m_buttonSave, m_buttonCancel})
        bar->addWidget(b);
    root->addWidget(bar);

    auto* head = new QHBoxLayout;
    m_editY = Make<QLineEdit>(u"EditY"_s);
    m_editM = Make<QLineEdit>(u"EditM"_s);
    m_editNodeName = Make<QLineEdit>(u"EditNodeName"_s);
    for (QLineEdit* e : {m_editY, m_editM, m_editNodeName})
        e->setReadOnly(true);
    m_buttonSelectNode = MakeButton(u"ButtonSelectNode"_s, u"F6"_s, [this] { ButtonSelectNodeClick(); });
    head->addWidget(new QLabel(u"年"_s, this));
    head->addWidget(m_editY);
    head->addWidget(new QLabel(u"月"_s, this));
    head->addWidget(m_editM);
    head->addWidget(new QLabel(u"门店"_s, this));
    head->addWidget(m_editNodeName, 1);
    head->addWidget(m_buttonSelectNode);
    root->addLayout(head);

    auto* detail = new QToolBar(this);
    detail->setObjectName(u"ToolBarDtl"_s);
    m_buttonAppendDtl =
        MakeToolButton(u"ToolButtonAppendDtl"_s, u"添加明细 F5"_s, [this] { ToolButtonAppendDtlClick(); });
    m_buttonDeleteDtl =
        MakeToolButton(u"ToolButtonDeleteDtl"_s, u"删除明细"_s, [this] { ToolButtonDeleteDtlClick(); });
    m_popupMenuImport = new QMenu(this);
    m_popupMenuImport->setObjectName(u"PopupMenuImport"_s);
    m_popupMenuImport->addAction(u"导入Excel文件"_s, this,
                                 [this] { RunGuarded([this] { MenuImportClick(); }); });
    m_popupMenuImport->addAction(u"下载Excel示例文件"_s, this,
                                 [this] { RunGuarded([this] { MenuDownloadClick(); }); });
    // The button is looked up by name when clicked, because the variable it is assigned to has no
    // value yet while this lambda is being created.
    QToolButton* import = MakeToolButton(u"ToolButtonImportDtl"_s, u"导入明细"_s, [this] {
        m_popupMenuImport->popup(
            findChild<QToolButton*>(u"ToolButtonImportDtl"_s)->mapToGlobal(QPoint(4, 4)));
    });
    QToolButton* exportDtl =
        MakeToolButton(u"ToolButtonExportDtl"_s, u"导出明细"_s, [this] { ToolButtonExportDtlClick(); });
    for (QToolButton* b : {m_buttonAppendDtl, m_buttonDeleteDtl, import, exportDtl})
        detail->addWidget(b);
    root->addWidget(detail);

    m_grid = Make<TSumDBGrid>(u"SumDBGrid1"_s);
    m_grid->AutoSort = false;
    m_grid->setDataSource(m_dsResult);
    root->addWidget(m_grid, 1);

    BindKey(Qt::Key_F2, m_buttonSave);
    BindKey(Qt::Key_F5, m_buttonAppendDtl);
    // F6 goes through a check instead of straight to the handler, since Open hides the button for
    // users outside head office and the key must not get round that.
    BindKey(Qt::Key_F6, [this] {
        if (m_buttonSelectNode->isVisible() && m_buttonSelectNode->isEnabled()) ButtonSelectNodeClick();
    });
    connect(m_dsResult, &TDataSource::stateChanged, this, [this] { InnerSetButtonState(); });
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        resize(ScreenRoom(screen).width() - 60, ScreenRoom(screen).height() - 60);
}

// dayOfWeek runs from 1 for Monday to 7 for Sunday, hence the minus one: a Wednesday the 1st gives
// 3, index 2 and the title 周三|1. The date must be valid, as an invalid one yields 0 and an index
// of -1.
QString TFormWorkPlanEdit::DayTitle(int Y, int M, int D) {
    static const QStringList weekdays{u"周一"_s, u"周二"_s, u"周三"_s, u"周四"_s,
                                      u"周五"_s, u"周六"_s, u"周日"_s};
    return weekdays[QDate(Y, M, D).dayOfWeek() - 1] + u'|' + QString::number(D);
}

// Month and shop are stored first because InnerBuildGrid and LoadShop read them from the members.
// The shift names are collected before the grid is built.
void TFormWorkPlanEdit::Open(int Y, int M, const QString& NodeId) {
    m_y = Y;
    m_m = M;
    m_nodeId = NodeId;
    m_dmWorkClass->Open();
    TClientDataSet* shifts = m_dmWorkClass->CdsWorkClass();
    shifts->setIndexFieldNames(u"WorkClassName"_s);
    // Every day column offers the shift names in name order.
    m_shiftNames.clear();
    for (shifts->First(); !shifts->Eof(); shifts->Next())
        m_shiftNames << shifts->FieldByName(u"WorkClassName"_s)->AsString();
    InnerBuildGrid();
    m_editY->setText(QString::number(Y));
    m_editM->setText(QString::number(M));
    TDmGlobal& global = m_dmWorkPlan->Global();
    m_editNodeName->setText(global.DmNode()->GetAddressBookName(NodeId));
    // Only head-office users plan another shop.
    if (global.NodeId() != RootNodeId) {
        m_buttonSelectNode->hide();
        m_editNodeName->setStyleSheet(u"background-color: %1;"_s.arg(ReadOnlyTint.name()));
    }
    InnerSetButtonState();
    m_grid->AutoColWidth();
}

// Rebuilds dataset and columns for the month's length: a month of 30 days gives 31 fields, the
// employee and Day1 to Day30. It ends by loading the shop, which needs those fields.
void TFormWorkPlanEdit::InnerBuildGrid() {
    const int days = QDate(m_y, m_m, 1).daysInMonth();
    {
        TQuietScope quiet(m_cdsResult);
        // The dataset is closed before its field definitions are replaced, and CreateDataSet opens
        // it again with the new ones.
        m_cdsResult->Close();
        m_cdsResult->FieldDefs()->Clear();
        m_cdsResult->FieldDefs()->Add(u"EmployeeName"_s, ftWideString, 30);
        for (int d = 1; d <= days; ++d)
            m_cdsResult->FieldDefs()->Add(DayField(d), ftWideString, 30);
        m_cdsResult->CreateDataSet();
        m_cdsResult->FieldByName(u"EmployeeName"_s)->setDisplayLabel(u"员工"_s);
        for (int d = 1; d <= days; ++d)
            m_cdsResult->FieldByName(DayField(d))->setDisplayLabel(QString::number(d));
    }
    m_grid->ClearColumns();
    TColumn* name = m_grid->AddColumn(u"EmployeeName"_s);
    name->setTitleCaption(u"员工"_s);
    name->setReadOnly(true);
    for (int d = 1; d <= days; ++d)
        m_grid->AddColumn(DayField(d))->setTitleCaption(DayTitle(m_y, m_m, d));
    // Created once and used again by later rebuilds; it wraps the grid's general delegate, which
    // the per-column assignment below does not replace.
    if (!m_pickDelegate) m_pickDelegate = new TShiftPickDelegate(m_grid->itemDelegate(), &m_shiftNames, this);
    // Column 0 is the employee, so column d is day d and the loop starts at 1.
    for (int d = 1; d <= days; ++d)
        m_grid->setItemDelegateForColumn(d, m_pickDelegate);
    LoadShop();
}

// The shop's stored roster of the month into the empty grid, employees in name order.
void TFormWorkPlanEdit::LoadShop() {
    m_dmWorkPlan->Open(m_y, m_m);
    TQuietScope quiet(m_cdsResult);
    // Rows and pending changes of the previous shop both go, so neither can mix with the rows
    // loaded below.
    m_cdsResult->EmptyDataSet();
    m_cdsResult->CancelUpdates();
    // FindKey below searches by this index, so it has to be set before the loop.
    m_cdsResult->setIndexFieldNames(u"EmployeeName"_s);
    TClientDataSet* rows = m_dmWorkPlan->CdsWorkPlan();
    TField* node = rows->FieldByName(u"NodeId"_s);
    TField* employee = rows->FieldByName(u"EmployeeName"_s);
    TField* date = rows->FieldByName(u"WorkDate"_s);
    TField* shift = rows->FieldByName(u"WorkClassName"_s);
    std::vector<QStringList> read;
    for (rows->First(); !rows->Eof(); rows->Next()) {
        // The month's packet can hold several shops, and the grid takes the chosen one.
        if (node->AsString().compare(m_nodeId, Qt::CaseInsensitive) != 0) continue;
        read.push_back(
            {QString::number(date->AsDateTime().date().day()), employee->AsString(), shift->AsString()});
        // The first row of an employee appends a grid row and later ones edit it. Two stored rows
        // of one employee, 日班 on day 3 and 夜班 on day 4, become one row with Day3 and Day4 filled.
        if (m_cdsResult->FindKey({employee->AsString()})) {
            m_cdsResult->Edit();
        } else {
            m_cdsResult->Append();
            m_cdsResult->FieldByName(u"EmployeeName"_s)->setAsString(employee->AsString());
        }
        m_cdsResult->FieldByName(DayField(date->AsDateTime().date().day()))->setAsString(shift->AsString());
        m_cdsResult->Post();
    }
    m_cdsResult->First();
    // Merging empties the change log, so the freshly loaded roster does not count as modified.
    m_cdsResult->MergeChangeLog();
    // Built from day, employee and shift name in this order; saving builds its list the same way.
    m_readVersion = kvo::RowsVersion(std::move(read));
}

// A row still open for editing counts as modified even if nothing in it has been posted, since the
// change log does not show it yet.
bool TFormWorkPlanEdit::Modified() const {
    const auto state = m_cdsResult->State();
    return state == dsEdit || state == dsInsert || m_cdsResult->ChangeCount() > 0;
}

void TFormWorkPlanEdit::InnerSetButtonState() {
    const bool modified = Modified();
    // Deleting the month is offered only for a loaded roster without unsaved changes.
    m_buttonDelete->setEnabled(!modified && !m_cdsResult->IsEmpty());
    m_buttonSave->setEnabled(modified);
    m_buttonCancel->setEnabled(modified);
}

void TFormWorkPlanEdit::ButtonSelectNodeClick() {
    TFormSelectAddressBook::Choose(this, AddressBookNode,
                                   [this](TClientDataSet* Row) {
                                       NodeSelected(Row->FieldByName(u"AddressBookId"_s)->AsString(),
                                                    Row->FieldByName(u"AddressBookName"_s)->AsString());
                                   },
                                   {.Hide = {m_nodeId}});
}

void TFormWorkPlanEdit::NodeSelected(const QString& AddressBookId, const QString& AddressBookName) {
    // Choosing the current shop again does nothing, so edits in progress survive.
    if (AddressBookId.compare(m_nodeId, Qt::CaseInsensitive) == 0) return;
    m_nodeId = AddressBookId;
    m_editNodeName->setText(AddressBookName);
    // The shop's own month, so a save changes only what the user changed of it.
    if (m_cdsResult->State() == dsEdit || m_cdsResult->State() == dsInsert) m_cdsResult->Cancel();
    LoadShop();
    InnerSetButtonState();
}

void TFormWorkPlanEdit::ToolButtonAppendDtlClick() {
    TFormSelectEmployee::Choose(
        this,
        [this](TClientDataSet* Row) { EmployeeSelected(Row->FieldByName(u"EmployeeName"_s)->AsString()); },
        {.FocusedNodeId = m_nodeId, .OnlyOnce = false});
    PostTabAndProcess();
}

void TFormWorkPlanEdit::EmployeeSelected(const QString& EmployeeName) {
    // The open row is posted first, so that the search below sees its name as well.
    if (m_cdsResult->State() == dsEdit || m_cdsResult->State() == dsInsert) m_cdsResult->Post();
    TClientDataSet probe;
    // The search runs on a cloned cursor, which leaves the grid's own position alone.
    probe.CloneCursor(m_cdsResult, true);
    // An employee already listed is passed over, ignoring case, because the grid keeps one row per
    // name.
    if (probe.Locate(u"EmployeeName"_s, EmployeeName, loCaseInsensitive)) return;
    m_cdsResult->Append();
    m_cdsResult->FieldByName(u"EmployeeName"_s)->setAsString(EmployeeName);
    m_cdsResult->Post();
    InnerSetButtonState();
}

void TFormWorkPlanEdit::ToolButtonDeleteDtlClick() {
    if (m_cdsResult->IsEmpty()) return;
    if (!MessageBoxQuestion(u"确定要删除明细数据吗？"_s)) return;
    // This removes the employee's whole row with all its days, not one cell. The server learns of
    // it on the next save.
    m_cdsResult->Delete();
    InnerSetButtonState();
}

void TFormWorkPlanEdit::ToolButtonExportDtlClick() {
    TDmGlobal& global = m_dmWorkPlan->Global();
    global.DmErpPermission()->CheckPermission(u"排班计划"_s, u"导出"_s, QString(), true);
    global.ExportData(m_grid, u"排班计划"_s + QString::number(m_y) + u"年"_s + QString::number(m_m) +
                                  u"月("_s + m_editNodeName->text() + u')');
}

// Passed to ImportData as a callback. Without the column, the rows could not be matched to
// employees.
void TFormWorkPlanEdit::InnerCheckImportData() {
    // The sheet names the employees in a column titled 员工.
    if (TFormImportData::Current()->FindCol(u"员工"_s) < 0) throw EKvoError(u"导入的数据中欠缺列：员工"_s);
}

void TFormWorkPlanEdit::MenuImportClick() {
    TDmGlobal& global = m_dmWorkPlan->Global();
    global.DmErpPermission()->CheckPermission(u"排班计划"_s, u"编辑"_s, QString(), true);
    // An open row is posted so that the import works on a dataset that is not in the middle of an
    // edit.
    if (m_cdsResult->State() == dsEdit || m_cdsResult->State() == dsInsert) m_cdsResult->Post();
    // EmployeeName is handed over as the key field, the same one the grid's rows are keyed by.
    global.ImportData(m_cdsResult, u"EmployeeName"_s, [this] { InnerCheckImportData(); });
    m_grid->Refresh();
    InnerSetButtonState();
    m_grid->AutoColWidth();
}

void TFormWorkPlanEdit::MenuDownloadClick() {
    m_dmWorkPlan->Global().DownloadSample(u"排班计划.xls"_s);
}

void TFormWorkPlanEdit::SpeedButtonShowHelpClick() {
    m_dmWorkPlan->Global().ShowHelpDoc(u"排班计划"_s);
}

// Turns the grid back into one row per employee and filled day and sends them as the shop's
// complete month. The names are looked up for the whole grid before the call, so one unknown shift
// stops the save with nothing sent.
void TFormWorkPlanEdit::SpeedButtonSaveClick() {
    TDmGlobal& global = m_dmWorkPlan->Global();
    // The server asks the same right again.
    global.DmErpPermission()->CheckPermission(u"排班计划"_s, u"编辑"_s, m_nodeId, true);
    // Text still in a cell editor has to reach the dataset before the rows are read, and the open
    // row is posted after that.
    PostTabAndProcess();
    if (m_cdsResult->State() == dsEdit || m_cdsResult->State() == dsInsert) m_cdsResult->Post();
    TClientDataSet days;
    days.FieldDefs()->Add(u"D"_s, ftInteger);
    days.FieldDefs()->Add(u"EmployeeName"_s, ftWideString, 30);
    days.FieldDefs()->Add(u"WorkClassId"_s, ftWideString, 40);
    days.CreateDataSet();
    days.setLogChanges(false);
    const int count = QDate(m_y, m_m, 1).daysInMonth();
    TField* employee = m_cdsResult->FieldByName(u"EmployeeName"_s);
    std::vector<QStringList> saved;
    {
        TQuietScope quiet(m_cdsResult, m_dsResult, qsKeepPosition);
        for (m_cdsResult->First(); !m_cdsResult->Eof(); m_cdsResult->Next())
            for (int d = 1; d <= count; ++d) {
                TField* cell = m_cdsResult->FieldByName(DayField(d));
                const QString text = cell->AsString().trimmed();
                // A blank day yields no row. An employee with no shift at all is therefore missing
                // after the next load, and a grid without shifts sends a packet with no rows,
                // which is not the null that deletes.
                if (text.isEmpty()) continue;
                const QString id = m_dmWorkClass->FindWorkClassId(text);
                if (id.isEmpty()) {
                    // The cursor goes to the cell in question before the error, so the user sees
                    // which day to correct.
                    m_cdsResult->FocusControl(cell);
                    throw EKvoError(u"班次名称不正确: "_s + text);
                }
                // An employee with 日班 in Day3 and nothing else yields a single row: D 3, the name
                // and the id of 日班.
                days.Append();
                days.FieldByName(u"D"_s)->setAsInteger(d);
                days.FieldByName(u"EmployeeName"_s)->setAsString(employee->AsString());
                days.FieldByName(u"WorkClassId"_s)->setAsString(id);
                days.Post();
                saved.push_back({QString::number(d), employee->AsString(), text});
            }
    }
    {
        // The version from the last load or save is in force just for the call inside this block.
        const kvo::soap::ReadVersionScope read(m_readVersion);
        m_dmWorkPlan->SetWorkPlan(m_nodeId, m_y, m_m, QVariant(days.Data()));
    }
    // Reached only after the call succeeded. The version now stands for what was sent, so a second
    // save in the same dialog starts from it, and merging the log makes the grid unmodified.
    m_readVersion = kvo::RowsVersion(std::move(saved));
    m_dataChanged = true;
    m_cdsResult->MergeChangeLog();
    InnerSetButtonState();
}

void TFormWorkPlanEdit::SpeedButtonDeleteClick() {
    TDmGlobal& global = m_dmWorkPlan->Global();
    global.DmErpPermission()->CheckPermission(u"排班计划"_s, u"删除"_s, m_nodeId, true);
    if (!MessageBoxQuestion(u"确定要删除数据吗？"_s)) return;
    // Declared after the question, so answering no leaves the dialog open. From here on the dialog
    // closes even if the call raises, and m_closing keeps done from asking about unsaved data. As
    // a destructor, it must not throw.
    struct CloseAnyway {
        TFormWorkPlanEdit* form;
        ~CloseAnyway() {
            form->InnerSetButtonState();
            form->m_closing = true;
            form->reject();
        }
    } close{this};
    if (!m_cdsResult->IsEmpty()) m_cdsResult->Delete();
    const kvo::soap::ReadVersionScope read(m_readVersion);
    // The null value removes the whole month of the shop.
    m_dmWorkPlan->SetWorkPlan(m_nodeId, m_y, m_m, QVariant());
    // Set after the call, so a failed deletion does not report changed data.
    m_dataChanged = true;
}

void TFormWorkPlanEdit::SpeedButtonCancelClick() {
    if (!MessageBoxQuestion(u"确定要取消对数据的修改吗？"_s)) return;
    // The open row is given up first, then the posted changes are undone.
    if (m_cdsResult->State() == dsEdit || m_cdsResult->State() == dsInsert) m_cdsResult->Cancel();
    m_cdsResult->CancelUpdates();
    InnerSetButtonState();
    // reject() leads back into done, which would otherwise put its own question.
    m_closing = true;
    reject();
}

// Each way of closing passes here. With unsaved data the user chooses to save or to discard; an
// error while saving leaves this method early, so the dialog stays open with the edits.
void TFormWorkPlanEdit::done(int Result) {
    if (!m_closing && m_dsResult->Unsaved()) {
        if (MessageBoxQuestion(u"是否保存数据？"_s)) {
            SpeedButtonSaveClick();
        } else {
            // Discarding asks for its own confirmation. If confirmed, it closes the dialog through
            // a nested call of done with m_closing set; if refused, the dialog stays open. Either
            // way this outer call has nothing left to do.
            SpeedButtonCancelClick();
            return;
        }
    }
    // Cleared so that the question is put again if the dialog is shown another time.
    m_closing = false;
    TFormBase::done(Result);
}
