// The record form's controls on a data set of their own, and the form builder's grid: places,
// splits, pages, hidden columns and formula columns, for an administrator and for a user with
// column rights.

#include "tests/erp/masterdata/MasterDataFixture.h"

#include "core/DmModules.h"
#include "crm/data/DmFields.h"
#include "crm/form/ControlTypeComboBox.h"
#include "crm/form/ControlTypeDate.h"
#include "crm/form/ControlTypeHtml.h"
#include "crm/form/ControlTypeLine.h"
#include "crm/form/ControlTypeListBox.h"
#include "crm/form/FormSetListBox.h"
#include "crm/form/FrameControlsCreator.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/web/MhtDocument.h"
#include "toolkit/DateTimePicker.h"
#include "toolkit/TemplateEditor.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>

using namespace kvo::test;

namespace {

// A record of three columns, browsing.
struct Record {
    TClientDataSet ds;
    TDataSource source;
    QWidget host;
    Record() {
        ds.FieldDefs()->Add(u"F001"_s, ftWideString, 100);
        ds.FieldDefs()->Add(u"F002"_s, ftDateTime);
        ds.FieldDefs()->Add(u"F003"_s, ftWideMemo);
        ds.FieldDefs()->Add(u"Id"_s, ftWideString, 38);
        ds.CreateDataSet();
        ds.Append();
        ds.FieldByName(u"Id"_s)->setAsString(u"{00000000-0000-4000-8000-000000000001}"_s);
        ds.FieldByName(u"F002"_s)->setAsDateTime(QDateTime(QDate(2026, 1, 2), QTime(9, 30)));
        ds.Post();
        ds.MergeChangeLog();
        source.setDataSet(&ds);
    }
};

} // namespace

TEST(RecordControls, DropDownItemsMultipleChoiceAndDates) {
    Record r;
    TControlTypeComboBox combo(&r.host);
    combo.SetDefaultValue(u"a||b"_s);
    EXPECT_EQ(combo.Items(), (QStringList{u"a"_s, QString(), u"b"_s}));
    combo.SetReadOnly(true);
    EXPECT_FALSE(combo.Editor()->isEnabled());

    TControlTypeListBox list(&r.host);
    list.SetDefaultValue(u" 甲 ||乙| 丙 "_s);
    EXPECT_EQ(list.Items(), (QStringList{u"甲"_s, u"乙"_s, u"丙"_s}));
    // Without a source the button does nothing (no dialog is asked for).
    list.ButtonClick();
    list.SetDataSource(&r.source);
    list.SetDataField(u"F001"_s);
    r.ds.Edit();
    r.ds.FieldByName(u"F001"_s)->setAsString(u"丙;甲"_s);
    r.ds.Post();
    QString shown;
    TScopedModalResponder answer({}, [&](QDialog& d) {
        auto& set = dynamic_cast<TFormSetListBox&>(d);
        set.FormShow();
        shown = set.findChild<QLineEdit*>(u"EditResult"_s)->text();
        set.ButtonOkClick();
        return int(QDialog::Accepted);
    });
    list.ButtonClick();
    // Read back in list order, saved with "; ".
    EXPECT_EQ(shown, u"甲; 丙"_s);
    EXPECT_EQ(r.ds.State(), dsEdit);
    EXPECT_EQ(r.ds.FieldByName(u"F001"_s)->AsString(), u"甲; 丙"_s);
    r.ds.Post();

    TControlTypeDate date(&r.host);
    date.SetDataSource(&r.source);
    date.SetDataField(u"F002"_s);
    date.DateTimePickerChange(QDate(2026, 5, 6));
    EXPECT_EQ(r.ds.State(), dsEdit);
    EXPECT_EQ(r.ds.FieldByName(u"F002"_s)->AsDateTime(), QDateTime(QDate(2026, 5, 6), QTime(0, 0)));
    r.ds.Cancel();
    date.SetReadOnly(true);
    EXPECT_FALSE(date.DateTimePicker()->isEnabled());
    date.DateTimePickerChange(QDate(2026, 5, 7));
    EXPECT_EQ(r.ds.State(), dsBrowse);
    EXPECT_EQ(r.ds.FieldByName(u"F002"_s)->AsDateTime().date(), QDate(2026, 1, 2));
}

TEST(RecordControls, HtmlRoundTripThroughTheEditorEvenWhenReadOnly) {
    Record r;
    auto previous = TControlTypeHtml::StartEditor();
    TControlTypeHtml::StartEditor() = [](TTemplateEditSession&) {};
    TControlTypeHtml html(&r.host);
    html.SetDataSource(&r.source);
    html.SetDataField(u"F003"_s);
    html.SetReadOnly(true);
    html.Edit();
    ASSERT_TRUE(html.EditSession());
    const QString file = html.EditSession()->FileName();
    QFile edited(file);
    ASSERT_TRUE(edited.open(QIODevice::WriteOnly));
    edited.write(u"<html><body><p>主板进水，已更换</p><img src=\"pic.png\"><script>alert(1)</script>"
                 u"<img src=\"../../etc/passwd\"></body></html>"_s.toUtf8());
    edited.close();
    QFile pic(QFileInfo(file).dir().filePath(u"pic.png"_s));
    ASSERT_TRUE(pic.open(QIODevice::WriteOnly));
    pic.write("\x89PNG-bytes");
    pic.close();
    Q_EMIT html.EditSession()->Finished(file, true);
    TControlTypeHtml::StartEditor() = previous;

    EXPECT_EQ(r.ds.State(), dsEdit);
    const TMhtDocument doc = TMhtDocument::Decode(r.ds.FieldByName(u"F003"_s)->AsString().toUtf8());
    EXPECT_TRUE(doc.Html().contains(u"主板进水，已更换"_s));
    EXPECT_FALSE(doc.Html().contains(u"alert(1)"_s));
    // Only the picture beside the document came along, nothing from outside its folder.
    ASSERT_EQ(doc.Resources().size(), 1);
    EXPECT_EQ(doc.Resources()[0].Data, QByteArray("\x89PNG-bytes"));

    // A content this client cannot read is shown as such and kept.
    r.ds.FieldByName(u"F003"_s)->setAsString(u"\x01\x02 OLE"_s);
    EXPECT_THROW(html.Edit(), EKvoError);
    EXPECT_EQ(r.ds.FieldByName(u"F003"_s)->AsString(), u"\x01\x02 OLE"_s);
}

// ---- the form builder ---------------------------------------------------------------------------

namespace {

struct GridColumn {
    QString label, split, caption, control, defaultValue;
    int colWidth = 1, rowHeight = 1;
    QString dataType = u"字符串类型"_s;
};

} // namespace

class RecordFormBuilder : public TMasterDataTest {
protected:
    // The definitions of a new module "布局" (not saved: the builder only reads them).
    TDmFields& Define(const std::vector<GridColumn>& columns) {
        Global->DmModules()->NewModule(u"T"_s, u"布局"_s);
        m_fields = new TDmFields(Global.get()); // the login object's, as a records module's are
        m_fields->Open(u"布局"_s);
        TClientDataSet* cds = m_fields->CdsFields();
        for (const GridColumn& c : columns) {
            cds->Append();
            cds->FieldByName(u"DisplayLabel"_s)->setAsString(c.label);
            cds->FieldByName(u"DataType"_s)->setAsString(c.dataType);
            cds->FieldByName(u"ControlType"_s)
                ->setAsString(c.control.isEmpty() ? u"单行文本框"_s : c.control);
            cds->FieldByName(u"SplitType"_s)->setAsString(c.split);
            cds->FieldByName(u"SplitCaption"_s)->setAsString(c.caption);
            cds->FieldByName(u"DefaultValue"_s)->setAsString(c.defaultValue);
            cds->FieldByName(u"ColWidth"_s)->setAsInteger(c.colWidth);
            cds->FieldByName(u"RowHeight"_s)->setAsInteger(c.rowHeight);
            cds->Post();
        }
        return *m_fields;
    }
    // Row, column and size of each control of page 0, by label.
    static QMap<QString, QString> Places(const TFrameControlsCreator& form, int page = 0) {
        QMap<QString, QString> places;
        for (TControlType* c : form.PageControls(page))
            places[c->Caption().trimmed()] =
                u"%1,%2 %3x%4"_s.arg(c->Row()).arg(c->Col()).arg(c->ColWidth()).arg(c->RowHeight());
        return places;
    }

    TDmFields* m_fields = nullptr;
};

namespace {

const std::vector<GridColumn> GridColumns = {
    {u"甲"_s, u"分页"_s},
    {u"乙"_s},
    {u"丙"_s, u"空出二列"_s},                // C 2 + 2 wraps to the middle column
    {u"丁"_s, {}, {}, {}, {}, 2},            // does not fit beside 丙: a new line
    {u"戊"_s},                               // hidden for the user: its gap stays
    {u"己"_s, {}, {}, {}, {}, 1, 2},         // a new line, two rows high
    {u"庚"_s},                               //
    {u"辛"_s, u"换行"_s, {}, {}, u"=1+1"_s}, // below the tallest of the line
    {u"壬"_s, u"分隔线"_s, u"备注"_s, u"日期下拉框"_s, u"=&今天"_s, 1, 1, u"日期类型"_s},
    {u"癸"_s, u"空出一行"_s, {}, u"多行文本框"_s},
};

} // namespace

TEST_F(RecordFormBuilder, GridPlacesSplitsAndFormulaColumns) {
    TDmFields& fields = Define(GridColumns);
    QWidget host;
    host.setProperty("DmGlobal", QVariant::fromValue<QObject*>(Global.get()));
    auto* form = new TFrameControlsCreator(&host);
    form->SetCdsFields(fields.CdsFields());
    form->CreateControls();
    const QMap<QString, QString> places = Places(*form);
    const QMap<QString, QString> expected = {
        {u"甲"_s, u"0,0 1x1"_s},   {u"乙"_s, u"0,1 1x1"_s}, {u"丙"_s, u"1,1 1x1"_s}, {u"丁"_s, u"2,0 2x1"_s},
        {u"戊"_s, u"2,2 1x1"_s},   {u"己"_s, u"3,0 1x2"_s}, {u"庚"_s, u"3,1 1x1"_s}, {u"辛"_s, u"5,0 1x1"_s},
        {u"备注"_s, u"6,0 3x1"_s}, {u"壬"_s, u"7,0 1x1"_s}, {u"癸"_s, u"9,0 1x1"_s}};
    EXPECT_EQ(places, expected);
    // One page captioned blank: no tab strip; no pictures: no list at the right.
    EXPECT_EQ(form->PageControl()->count(), 1);
    EXPECT_TRUE(form->PageControl()->tabBar()->isHidden());
    EXPECT_TRUE(form->ScrollBoxGraphic()->isHidden());
    // Formula columns: read-only for an administrator too; single-line and date ones pale yellow.
    TControlType* sum = form->ControlOfField(u"F008"_s);
    TControlType* day = form->ControlOfField(u"F009"_s);
    ASSERT_TRUE(sum && day);
    EXPECT_TRUE(sum->ReadOnly());
    EXPECT_TRUE(day->ReadOnly());
    EXPECT_EQ(sum->Color(), QColor(255, 255, 217));
    EXPECT_EQ(day->Color(), QColor(255, 255, 217));
    EXPECT_FALSE(form->ControlOfField(u"F001"_s)->ReadOnly());
    EXPECT_TRUE(qobject_cast<TControlTypeLine*>(form->PageControls(0).value(8)));

    // The grid follows the page's width: thirds of it, rows of 28 pixels below a margin of 16.
    form->resize(916, 600);
    form->ArrangeControls();
    const int third = qobject_cast<QScrollArea*>(form->PageControl()->widget(0))->viewport()->width() / 3;
    const QRect d = form->ControlOfField(u"F004"_s)->geometry();
    EXPECT_EQ(d, QRect(0, 2 * 28 + 16, third * 2, 28));
}

TEST_F(RecordFormBuilder, ColumnRightsHideAndLockAndPagesFollowTheSplits) {
    std::vector<GridColumn> columns = GridColumns;
    columns[0].split.clear(); // the first page comes anyway, captioned from the first row
    columns[0].caption = u"基本"_s;
    columns.push_back({u"照片"_s, {}, {}, u"图片框"_s, {}, 1, 1, u"图片类型"_s});
    columns.push_back({u"其他"_s, u"分页"_s, u"附加"_s});
    TDmFields& fields = Define(columns);
    // 李明's rights: 戊 not at all, 甲 only to see; no row for 其他.
    TClientDataSet rights;
    rights.FieldDefs()->Add(u"FieldName"_s, ftWideString, 10);
    rights.FieldDefs()->Add(u"CanBrowse"_s, ftBoolean);
    rights.FieldDefs()->Add(u"CanModify"_s, ftBoolean);
    rights.CreateDataSet();
    for (int i = 1; i <= 11; ++i) {
        if (i == 5) continue;
        rights.Append();
        rights.FieldByName(u"FieldName"_s)->setAsString(u"f%1"_s.arg(i, 3, 10, QChar(u'0')));
        rights.FieldByName(u"CanBrowse"_s)->setAsBoolean(true);
        rights.FieldByName(u"CanModify"_s)->setAsBoolean(i != 1);
        rights.Post();
    }
    auto li = SignIn(dc::ShopAssistant, ShopPassword);
    QWidget host;
    host.setProperty("DmGlobal", QVariant::fromValue<QObject*>(li.get()));
    auto* form = new TFrameControlsCreator(&host);
    form->SetCdsFields(fields.CdsFields());
    form->SetCdsPermissions(&rights);
    form->CreateControls();
    const QMap<QString, QString> places = Places(*form);
    EXPECT_FALSE(places.contains(u"戊"_s));
    EXPECT_EQ(places.value(u"己"_s), u"3,0 1x2"_s); // the gap of 戊 stays empty
    EXPECT_TRUE(form->ControlOfField(u"F001"_s)->ReadOnly());
    EXPECT_FALSE(form->ControlOfField(u"F002"_s)->ReadOnly());
    ASSERT_EQ(form->PageControl()->count(), 2);
    EXPECT_EQ(form->PageControl()->tabText(0), u" 基本 "_s);
    EXPECT_EQ(form->PageControl()->tabText(1), u" 附加 "_s);
    EXPECT_FALSE(form->PageControl()->tabBar()->isHidden());
    EXPECT_TRUE(form->PageControls(1).isEmpty()); // 其他: no right row, not shown
    ASSERT_EQ(form->GraphicControls().size(), 1);
    EXPECT_EQ(form->GraphicControls()[0]->Caption(), u"照片"_s);
    EXPECT_FALSE(form->ScrollBoxGraphic()->isHidden());

    // Without any rights data set (the designer's preview) a user sees every column, read-only.
    auto* preview = new TFrameControlsCreator(&host);
    preview->SetCdsFields(fields.CdsFields());
    preview->CreateControls();
    EXPECT_TRUE(Places(*preview).contains(u"戊"_s));
    for (TControlType* c : preview->Controls())
        EXPECT_TRUE(c->ReadOnly() || qobject_cast<TControlTypeLine*>(c)) << c->Caption().toStdString();
}
