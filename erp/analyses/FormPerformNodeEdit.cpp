/*
 * Edits one performance target of a shop: period, sale mode, product types, brand and name pairs,
 * and goals. Most editors are bound to their fields, but the pairs live in a plain list that this
 * code keeps in step by hand. Refill loads the list from the row's comma-separated field, the
 * buttons change it, and ToolButtonSaveClick writes it back before the base saves. The types come
 * first: pairs can be added only once a type is chosen, and emptying the types clears the pairs.
 */
#include "erp/analyses/FormPerformNodeEdit.h"

#include "erp/analyses/DmPerformNode.h"
#include "erp/analyses/FormSelectProductName.h"
#include "erp/analyses/FormSelectProductType.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBComboBox.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "platform/ui/ConnectGuarded.h"
#include "toolkit/DBDateTimePicker.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormPerformNodeEdit::TFormPerformNodeEdit(QWidget* Parent)
    : TFormNodeEditBase(Parent, u"门店绩效考核"_s, u"DsPerformNode"_s) {
    setObjectName(u"FormPerformNodeEdit"_s);
    QGridLayout* grid = BodyGrid(u"TabSheetBasic"_s, u"基本信息"_s);
    AddBand(grid, u" 考核对象"_s);
    m_fromDate = MakeDB<TDBDateTimePicker>(u"DBDateTimePickerFromDate"_s, u"FromDate"_s);
    AddField(grid, u"开始日期"_s, m_fromDate, QString(), true);
    AddField(grid, u"结束日期"_s, MakeDB<TDBDateTimePicker>(u"DBDateTimePickerToDate"_s, u"ToDate"_s),
             u"日期区间不能超过一个月。"_s, true);
    AddNodeField(grid);
    auto* saleType = MakeDB<TDBComboBox>(u"DBComboBoxSaleType"_s, u"SaleType"_s);
    saleType->setItems({u"零售"_s, u"批发"_s});
    AddField(grid, u"销售模式"_s, saleType, QString(), true);

    auto* types = Make<QWidget>(u"PanelProductType"_s);
    // The editor and its button are children of one panel, so the pair takes a single field place
    // in the grid.
    m_productType = MakeDB<TDBEdit>(u"DBEditProductType"_s, u"ProductType"_s, types);
    // Typing is barred so that the text changes through the chooser, which keeps it a
    // comma-separated list without duplicates.
    m_productType->setReadOnly(true);
    auto* f7 = MakeToolButton(
        u"ButtonSelectProductType"_s, u"F7"_s, [this] { ButtonSelectProductTypeClick(); }, types);
    auto* typeRow = new QHBoxLayout(types);
    typeRow->setContentsMargins(0, 0, 0, 0);
    typeRow->addWidget(m_productType, 1);
    typeRow->addWidget(f7);
    AddField(grid, u"商品类别"_s, types, u"如果为空，则统计所有商品类别。"_s);
    BindKey(Qt::Key_F7, f7);

    auto* pairs = Make<QWidget>(u"PanelProductBrandAndName"_s);
    // Not bound to a field: changes here reach the row only when ToolButtonSaveClick joins the
    // items.
    m_listBox = Make<QListWidget>(u"ListBoxProductBrandAndName"_s, pairs);
    // Four columns of pairs, sorted.
    m_listBox->setFlow(QListView::TopToBottom);
    // With the top-to-bottom flow, a full column continues in the next one instead of scrolling
    // down.
    m_listBox->setWrapping(true);
    m_listBox->setResizeMode(QListView::Adjust);
    m_listBox->setGridSize(QSize(130, 20));
    m_listBox->setSortingEnabled(true);
    // Room for four columns of 130 and four rows of 20, with 8 to spare each way: 528 by 88.
    m_listBox->setMinimumSize(4 * 130 + 8, 4 * 20 + 8);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(MakeToolButton(
        u"ButtonAddProductBrandAndName"_s, u"添加"_s, [this] { ButtonAddProductBrandAndNameClick(); },
        pairs));
    buttons->addWidget(MakeToolButton(
        u"ButtonDeleteProductBrandAndName"_s, u"删除"_s, [this] { ButtonDeleteProductBrandAndNameClick(); },
        pairs));
    buttons->addWidget(MakeToolButton(
        u"ButtonClearProductBrandAndName"_s, u"清空"_s, [this] { ButtonClearProductBrandAndNameClick(); },
        pairs));
    buttons->addStretch();
    auto* pairRow = new QHBoxLayout(pairs);
    pairRow->setContentsMargins(0, 0, 0, 0);
    pairRow->addWidget(m_listBox, 1);
    pairRow->addLayout(buttons);
    AddField(grid, u"品牌及型号"_s, pairs, u"如果为空，则统计所有品牌及型号。"_s);

    AddBand(grid, u" 考核指标"_s);
    // Said once for the three: on a 1366 × 768 screen 备注 stays in view.
    AddHint(grid, u"如果为空，则不考核这个指标。"_s);
    AddField(grid, u"目标数量"_s, MakeDB<TDBEdit>(u"DBEditGoalQuantity"_s, u"GoalQuantity"_s));
    AddField(grid, u"目标金额"_s, MakeDB<TDBEdit>(u"DBEditGoalTotal"_s, u"GoalTotal"_s));
    AddField(grid, u"目标考核毛利"_s, MakeDB<TDBEdit>(u"DBEditGoalProfit"_s, u"GoalProfit"_s));
    AddField(grid, u"备注"_s, MakeDB<TDBEdit>(u"DBEditNote"_s, u"Note"_s));
    // The modify time has an empty caption, so it reads on from the user before it.
    SetFooterFields(
        {{u"修改:"_s, u"ModifyUser"_s}, {QString(), u"ModifyTime"_s}, {u"刷新:"_s, u"LastFinishTime"_s}});

    // Emptying the types, however it happens, empties the pairs chosen among them.
    ConnectGuarded(DataSource(), &TDataSource::currentRecordChanged, this, [this](TField* Field) {
        // A given Field means that one field changed, and only blank types matter here. A null
        // Field names no single field, so the list is rebuilt from the row.
        if (Field && Field->FieldName() == u"ProductType" && Field->AsString().trimmed().isEmpty())
            m_listBox->clear();
        else if (!Field)
            Refill();
    });
    resize(720, 560);
}

void TFormPerformNodeEdit::SetDmPerformNode(TDmPerformNode* Module) {
    Open(Module);
}

void TFormPerformNodeEdit::FocusFirst() {
    m_fromDate->setFocus();
}

void TFormPerformNodeEdit::Refill() {
    // The list from the row: the pairs, each once.
    m_listBox->clear();
    // The list is already cleared at this point, so a closed or empty dataset leaves no pairs of
    // an earlier row behind.
    const TClientDataSet* ds = DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty()) return;
    // An empty field splits into one empty string, which AddPair drops.
    for (const QString& pair : ds->FieldByName(u"ProductBrandAndName"_s)->AsString().split(u','))
        AddPair(pair.trimmed());
}

void TFormPerformNodeEdit::AddPair(const QString& Pair) {
    // The two flags together compare the whole text with regard to case, so "Ab" and "AB" count as
    // different pairs.
    if (Pair.isEmpty() ||
        !m_listBox->findItems(Pair, Qt::MatchFixedString | Qt::MatchCaseSensitive).isEmpty())
        return;
    m_listBox->addItem(Pair);
}

// The pairs in the list's sorted order, not the order in which they were added.
QStringList TFormPerformNodeEdit::ProductBrandAndNames() const {
    QStringList out;
    for (int i = 0; i < m_listBox->count(); ++i)
        out << m_listBox->item(i)->text();
    return out;
}

// Puts the row into edit state unless it is already being edited or inserted, so it can be called
// before any change. The dataset must exist and be open; callers check that or run after such a
// check.
void TFormPerformNodeEdit::EditRow() {
    TClientDataSet* ds = DataSet();
    if (ds->State() != dsEdit && ds->State() != dsInsert) ds->Edit();
}

void TFormPerformNodeEdit::ButtonSelectProductTypeClick() {
    TClientDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return;
    // The types are picked afresh (which empties the pairs too).
    EditRow();
    ds->FieldByName(u"ProductType"_s)->setAsString(QString());
    TFormSelectProductType::Choose(this,
                                   [this](TClientDataSet* CdsResult) { ProductTypeSelected(CdsResult); });
    InnerSetButtonState();
}

// Adds one chosen type to the row's list. With "A" stored, choosing "B" gives "A,B", and choosing
// "A" again changes nothing.
void TFormPerformNodeEdit::ProductTypeSelected(TClientDataSet* CdsResult) {
    TField* types = DataSet()->FieldByName(u"ProductType"_s);
    const QString type = CdsResult->FieldByName(u"ProductType"_s)->AsString();
    // Skipping empty parts makes a blank field an empty list, so the first type gets no leading
    // comma.
    QStringList list = types->AsString().split(u',', Qt::SkipEmptyParts);
    if (list.contains(type)) return;
    list << type;
    EditRow();
    types->setAsString(list.join(u','));
}

void TFormPerformNodeEdit::ButtonAddProductBrandAndNameClick() {
    TClientDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return;
    const QString types = ds->FieldByName(u"ProductType"_s)->AsString().trimmed();
    // The chooser works from the chosen types, so without one there is nothing to offer and the
    // click ends in this message.
    if (types.isEmpty()) throw EKvoError(u"请先选择商品类别"_s);
    // The chooser also receives the pairs already listed; a pick comes back through
    // ProductNameSelected.
    TFormSelectProductName::Choose(
        this, types, [this](TClientDataSet* CdsResult) { ProductNameSelected(CdsResult); },
        ProductBrandAndNames());
    InnerSetButtonState();
}

void TFormPerformNodeEdit::ProductNameSelected(TClientDataSet* CdsResult) {
    // The list is unbound, so adding to it would not by itself put the row into edit state.
    EditRow();
    // Brand and name are joined without a separator: brand "X" and name "Y1" become "XY1". The
    // comma is kept for parting one pair from the next.
    AddPair(CdsResult->FieldByName(u"ProductBrand"_s)->AsString() +
            CdsResult->FieldByName(u"ProductName"_s)->AsString());
}

void TFormPerformNodeEdit::ButtonDeleteProductBrandAndNameClick() {
    if (QListWidgetItem* item = m_listBox->currentItem()) {
        EditRow();
        // Deleting a list item also takes it out of its list widget. Without a current item the
        // click does nothing.
        delete item;
        InnerSetButtonState();
    }
}

void TFormPerformNodeEdit::ButtonClearProductBrandAndNameClick() {
    // The list is cleared even with no open dataset, but only an open one can be put into edit
    // state.
    if (DataSet() && DataSet()->Active()) EditRow();
    m_listBox->clear();
    InnerSetButtonState();
}

// Brings the pairs into the row before the base class saves it; in the other order the save would
// miss changes made in the list.
void TFormPerformNodeEdit::ToolButtonSaveClick() {
    TClientDataSet* ds = DataSet();
    if (ds && ds->Active() && !ds->IsEmpty()) {
        const QString pairs = ProductBrandAndNames().join(u',');
        TField* field = ds->FieldByName(u"ProductBrandAndName"_s);
        // Comparing first keeps a row whose pairs are unchanged out of edit state. An empty list
        // is stored as an empty text, which counts all brands and models.
        if (field->AsString() != pairs) {
            EditRow();
            field->setAsString(pairs);
        }
    }
    TFormNodeEditBase::ToolButtonSaveClick();
}
