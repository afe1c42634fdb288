// The module designers against the stand-in server: the formula dialogs, the guesses of a module
// from a workbook, the design centre with its table-module and combined-report designers, the
// refer and relation texts, module files, and the catalogue of templates shared between
// companies.

#include "tests/crm/CrmTestNames.h"
#include "tests/erp/masterdata/MasterDataFixture.h"

#include "core/DmModules.h"
#include "core/Global.h"
#include "core/KvoCrmWeb.h"
#include "core/KvoSystemWeb.h"
#include "crm/data/DmFields.h"
#include "crm/data/DmRecords.h"
#include "crm/designer/CrmDesigner.h"
#include "crm/designer/DesignerCommon.h"
#include "crm/designer/DmCloudModules.h"
#include "crm/designer/ExtractModule.h"
#include "crm/designer/FormDefineAggregate.h"
#include "crm/designer/FormDefineCalculateType.h"
#include "crm/designer/FormDefineColWidth.h"
#include "crm/designer/FormDefineComboBox.h"
#include "crm/designer/FormDefineControlType.h"
#include "crm/designer/FormDefineDataType.h"
#include "crm/designer/FormDefineFormula.h"
#include "crm/designer/FormDefineIIF.h"
#include "crm/designer/FormDefineListBox.h"
#include "crm/designer/FormDefineModuleSequence.h"
#include "crm/designer/FormDefineRefer.h"
#include "crm/designer/FormDefineRelation.h"
#include "crm/designer/FormDefineRowHeight.h"
#include "crm/designer/FormDefineSplitType.h"
#include "crm/designer/FormDeleteModule.h"
#include "crm/designer/FormNewModule.h"
#include "crm/designer/FormPreviewModule.h"
#include "crm/designer/FrameDesignCenter.h"
#include "crm/designer/FrameDesignModuleR.h"
#include "crm/designer/FrameDesignModuleT.h"
#include "crm/designer/FramePublishCenter.h"
#include "crm/designer/FramePublishModules.h"
#include "crm/designer/LayoutSample.h"
#include "crm/form/ControlTypeComboBox.h"
#include "crm/form/FrameCrmManager.h"
#include "platform/base/NameRules.h"
#include "platform/data/ClientDataSet.h"
#include "tests/support/FileDialogs.h"
#include "tests/support/Sheets.h"
#include "tests/support/Widgets.h"
#include "toolkit/SumDBGrid.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTableWidget>
#include <QTreeWidget>

using namespace kvo::test;

namespace {

class CrmDesigner : public TMasterDataTest {
protected:
    void SetUp() override {
        TMasterDataTest::SetUp();
        RegisterCrmDesigner();
        m_host = Host(*Global);
    }
    void TearDown() override {
        m_host.reset();
        TMasterDataTest::TearDown();
    }
    static std::unique_ptr<QWidget> Host(TDmGlobal& g) {
        auto host = std::make_unique<QWidget>();
        host->setProperty("DmGlobal", QVariant::fromValue<QObject*>(&g));
        return host;
    }
    QWidget* HostWidget() const { return m_host.get(); }

    // Answers the dialogs of type T with Fill (then its OK), others with cancel.
    template <typename T> void Answer(std::function<void(T&)> Fill) {
        Dialogs = [Fill](QDialog& d) {
            auto* dialog = qobject_cast<T*>(&d);
            if (!dialog) return 0;
            Fill(*dialog);
            return d.result();
        };
    }

    static QString Cell(TClientDataSet* cds, const QString& label, const QString& field) {
        TClientDataSet rows;
        rows.CloneCursor(cds, false);
        for (rows.First(); !rows.Eof(); rows.Next())
            if (rows.FieldByName(u"DisplayLabel"_s)->AsString() == label)
                return rows.FieldByName(field)->AsString();
        return u"<none>"_s;
    }
    static QString Definition(TClientDataSet* cds, const QString& id,
                              const QString& field = u"DefaultValue"_s) {
        TClientDataSet rows;
        rows.CloneCursor(cds, false);
        for (rows.First(); !rows.Eof(); rows.Next())
            if (rows.FieldByName(u"FieldName"_s)->AsString() == id)
                return rows.FieldByName(field)->AsString();
        return u"<none>"_s;
    }

private:
    std::unique_ptr<QWidget> m_host;
};

TEST_F(CrmDesigner, TheFormulaDialogBuildsItsTextAndItsFunctionsCalls) {
    TDmFields fields(Global.get());
    fields.Open(Repairs);
    TFormDefineFormula dialog(HostWidget());
    dialog.SetCdsFields(fields.CdsFields());
    dialog.SetDefaultValue(u"   "_s);
    dialog.FormShow();
    EXPECT_EQ(ErrorOf([&] { dialog.ButtonOkClick(); }), u"公式不能空白"_s);
    auto* memo = Child<QPlainTextEdit>(&dialog, "Memo1");
    memo->setPlainText(u"单价*数量"_s);
    dialog.ButtonOkClick();
    EXPECT_EQ(dialog.DefaultValue(), u"=单价*数量"_s);

    // A picked column goes behind the caret after a blank; only text and number columns are offered.
    memo->setPlainText(u"=配件费"_s);
    memo->moveCursor(QTextCursor::End);
    auto* columns = Child<QListWidget>(&dialog, "ListBoxFields");
    EXPECT_TRUE(columns->findItems(u"工时费"_s, Qt::MatchExactly).size() == 1);
    EXPECT_TRUE(columns->findItems(u"照片"_s, Qt::MatchExactly).isEmpty());
    dialog.InsertItem(u"+"_s);
    dialog.InsertItem(u"工时费"_s);
    EXPECT_EQ(memo->toPlainText(), u"=配件费 + 工时费"_s);

    // SUM over a module without pairs or filter; a cancelled function inserts nothing.
    Answer<TFormDefineAggregate>([](TFormDefineAggregate& d) {
        d.ComboBoxModules()->setCurrentText(u"维修登记"_s);
        d.ComboBoxModulesChange();
        EXPECT_EQ(ErrorOf([&] { d.ButtonOkClick(); }), u"请选择要统计的列"_s);
        d.ComboBoxFields()->setCurrentText(u"合计"_s);
        d.ButtonOkClick();
    });
    memo->setPlainText(QString());
    dialog.InsertItem(u"SUM()"_s);
    EXPECT_EQ(memo->toPlainText(), u" SUM(维修登记.合计, , )"_s);
    Dialogs = [](QDialog&) { return 0; };
    dialog.InsertItem(u"IIF()"_s);
    EXPECT_EQ(memo->toPlainText(), u" SUM(维修登记.合计, , )"_s);
}

TEST_F(CrmDesigner, AnAggregateMapsColumnsAndChangingTheModuleDropsThePairs) {
    TDmFields fields(Global.get());
    fields.Open(Repairs);
    TFormDefineAggregate count(HostWidget(), TFormDefineAggregate::Count);
    count.SetFieldsData(fields.CdsFields()->Data());
    EXPECT_EQ(ErrorOf([&] { count.ButtonOkClick(); }), u"请选择要统计的模板"_s);
    count.ComboBoxModules()->setCurrentText(Visits);
    count.ComboBoxModulesChange();
    count.MapRow(designer::PairRow(count.StringGrid1(), u"客户名称"_s), u"客户名称"_s);
    count.MapRow(designer::PairRow(count.StringGrid1(), u"联系电话"_s), u"联系电话"_s);
    count.ButtonOkClick();
    EXPECT_EQ(count.Formula(), u"COUNT(客户回访, 客户名称 = 客户名称 | 联系电话 = 联系电话, )"_s);
    count.ComboBoxModules()->setCurrentText(Repairs);
    count.ComboBoxModulesChange();
    EXPECT_EQ(designer::PairsText(count.StringGrid1()), QString());
}

TEST_F(CrmDesigner, TheIIFDialogRefusesItsEmptyPartsInOrder) {
    const struct {
        const char16_t *condition, *value1, *value2, *result;
    } cases[] = {{u"  ", u"", u"", u"条件 不能空白"},
                 {u"a>1", u" ", u"", u"公式1 不能空白"},
                 {u"a>1", u"1", u"  ", u"公式2 不能空白"},
                 {u" a>1 ", u" \"高\" ", u"IIF(a>0, 1, 2)", u"<no error>"}};
    for (const auto& c : cases) {
        TFormDefineIIF dialog(HostWidget());
        Child<QLineEdit>(&dialog, "EditCondition")->setText(QString::fromUtf16(c.condition));
        Child<QLineEdit>(&dialog, "EditValue1")->setText(QString::fromUtf16(c.value1));
        Child<QLineEdit>(&dialog, "EditValue2")->setText(QString::fromUtf16(c.value2));
        EXPECT_EQ(ErrorOf([&] { dialog.ButtonOkClick(); }), QString::fromUtf16(c.result));
        if (dialog.result() == QDialog::Accepted) {
            EXPECT_EQ(dialog.Formula(), u"IIF(a>1, \"高\", IIF(a>0, 1, 2))"_s);
        }
    }
}

TEST_F(CrmDesigner, AWorkbookGivesColumnsWithGuessedTypesLengthsAndControls) {
    const QString dir = makeTempDir();
    const QString long45(45, u'长'), long80(80, u'长'), long130(130, u'长'), long2100(2100, u'长');
    const QString file = WriteSheet(dir, u"客户资料.xlsx"_s,
                                    {{u"姓名"_s, u"年龄"_s, u"新建人"_s, u"备注"_s, u"比例"_s, u"混合"_s,
                                      u"空缺"_s, u"中"_s, u"宽"_s, u"长"_s, u"最长"_s, u"单价"_s},
                                     {u"张三"_s, u"30"_s, u"admin"_s, long45, u"1.5"_s, u"1.5"_s, u"1"_s,
                                      long80, long130, long2100, u"x"_s, u"1.5"_s},
                                     {u"李四"_s, u"41"_s, u"admin"_s, u"b"_s, u"2.25"_s, u"2"_s, QString(),
                                      u"a"_s, u"a"_s, u"a"_s, u"y"_s, u"2.25"_s},
                                     {u"王五"_s, u"28"_s, u"admin"_s, u"c"_s, u"3.5"_s, u"3.5"_s, u"2"_s,
                                      u"a"_s, u"a"_s, u"a"_s, u"z"_s, u"3"_s}});
    TExtractModule extract;
    extract.FileName = file;
    extract.Execute();
    TClientDataSet rows;
    rows.setData(extract.Data());
    EXPECT_EQ(rows.RecordCount(), 11); // 新建人 left out
    const struct {
        const char16_t* label;
        const char16_t* type;
        int decimals, length, width, height;
        const char16_t* control;
        bool sum;
    } cases[] = {{u"姓名", u"字符串类型", 0, 40, 1, 1, u"单行文本框", false},
                 {u"年龄", u"整数类型", 0, 0, 1, 1, u"单行文本框", true},
                 {u"备注", u"字符串类型", 0, 80, 2, 1, u"单行文本框", false},
                 {u"比例", u"实数类型", 2, 0, 1, 1, u"单行文本框", true},
                 // One fraction among whole numbers keeps the decimals, wherever it stands.
                 {u"混合", u"实数类型", 2, 0, 1, 1, u"单行文本框", true},
                 {u"单价", u"实数类型", 2, 0, 1, 1, u"单行文本框", true},
                 {u"空缺", u"字符串类型", 0, 40, 1, 1, u"单行文本框", false},
                 {u"中", u"字符串类型", 0, 120, 3, 1, u"单行文本框", false},
                 {u"宽", u"字符串类型", 0, 160, 2, 3, u"多行文本框", false},
                 {u"长", u"字符串类型", 0, 2000, 3, 3, u"多行文本框", false}};
    for (const auto& c : cases) {
        const QString label = QString::fromUtf16(c.label);
        SCOPED_TRACE(label.toStdString());
        ASSERT_TRUE(rows.Locate(u"DisplayLabel"_s, label));
        EXPECT_EQ(rows.FieldByName(u"DataType"_s)->AsString(), QString::fromUtf16(c.type));
        EXPECT_EQ(rows.FieldByName(u"Decimal"_s)->AsInteger(), c.decimals);
        EXPECT_EQ(rows.FieldByName(u"DataLength"_s)->AsInteger(), c.length);
        EXPECT_EQ(rows.FieldByName(u"ColWidth"_s)->AsInteger(), c.width);
        EXPECT_EQ(rows.FieldByName(u"RowHeight"_s)->AsInteger(), c.height);
        EXPECT_EQ(rows.FieldByName(u"ControlType"_s)->AsString(), QString::fromUtf16(c.control));
        EXPECT_EQ(rows.FieldByName(u"IsSum"_s)->AsBoolean(), c.sum);
    }
    ASSERT_TRUE(rows.Locate(u"DisplayLabel"_s, u"姓名"_s));
    EXPECT_EQ(rows.FieldByName(u"SplitType"_s)->AsString(), u"分页"_s);
    EXPECT_EQ(rows.FieldByName(u"Sequence"_s)->AsInteger(), 1);
    ASSERT_TRUE(rows.Locate(u"DisplayLabel"_s, u"年龄"_s));
    EXPECT_EQ(rows.FieldByName(u"SplitType"_s)->AsString(), QString());
    EXPECT_EQ(TFrameDesignCenter::ProposedName(file), u"客户资料"_s);
}

// A cell's type as the user's locale reads numbers, the C locale's reading where it fails: the
// plain forms sheets mostly hold are told apart without the locale, and must agree with it.
TEST(CrmExtractModule, ACellIsTypedAsTheLocaleReadsIt) {
    const QLocale saved;
    const struct {
        QLocale::Language language;
        const char16_t* text;
        const char16_t* type;
    } cases[] = {{QLocale::English, u"12", u"整数类型"},
                 {QLocale::English, u" -7 ", u"整数类型"},
                 {QLocale::English, u"007", u"整数类型"},
                 {QLocale::English, u"+5", u"整数类型"},
                 {QLocale::English, u"1,234", u"整数类型"},
                 {QLocale::English, u"123456789012345678", u"整数类型"},
                 {QLocale::English, u"12345678901234567890", u"实数类型"},
                 {QLocale::English, u"3.50", u"实数类型"},
                 {QLocale::English, u"-0.5", u"实数类型"},
                 {QLocale::English, u"1e3", u"实数类型"},
                 {QLocale::English, u".5", u"实数类型"},
                 {QLocale::English, u"5.", u"实数类型"},
                 {QLocale::English, u"", u"字符串类型"},
                 {QLocale::English, u"-", u"字符串类型"},
                 {QLocale::English, u"1.2.3", u"字符串类型"},
                 {QLocale::English, u"１２", u"字符串类型"},
                 {QLocale::English, u"客户12", u"字符串类型"},
                 {QLocale::German, u"1.500", u"整数类型"},
                 {QLocale::German, u"1.5", u"实数类型"},
                 {QLocale::German, u"2,5", u"实数类型"},
                 {QLocale::German, u"12", u"整数类型"}};
    for (const auto& c : cases) {
        QLocale::setDefault(QLocale(c.language));
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(TExtractModule::GuessCellType(text), QString::fromUtf16(c.type))
            << QLocale().name().toStdString() << " " << text.toStdString();
    }
    QLocale::setDefault(saved);
}

TEST_F(CrmDesigner, TheDesignCentreMakesDesignsAndDeletesModules) {
    TFrameDesignCenter centre(HostWidget());
    // A module is named by the rules of names.
    Answer<TFormNewModule>([](TFormNewModule& d) {
        d.EditModuleName()->setText(u" 订单/明细 "_s);
        EXPECT_EQ(ErrorOf([&] { d.ButtonOkClick(); }), u"模板名称不能包含特殊字符 /"_s);
        d.EditModuleName()->setText(u"订单\\明细"_s);
        EXPECT_EQ(ErrorOf([&] { d.ButtonOkClick(); }), u"模板名称不能包含特殊字符 \\"_s);
        d.EditModuleName()->setText(u" 订单 "_s.trimmed());
        d.ButtonOkClick();
    });
    centre.SpeedButtonNewEmptyModuleClick();
    ASSERT_EQ(Global->DmModules()->GetModuleType(u"订单"_s), u"T"_s);
    Global->DmModules()->SetModuleSequence(u"客户管理,客户回访|售后服务,维修登记|客户管理,订单"_s);
    centre.TreeView()->clear();
    TFrameDesignCenter fresh(HostWidget());
    fresh.Open(u"订单"_s);
    TFrameDesignModuleT* designer = fresh.FrameDesignModuleT();
    ASSERT_NE(designer, nullptr);
    EXPECT_EQ(fresh.Title(), u"订单"_s);

    // Columns are added, typed through their dialogs and saved; a change of the data type moves
    // the control type and opens the default-value dialog it needs.
    designer->ToolButtonAppendClick();
    TClientDataSet* rows = designer->DmFields()->CdsFields();
    rows->Edit();
    rows->FieldByName(u"DisplayLabel"_s)->setAsString(u"客户"_s);
    rows->Post();
    Answer<TFormDefineControlType>([](TFormDefineControlType& d) {
        EXPECT_EQ(d.Items().join(u','), TDmFields::GetValidControls(u"字符串类型"_s));
        d.Select(u"多行文本框"_s);
        ASSERT_NE(d.Sample(), nullptr);
        EXPECT_EQ(d.Sample()->height(), 56);
        d.Select(u"标准下拉框"_s);
        ASSERT_NE(qobject_cast<TControlTypeComboBox*>(d.Sample()), nullptr);
        EXPECT_FALSE(qobject_cast<TControlTypeComboBox*>(d.Sample())->DropDownList());
        d.ButtonOkClick();
    });
    auto combo = Dialogs;
    Dialogs = [combo](QDialog& d) {
        if (auto* lines = qobject_cast<TFormDefineComboBox*>(&d)) {
            lines->Memo()->setPlainText(u"a\n\nb"_s);
            lines->ButtonOkClick();
            return d.result();
        }
        return combo(d);
    };
    designer->EditButtonClick(u"ControlType"_s);
    EXPECT_EQ(rows->FieldByName(u"ControlType"_s)->AsString(), u"标准下拉框"_s);
    EXPECT_EQ(rows->FieldByName(u"DefaultValue"_s)->AsString(), u"a |  | b"_s);

    designer->ToolButtonAppendClick();
    rows->Edit();
    rows->FieldByName(u"DisplayLabel"_s)->setAsString(u"金额"_s);
    rows->Post();
    bool asked = false;
    Dialogs = [&asked](QDialog& d) {
        if (auto* type = qobject_cast<TFormDefineDataType*>(&d)) {
            type->Select(u"实数类型"_s);
            type->ButtonOkClick();
            return d.result();
        }
        asked = true;
        return 0;
    };
    designer->EditButtonClick(u"DataType"_s);
    rows->CheckBrowseMode();
    EXPECT_EQ(rows->FieldByName(u"DataType"_s)->AsString(), u"实数类型"_s);
    EXPECT_EQ(rows->FieldByName(u"ControlType"_s)->AsString(), u"单行文本框"_s);
    EXPECT_FALSE(asked);
    rows->Edit();
    rows->FieldByName(u"ControlType"_s)->setAsString(u"图片框"_s);
    rows->Post();
    EXPECT_EQ(ErrorOf([&] { designer->EditButtonClick(u"DefaultValue"_s); }),
              u"控制类型图片框不需要默认值"_s);
    rows->Edit();
    rows->FieldByName(u"ControlType"_s)->setAsString(u"单行文本框"_s);
    rows->Post();
    designer->ToolButtonSaveClick();
    TDmFields stored(Global.get());
    stored.Open(u"订单"_s);
    EXPECT_EQ(Cell(stored.CdsFields(), u"客户"_s, u"DefaultValue"_s), u"a |  | b"_s);
    EXPECT_EQ(Cell(stored.CdsFields(), u"金额"_s, u"DataType"_s), u"实数类型"_s);

    // The preview shows the form; deleting the module empties the page and its stored layouts.
    fresh.PageControl()->setCurrentIndex(1);
    ASSERT_NE(fresh.FormPreviewModule(), nullptr);
    EXPECT_NE(fresh.FormPreviewModule()->FrameControlsCreator(), nullptr);
    Answer<TFormDeleteModule>([](TFormDeleteModule& d) { d.ButtonOkClick(); });
    Answers = {QMessageBox::Yes};
    fresh.SpeedButtonDeleteModuleClick();
    EXPECT_EQ(Questions.last(), u"确定要删除以下的模板吗?\r\r订单"_s);
    EXPECT_EQ(Global->DmModules()->GetModuleType(u"订单"_s), QString());
    EXPECT_EQ(fresh.FrameDesignModuleT(), nullptr);
    EXPECT_EQ(fresh.Title(), QString());
}

// A new module and one installed from a workbook have no group: both open at once all the same,
// as does a click on such a module at the top of the tree; the workbook's titles become labels
// the designer saves and the server takes.
TEST_F(CrmDesigner, ANewOrImportedModuleOpensAtOnceWithoutAGroup) {
    TFrameDesignCenter centre(HostWidget());
    Answer<TFormNewModule>([](TFormNewModule& d) {
        d.EditModuleName()->setText(u"订单"_s);
        d.ButtonOkClick();
    });
    centre.SpeedButtonNewEmptyModuleClick();
    ASSERT_NE(centre.FrameDesignModuleT(), nullptr);
    EXPECT_EQ(centre.FrameDesignModuleT()->ModuleName(), u"订单"_s);
    EXPECT_EQ(centre.Title(), u"订单"_s);
    centre.Open(Visits);
    QList<QTreeWidgetItem*> nodes = centre.TreeView()->findItems(u"订单"_s, Qt::MatchExactly);
    ASSERT_EQ(nodes.size(), 1);
    EXPECT_EQ(nodes.first()->parent(), nullptr);
    centre.TreeViewClick(nodes.first());
    ASSERT_NE(centre.FrameDesignModuleT(), nullptr);
    EXPECT_EQ(centre.FrameDesignModuleT()->ModuleName(), u"订单"_s);

    const QString file =
        WriteSheet(makeTempDir(), u"报价.xlsx"_s,
                   {{u"Unit Price"_s, u"2017"_s, u"金额(元)"_s, u"备注"_s, u"备 注"_s, u"【型号】"_s},
                    {u"12.5"_s, u"3"_s, u"100"_s, u"a"_s, u"b"_s, u"X1"_s}});
    Dialogs = [](QDialog& d) {
        if (auto* preview = qobject_cast<TFormPreviewModule*>(&d)) {
            preview->ButtonInstallClick();
            return d.result();
        }
        if (auto* name = qobject_cast<TFormNewModule*>(&d)) {
            name->ButtonOkClick();
            return d.result();
        }
        return 0;
    };
    centre.ImportFile(file);
    EXPECT_EQ(Questions.last(), u"模板安装成功: 报价"_s);
    TFrameDesignModuleT* designer = centre.FrameDesignModuleT();
    ASSERT_NE(designer, nullptr);
    EXPECT_EQ(designer->ModuleName(), u"报价"_s);
    QStringList labels;
    TClientDataSet* rows = designer->DmFields()->CdsFields();
    for (rows->First(); !rows->Eof(); rows->Next())
        labels << rows->FieldByName(u"DisplayLabel"_s)->AsString();
    EXPECT_EQ(labels,
              (QStringList{u"Unit_Price"_s, u"列2017"_s, u"金额_元"_s, u"备注"_s, u"备_注"_s, u"型号"_s}));
    // The designer's checks pass the rows the server took.
    EXPECT_EQ(ErrorOf([&] { designer->ToolButtonSaveClick(); }), u"<no error>"_s);
}

// 导入模板 offers the workbooks and module files of a folder, not its sub-folders alone.
TEST_F(CrmDesigner, ImportingATemplateListsWorkbooksAndModuleFiles) {
    const QDir dir(makeTempDir());
    for (const QString& name : {u"客户.xlsx"_s, u"旧表.xls"_s, u"维修.mdl"_s, u"说明.txt"_s}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TFrameDesignCenter centre(HostWidget());
    QString filter;
    Files = [&](const TFileRequest& r) {
        EXPECT_EQ(r.Caption, u"导入模板"_s);
        filter = r.Filter;
        return QString();
    };
    Child<QAbstractButton>(&centre, "SpeedButtonImport")->click();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    EXPECT_EQ(FilesListedBy(filter, dir.path()), (QStringList{u"客户.xlsx"_s, u"旧表.xls"_s, u"维修.mdl"_s}));
}

// A click on the title 列名 shows the columns in the order of their labels; a change saved then,
// a column added and one moved keep every other column in its place on the form, and the first
// column keeps its page.
TEST_F(CrmDesigner, ASortedGridKeepsTheColumnsInTheirPlaces) {
    const auto places = [this] {
        TDmFields stored(Global.get());
        stored.Open(Repairs);
        QStringList ids;
        for (stored.CdsFields()->First(); !stored.CdsFields()->Eof(); stored.CdsFields()->Next())
            ids << stored.CdsFields()->FieldByName(u"FieldName"_s)->AsString() + u'=' +
                       stored.CdsFields()->FieldByName(u"Sequence"_s)->AsString() + u'/' +
                       stored.CdsFields()->FieldByName(u"SplitType"_s)->AsString();
        return ids;
    };
    const QStringList before = places();
    ASSERT_GE(before.size(), 5);
    TFrameDesignModuleT designer(HostWidget());
    designer.Open(Repairs);
    TClientDataSet* rows = designer.DmFields()->CdsFields();
    designer.DBGrid1()->TitleClick(designer.DBGrid1()->FindColumnByName(u"DisplayLabel"_s));
    QStringList shown;
    for (rows->First(); !rows->Eof(); rows->Next())
        shown << rows->FieldByName(u"FieldName"_s)->AsString();
    QStringList ids;
    for (const QString& place : before)
        ids << place.section(u'=', 0, 0);
    ASSERT_NE(shown, ids) << "the sort shows the columns in another order";

    // One row's length changed and saved: the columns' places are as they were.
    rows->Locate(u"FieldName"_s, shown.first());
    rows->Edit();
    rows->FieldByName(u"DataLength"_s)->setAsInteger(60);
    rows->Post();
    designer.ToolButtonSaveClick();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    EXPECT_EQ(places(), before);

    // Sorted again, a column added goes last and one moved up trades places with its neighbour.
    designer.DBGrid1()->TitleClick(designer.DBGrid1()->FindColumnByName(u"DisplayLabel"_s));
    designer.ToolButtonAppendClick();
    rows->Edit();
    rows->FieldByName(u"DisplayLabel"_s)->setAsString(u"保修期"_s);
    rows->Post();
    EXPECT_EQ(rows->FieldByName(u"Sequence"_s)->AsInteger(), int(before.size()) + 1);
    const QString third = before[2].section(u'=', 0, 0);
    rows->Locate(u"FieldName"_s, third);
    designer.ToolButtonMoveUpClick();
    designer.ToolButtonSaveClick();
    QStringList expected = before;
    expected.swapItemsAt(1, 2);
    expected[1].replace(u"=3/"_s, u"=2/"_s);
    expected[2].replace(u"=2/"_s, u"=3/"_s);
    const QStringList after = places();
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.mid(0, before.size()), expected);
}

// The server refuses the labels the designer refuses, by the same words.
TEST_F(CrmDesigner, ColumnLabelsFollowOneRuleOnBothSides) {
    Global->DmModules()->NewModule(u"T"_s, u"标签"_s);
    for (const auto& [label, refusal] : {std::pair{u"2017"_s, u"列名不能全部是数字"_s},
                                         {u"单 价"_s, u"列名不能包含特殊字符 空格"_s},
                                         {u"价(元)"_s, u"列名不能包含特殊字符 ("_s},
                                         {u"单价2017"_s, QString()}}) {
        SCOPED_TRACE(label.toStdString());
        TDmFields fields(Global.get());
        fields.Open(u"标签"_s);
        fields.CdsFields()->Append();
        fields.CdsFields()->FieldByName(u"DisplayLabel"_s)->setAsString(label);
        fields.CdsFields()->Post();
        const QString client = ErrorOf([&] { fields.CheckSyntax(); });
        EXPECT_EQ(client, refusal.isEmpty() ? u"<no error>"_s : refusal);
        const QString server = ErrorOf([&] { fields.SetFields(); });
        EXPECT_TRUE(refusal.isEmpty() ? server == u"<no error>"_s : server.endsWith(refusal))
            << server.toStdString();
        EXPECT_EQ(kvo::columnLabelRefusal(kvo::fitColumnLabel(label)), QString());
    }
}

// The layout dialogs show what their choice does; the 默认值 column of the designer takes the width
// the other columns leave; a report's calculated column offers its four data types in a list.
TEST_F(CrmDesigner, LayoutDialogsPictureTheirChoiceAndTheDefaultValueColumnTakesTheRest) {
    TFormDefineSplitType split(nullptr);
    split.SetSplitType(QString());
    TLayoutSample* sample = split.Sample();
    ASSERT_NE(sample, nullptr);
    const QRect sex = sample->FieldRect(u"性别"_s);
    EXPECT_EQ(sample->FieldRect(u"民族"_s).top(), sex.top()); // beside 性别
    split.SetSplitType(u"换行"_s);
    EXPECT_GT(sample->FieldRect(u"民族"_s).top(), sex.bottom());
    EXPECT_EQ(sample->FieldRect(u"民族"_s).left(), sex.left());
    split.SetSplitType(u"空出一列"_s);
    EXPECT_GT(sample->FieldRect(u"民族"_s).left(), sex.right() + sex.width());
    split.SetSplitType(u"分隔线"_s);
    ASSERT_EQ(sample->Spec().Bands.size(), 1);
    EXPECT_EQ(sample->Spec().Bands.first().Caption, u" 分隔名"_s);
    EXPECT_GT(sample->FieldRect(u"民族"_s).top(), sample->BandRect(0).bottom());
    split.SetSplitType(u"分页"_s);
    EXPECT_EQ(sample->Spec().Tabs, (QStringList{u"基本信息"_s, u"附加情况"_s}));
    EXPECT_EQ(sample->Spec().ActiveTab, 1);
    EXPECT_FALSE(sample->grab().isNull());

    TFormDefineColWidth width(nullptr);
    QList<int> widths;
    for (int v : {1, 2, 3}) {
        width.UpDown()->setValue(v);
        widths << width.Sample()->FieldRect(u"列D"_s).width();
    }
    EXPECT_LT(widths[0], widths[1]);
    EXPECT_LT(widths[1], widths[2]);
    EXPECT_EQ(width.Sample()->FieldRect(u"列D"_s).right(), width.Sample()->FieldRect(u"列C"_s).right());
    TFormDefineRowHeight height(nullptr);
    for (int v : {1, 2, 20}) {
        height.UpDown()->setValue(v);
        EXPECT_EQ(height.Sample()->FieldRect(u"备注"_s).height(), v * 24 - 4);
    }
    EXPECT_FALSE(height.Sample()->grab().isNull());

    // The widest formula reads whole while the grid has room; the column keeps 41 pixels at least.
    TDmFields f(Global.get());
    f.Open(Repairs);
    f.CdsFields()->Locate(u"FieldName"_s, u"F008"_s);
    f.CdsFields()->Edit();
    f.CdsFields()
        ->FieldByName(u"DefaultValue"_s)
        ->setAsString(u"=IIF(配件费 > 1000, 配件费 * 0.9 + 工时费, IIF(配件费 > 500, 配件费 * 0.95 + 工时费, "
                      u"配件费 + 工时费))"_s);
    f.CdsFields()->Post();
    f.SetFields();
    TFrameDesignModuleT designer(HostWidget());
    designer.setWindowFlag(Qt::Window); // shown on its own, the host staying hidden
    designer.resize(2400, 500);
    designer.show();
    designer.Open(Repairs);
    QCoreApplication::processEvents();
    TSumDBGrid* grid = designer.DBGrid1();
    const auto widthLeft = [&] {
        int others = 0;
        for (int i = 0; i + 1 < grid->ColumnCount(); ++i)
            others += grid->Columns(i)->Width() + 1;
        return grid->viewport()->width() - others - 1;
    };
    TColumn* value = grid->FindColumnByName(u"DefaultValue"_s);
    EXPECT_GT(value->Width(), TSumDBGrid::KMaxAutoWidth);
    EXPECT_EQ(value->Width(), widthLeft());
    designer.resize(600, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(value->Width(), 41);

    Global->DmModules()->NewModule(u"R"_s, u"计算"_s);
    TFrameDesignModuleR report(HostWidget());
    report.Open(u"计算"_s);
    report.ButtonAddCalcFieldClick();
    TSumDBGrid* calc = report.findChild<TSumDBGrid*>(u"DBGrid1"_s);
    ASSERT_NE(calc, nullptr);
    const QModelIndex type = calc->model()->index(0, calc->FindColumnByName(u"DataType"_s)->Index());
    std::unique_ptr<QWidget> editor(
        calc->itemDelegate()->createEditor(calc->viewport(), QStyleOptionViewItem(), type));
    auto* list = qobject_cast<QComboBox*>(editor.get());
    ASSERT_NE(list, nullptr);
    QStringList offered;
    for (int i = 0; i < list->count(); ++i)
        offered << list->itemText(i);
    EXPECT_EQ(offered, (QStringList{u"整数类型"_s, u"实数类型"_s, u"日期类型"_s, u"字符串类型"_s}));
    calc->itemDelegate()->setEditorData(editor.get(), type);
    EXPECT_EQ(list->currentText(), u"实数类型"_s);
    list->setCurrentText(u"日期类型"_s);
    calc->itemDelegate()->setModelData(editor.get(), calc->model(), type);
    EXPECT_EQ(report.CdsCalcFields()->FieldByName(u"DataType"_s)->AsString(), u"日期类型"_s);
}

TEST_F(CrmDesigner, ReferAndRelationTextsAreBuiltAndReadBack) {
    TDmFields fields(Global.get());
    fields.Open(Repairs);
    const QByteArray rows = fields.CdsFields()->Data();
    TFormDefineRefer refer(HostWidget());
    refer.SetFieldsData(rows);
    refer.SetModuleName(Repairs);
    refer.FormShow();
    EXPECT_EQ(refer.ComboBoxModules()->findText(Repairs), -1); // never itself
    EXPECT_EQ(ErrorOf([&] { refer.ButtonOkClick(); }), u"请选择引用模板"_s);
    refer.ComboBoxModules()->setCurrentText(Visits);
    refer.ComboBoxModulesChange();
    EXPECT_EQ(ErrorOf([&] { refer.ButtonOkClick(); }), u"请选择需要引用的列"_s);
    designer::SetPairValue(refer.StringGridCopy(), designer::PairRow(refer.StringGridCopy(), u"客户名称"_s),
                           u"客户名称"_s);
    designer::SetPairValue(refer.StringGridCopy(), designer::PairRow(refer.StringGridCopy(), u"联系电话"_s),
                           u"联系电话"_s);
    refer.ButtonOkClick();
    const QString text = u"{客户回访} 客户名称 = 客户名称 | 联系电话 = 联系电话 ,  , "_s;
    EXPECT_EQ(refer.DefaultValue(), text);

    // Read back and confirmed unchanged; a pair whose column is gone disappears.
    TFormDefineRefer again(HostWidget());
    again.SetFieldsData(rows);
    again.SetModuleName(Repairs);
    again.SetDefaultValue(
        u"{客户回访} 客户名称 = 客户名称 | 已删除 = 机型 | 联系电话 = 联系电话 , 回访方式 = 状态 , "_s);
    again.FormShow();
    again.ButtonOkClick();
    EXPECT_EQ(again.DefaultValue(),
              u"{客户回访} 客户名称 = 客户名称 | 联系电话 = 联系电话 , 回访方式 = 状态 , "_s);

    // A stored filter keeps a comma inside a value.
    TFormDefineRefer filtered(HostWidget());
    filtered.SetFieldsData(rows);
    filtered.SetModuleName(Repairs);
    const QString withFilter = u"{客户回访} 客户名称 = 客户名称 ,  , (F004 = '电话,短信')"_s;
    filtered.SetDefaultValue(withFilter);
    filtered.FormShow();
    EXPECT_EQ(filtered.BrowseFilter(), u"(F004 = '电话,短信')"_s);
    filtered.ButtonOkClick();
    EXPECT_EQ(filtered.DefaultValue(), withFilter);

    TFormDefineRelation relation(HostWidget());
    relation.SetFieldsData(rows);
    relation.SetModuleName(Repairs);
    relation.SetDefaultValue(u"{客户回访}客户名称=客户名称"_s);
    relation.FormShow();
    EXPECT_NE(relation.ComboBoxModules()->findText(Repairs), -1); // itself offered
    relation.ButtonOkClick();
    EXPECT_EQ(relation.DefaultValue(), u"{客户回访} 客户名称 = 客户名称"_s);
    TFormDefineRelation empty(HostWidget());
    empty.FormShow();
    EXPECT_EQ(ErrorOf([&] { empty.ButtonOkClick(); }), u"请选择要关联的模板"_s);
}

// A combined report over the two demo modules designed on the page: its stored rows, its
// refusals, and rows whose sums are the sums of its sources.
TEST_F(CrmDesigner, ACombinedReportIsStoredExactlyAndSumsItsSources) {
    Global->DmModules()->NewModule(u"R"_s, u"回访汇总"_s);
    TFrameDesignModuleR page(HostWidget());
    page.Open(u"回访汇总"_s);
    EXPECT_EQ(ErrorOf([&] { page.ToolButtonSaveClick(); }), u"请选择数据来源 A"_s);
    page.ComboBoxModuleA()->setCurrentText(Visits);
    page.ComboBoxModuleAChange();
    page.ComboBoxModuleB()->setCurrentText(Repairs);
    page.ComboBoxModuleBChange();
    auto check = [&](QListWidget* list, const QString& label, const QString& calc) {
        Answer<TFormDefineCalculateType>([calc](TFormDefineCalculateType& d) {
            d.Select(calc);
            d.ButtonOkClick();
        });
        list->findItems(label, Qt::MatchExactly).first()->setCheckState(Qt::Checked);
    };
    check(page.CheckListBoxFieldsA(), u"客户名称"_s, u"无"_s);
    check(page.CheckListBoxFieldsA(), u"满意度"_s, u"平均"_s);
    check(page.CheckListBoxFieldsB(), u"合计"_s, u"合计"_s);
    EXPECT_EQ(page.CheckListBoxFieldsB()->findItems(u"合计 (合计)"_s, Qt::MatchExactly).size(), 1);
    EXPECT_EQ(ErrorOf([&] { page.ToolButtonSaveClick(); }), u"请设定 A 与 B 的关联关系"_s);
    page.MapRelation(designer::PairRow(page.StringGridRelation(), u"客户名称"_s), u"客户名称"_s);
    check(page.CheckListBoxFieldsB(), u"机型"_s, u"无"_s);
    for (const auto& [label, formula, error] :
         {std::tuple{u"123"_s, u"=合计*2"_s, u"列名不能全部是数字"_s},
          {u"合计"_s, u"=合计*2"_s, u"列名 合计 不能重复出现"_s},
          {u"双倍"_s, u"=(合计*2))"_s, u"计算公式中左右括号的数量必须相同"_s},
          {u"双倍"_s, u"合计*2"_s, u"计算公式必须填写，且必须以等号开头"_s}}) {
        page.CdsCalcFields()->EmptyDataSet();
        page.ButtonAddCalcFieldClick();
        page.CdsCalcFields()->FieldByName(u"DisplayLabel"_s)->setAsString(label);
        page.CdsCalcFields()->FieldByName(u"DefaultValue"_s)->setAsString(formula);
        page.CdsCalcFields()->Post();
        EXPECT_EQ(ErrorOf([&] { page.ToolButtonSaveClick(); }), error);
    }
    page.CdsCalcFields()->EmptyDataSet();
    for (const QString& label : {u"双倍"_s, u"三倍"_s}) {
        page.ButtonAddCalcFieldClick();
        page.CdsCalcFields()->FieldByName(u"DisplayLabel"_s)->setAsString(label);
        page.CdsCalcFields()->FieldByName(u"DefaultValue"_s)->setAsString(u"=合计*2"_s);
        page.CdsCalcFields()->Post();
    }
    page.ToolButtonSaveClick();
    EXPECT_FALSE(page.DataChanged());

    TDmFields stored(Global.get());
    stored.Open(u"回访汇总"_s);
    TClientDataSet* rows = stored.CdsFields();
    EXPECT_EQ(Definition(rows, u"ModuleA"_s), Visits);
    EXPECT_EQ(Definition(rows, u"ModuleB"_s), Repairs);
    EXPECT_EQ(Definition(rows, u"FieldsA"_s), u"满意度,avg"_s); // the key travels in the relation
    EXPECT_EQ(Definition(rows, u"FieldsB"_s), u"机型 | 合计,sum"_s);
    EXPECT_EQ(Definition(rows, u"Relation"_s), u"客户名称 = 客户名称"_s);
    EXPECT_EQ(Definition(rows, u"CalcField1"_s, u"Sequence"_s), u"6"_s);
    EXPECT_EQ(Definition(rows, u"CalcField2"_s, u"Sequence"_s), u"7"_s);
    EXPECT_EQ(Definition(rows, u"CalcField2"_s, u"DisplayLabel"_s), u"三倍"_s);
    EXPECT_EQ(Definition(rows, u"CalcField1"_s, u"Decimal"_s), u"2"_s);

    // Opened again it shows the definition as stored.
    TFrameDesignModuleR reopened(HostWidget());
    reopened.Open(u"回访汇总"_s);
    EXPECT_FALSE(reopened.DataChanged());
    EXPECT_EQ(
        reopened.CheckListBoxFieldsB()->findItems(u"合计 (合计)"_s, Qt::MatchExactly).first()->checkState(),
        Qt::Checked);

    // The report's rows sum what its sources hold.
    TDmRecords report(Global.get());
    report.Open(u"回访汇总"_s);
    report.GetData(QString());
    TDmRecords repairs(Global.get());
    repairs.Open(Repairs);
    repairs.GetData(QString());
    double reportSum = 0, sourceSum = 0;
    TField* total = report.FindFieldByLabel(u"合计"_s);
    ASSERT_NE(total, nullptr);
    for (report.CdsRecords()->First(); !report.CdsRecords()->Eof(); report.CdsRecords()->Next())
        reportSum += total->AsFloat();
    TField* sourceTotal = repairs.FindFieldByLabel(u"合计"_s);
    for (repairs.CdsRecords()->First(); !repairs.CdsRecords()->Eof(); repairs.CdsRecords()->Next())
        sourceSum += sourceTotal->AsFloat();
    EXPECT_GT(sourceSum, 0);
    EXPECT_DOUBLE_EQ(reportSum, sourceSum);
}

// A report over A alone shows nothing of B or of a relation, and A's columns take the room of
// both, four across; with B, A's columns take half of it, two across.
TEST_F(CrmDesigner, AReportOverAAloneGivesAsColumnsTheRoomOfBoth) {
    Global->DmModules()->NewModule(u"R"_s, u"回访一览"_s);
    TFrameDesignModuleR page(HostWidget());
    page.setWindowFlag(Qt::Window); // shown on its own, the host staying hidden
    page.resize(1000, 700);
    page.show();
    page.Open(u"回访一览"_s);
    page.ComboBoxModuleA()->setCurrentText(Visits);
    page.ComboBoxModuleAChange();
    QListWidget* listA = page.CheckListBoxFieldsA();
    // How many of A's columns share the first line of the list.
    const auto across = [listA] {
        QCoreApplication::processEvents();
        int n = 0;
        for (int i = 0; i < listA->count(); ++i)
            if (listA->visualItemRect(listA->item(i)).top() == listA->visualItemRect(listA->item(0)).top())
                ++n;
        return n;
    };
    const struct {
        QString moduleB;
        bool shown;
        int width, columns;
    } cases[] = {{QString(), false, 592, 4}, {Repairs, true, 290, 2}, {QString(), false, 592, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moduleB.toStdString());
        page.ComboBoxModuleB()->setCurrentIndex(page.ComboBoxModuleB()->findText(c.moduleB));
        page.ComboBoxModuleBChange();
        EXPECT_EQ(Child<QLabel>(&page, "LabelRelation")->isVisible(), c.shown);
        EXPECT_EQ(page.StringGridRelation()->isVisible(), c.shown);
        EXPECT_EQ(page.CheckListBoxFieldsB()->parentWidget()->isVisible(), c.shown);
        EXPECT_EQ(listA->parentWidget()->width(), c.width);
        ASSERT_GT(listA->count(), c.columns);
        EXPECT_EQ(across(), c.columns);
    }
}

TEST_F(CrmDesigner, ADeletedSourceColumnIsReportedAndTheReportSavedAtOnce) {
    Global->DmModules()->NewModule(u"R"_s, u"电话表"_s);
    TDmFields fields(Global.get());
    fields.Open(u"电话表"_s);
    const struct {
        const char16_t *id, *value;
    } definition[] = {{u"ModuleA", u"客户回访"}, {u"ModuleB", u""},
                      {u"Filter", u""},          {u"FieldsA", u"客户名称 | 已删除列,sum | 联系电话"},
                      {u"FieldsB", u""},         {u"Relation", u""}};
    for (const auto& d : definition) {
        fields.CdsFields()->Append();
        fields.CdsFields()->FieldByName(u"FieldName"_s)->setAsString(QString::fromUtf16(d.id));
        fields.CdsFields()->FieldByName(u"DefaultValue"_s)->setAsString(QString::fromUtf16(d.value));
        fields.CdsFields()->FieldByName(u"DisplayLabel"_s)->setAsString(QString::fromUtf16(d.id));
        fields.CdsFields()->Post();
    }
    fields.SetFields();
    TFrameDesignModuleR page(HostWidget());
    page.Open(u"电话表"_s);
    EXPECT_TRUE(Questions.contains(u"模板: 客户回访 已发生改变，其中的列: 已删除列 已被删除"_s));
    EXPECT_FALSE(page.DataChanged());
    fields.Open(u"电话表"_s);
    EXPECT_EQ(Definition(fields.CdsFields(), u"FieldsA"_s), u"客户名称 | 联系电话"_s);
}

TEST_F(CrmDesigner, APreviewOfACombinedReportSaysItCannotBeShown) {
    TDmFields fields(Global.get());
    fields.Open(Visits);
    TClientDataSet report;
    report.setData(fields.CdsFields()->Data());
    report.First();
    report.Edit();
    report.FieldByName(u"FieldName"_s)->setAsString(u"fieldsa"_s);
    report.Post();
    TFormPreviewModule preview(HostWidget());
    preview.SetData(report.Data());
    preview.SetFullSize(true);
    preview.FormShow();
    EXPECT_EQ(preview.ModuleType(), u"R"_s);
    ASSERT_NE(preview.LabelReport(), nullptr);
    EXPECT_EQ(preview.LabelReport()->text(), u"这是组合报表，无法预览"_s);
}

// Module files: a file with FIELDSA installs as a combined report; a damaged one is refused and
// creates nothing.
TEST_F(CrmDesigner, ModuleFilesInstallAsTheirKindAndDamagedOnesAreRefused) {
    const QString dir = makeTempDir();
    TClientDataSet file;
    for (const auto& [name, type, size] : {std::tuple{u"FieldName"_s, ftWideString, 50},
                                           {u"Sequence"_s, ftInteger, 0},
                                           {u"DisplayLabel"_s, ftWideString, 50},
                                           {u"DataType"_s, ftWideString, 50},
                                           {u"DefaultValue"_s, ftWideString, 2000}})
        file.FieldDefs()->Add(name, type, size);
    file.CreateDataSet();
    const struct {
        const char16_t *id, *label, *value;
    } rows[] = {{u"MODULEA", u"模板A", u"客户回访"},   {u"moduleb", u"模板B", u""},
                {u"Filter", u"数据集的过滤条件", u""}, {u"FIELDSA", u"模板A中的列", u"客户名称 | 满意度,max"},
                {u"FieldsB", u"模板B中的列", u""},     {u"Relation", u"A和B的关联关系", u""}};
    int n = 0;
    for (const auto& r : rows) {
        file.Append();
        file.FieldByName(u"FieldName"_s)->setAsString(QString::fromUtf16(r.id));
        file.FieldByName(u"Sequence"_s)->setAsInteger(++n);
        file.FieldByName(u"DisplayLabel"_s)->setAsString(QString::fromUtf16(r.label));
        file.FieldByName(u"DataType"_s)->setAsString(u"字符串类型"_s);
        file.FieldByName(u"DefaultValue"_s)->setAsString(QString::fromUtf16(r.value));
        file.Post();
    }
    const QString path = dir + u"/满意度报表.mdl"_s;
    file.SaveToFile(path);

    TFrameDesignCenter centre(HostWidget());
    Dialogs = [](QDialog& d) {
        if (auto* preview = qobject_cast<TFormPreviewModule*>(&d)) {
            EXPECT_EQ(preview->ModuleType(), u"R"_s);
            preview->ButtonInstallClick();
            return d.result();
        }
        if (auto* name = qobject_cast<TFormNewModule*>(&d)) {
            EXPECT_EQ(name->ModuleName(), u"满意度报表"_s);
            name->ButtonOkClick();
            return d.result();
        }
        return 0;
    };
    centre.ImportFile(path);
    EXPECT_EQ(Questions.last(), u"模板安装成功: 满意度报表"_s);
    EXPECT_EQ(Global->DmModules()->GetModuleType(u"满意度报表"_s), u"R"_s);
    TDmFields stored(Global.get());
    stored.Open(u"满意度报表"_s);
    EXPECT_EQ(Definition(stored.CdsFields(), u"FieldsA"_s), u"客户名称 | 满意度,max"_s);

    const QString damaged = dir + u"/坏文件.mdl"_s;
    QFile out(damaged);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray(64, '\x17'));
    out.close();
    const int before = Global->DmModules()->CdsModules()->RecordCount();
    Questions.clear();
    EXPECT_TRUE(
        ErrorOf([&] { centre.ImportFile(damaged); }).startsWith(u"模板文件已损坏，无法导入：坏文件.mdl"_s));
    EXPECT_EQ(Global->DmModules()->CdsModules()->RecordCount(), before);
    EXPECT_TRUE(Questions.isEmpty());
    EXPECT_EQ(ErrorOf([&] { centre.ImportFile(dir + u"/a.txt"_s); }), u"文件类型不支持"_s);
}

// A module published by the demo company is installed by another company; the catalogue needs a
// session and a company withdraws only its own templates.
TEST_F(CrmDesigner, APublishedModuleIsInstalledByAnotherCompany) {
    IKvoSystemWeb system((*Server)->serverIp());
    EXPECT_NE(ErrorOf([&] { system.GetCloudModules(u"{00000000-0000-0000-0000-000000000000}"_s); }),
              u"<no error>"_s);
    TDmCloudModules cloud(Global.get());
    TDmFields fields(Global.get());
    fields.Open(Visits);
    cloud.NewCloudModules(u"客户管理"_s, Visits, u"回访记录"_s, fields.CdsFields()->Data(), 1);
    EXPECT_NE(ErrorOf([&] {
                  cloud.NewCloudModules(QString(), u"坏\\名"_s, QString(), fields.CdsFields()->Data(), 1);
              }),
              u"<no error>"_s);
    cloud.Open();
    ASSERT_TRUE(cloud.CdsModules()->Locate(u"ModuleName"_s, Visits));
    const QString id = cloud.CdsModules()->FieldByName(u"Id"_s)->AsString();
    EXPECT_EQ(cloud.CdsModules()->FieldByName(u"CompanyCode"_s)->AsString(), dc::CompanyCode);

    const QString code = system.RegisterCompany(u"广东"_s, u"深圳"_s, u"新星通讯"_s, u"王总"_s, u"管理部"_s,
                                                u"wang-pw-1"_s, u"13900000009"_s, QString(), QString());
    auto other = std::make_unique<TDmGlobal>();
    ASSERT_TRUE(other->Connect((*Server)->serverIp()));
    other->Login(code, u"王总"_s, u"wang-pw-1"_s);
    auto host = Host(*other);
    TDmCloudModules theirs(host.get());
    EXPECT_EQ(ErrorOf([&] { theirs.DeleteCloudModule(id); }), u"只能取消发布本企业的模板"_s);
    const QByteArray rows = theirs.GetCloudModulesBlob(id);
    theirs.IncCloudModuleDownloadCount(id);
    TFrameDesignCenter centre(host.get());
    Answer<TFormNewModule>([](TFormNewModule& d) { d.ButtonOkClick(); });
    QString name = Visits;
    ASSERT_TRUE(centre.InstallModule(u"T"_s, name, u"回访记录"_s, rows));
    EXPECT_EQ(other->DmModules()->GetModuleType(Visits), u"T"_s);
    EXPECT_EQ(other->DmModules()->GetModuleDiscribe(Visits), u"回访记录"_s);
    TDmFields installed(other.get());
    installed.Open(Visits);
    EXPECT_EQ(installed.CdsFields()->RecordCount(), fields.CdsFields()->RecordCount());
    EXPECT_EQ(Cell(installed.CdsFields(), u"回访次数"_s, u"DefaultValue"_s),
              u"=COUNT(客户回访, 客户名称 = 客户名称, )+1"_s);
    theirs.Open();
    ASSERT_TRUE(theirs.CdsModules()->Locate(u"Id"_s, id));
    EXPECT_EQ(theirs.CdsModules()->FieldByName(u"DownloadCount"_s)->AsInteger(), 1);

    // A report template whose source is missing is refused before anything is made.
    TFormPreviewModule preview(host.get());
    ASSERT_TRUE(theirs.CdsModules()->Locate(u"ModuleName"_s, u"工资汇总"_s));
    preview.SetData(theirs.GetCloudModulesBlob(theirs.CdsModules()->FieldByName(u"Id"_s)->AsString()));
    EXPECT_EQ(ErrorOf([&] { preview.CheckReportRelation(); }), u"请先安装模板: 员工工资"_s);

    cloud.DeleteCloudModule(id);
    EXPECT_FALSE(cloud.CdsModules()->Locate(u"Id"_s, id));
}

} // namespace

namespace {

// The catalogue page inside the CRM home page: the platform's templates by field, the own view
// and the others' search; a combined report before its source is refused without counting an
// install, and installing all of a field makes the modules at once.
TEST_F(CrmDesigner, TheCataloguePageInstallsTemplatesThroughTheDesignCentre) {
    TFrameCrmManager manager(HostWidget());
    manager.SelectTab(3);
    auto* centre = qobject_cast<TFramePublishCenter*>(manager.FramePublishCenter());
    ASSERT_NE(centre, nullptr);
    TFramePublishModules* offical = centre->OfficalView();
    ASSERT_EQ(offical->ComboBoxType()->count(), 1);
    offical->ComboBoxType()->setCurrentIndex(0);
    offical->ComboBoxTypeChange();
    QTreeWidgetItem* report = offical->FindTemplate(u"工资汇总"_s);
    ASSERT_NE(report, nullptr);
    offical->TreeViewClick(report);
    ASSERT_NE(offical->FormPreviewModule(), nullptr);
    EXPECT_EQ(offical->FormPreviewModule()->ModuleType(), u"R"_s);
    EXPECT_EQ(ErrorOf([&] { offical->ButtonInstallClick(); }), u"请先安装模板: 员工工资"_s);

    // 员工工资 installed through the design centre under a name the user confirms.
    offical->TreeViewClick(offical->FindTemplate(u"员工工资"_s));
    Answer<TFormNewModule>([](TFormNewModule& d) { d.ButtonOkClick(); });
    offical->ButtonInstallClick();
    EXPECT_EQ(Questions.last(), u"模板安装成功: 员工工资"_s);
    EXPECT_EQ(manager.TabSet1()->currentIndex(), 3);
    TDmFields pay(Global.get());
    pay.Open(u"员工工资"_s);
    EXPECT_EQ(Cell(pay.CdsFields(), u"实发工资"_s, u"DefaultValue"_s), u"=基本工资+提成"_s);

    // Install all: the existing one is named once and left out, the others made.
    Answers = {QMessageBox::Yes, QMessageBox::Yes};
    offical->ButtonInstallAllClick();
    EXPECT_TRUE(Questions.contains(u"已经存在模板: 员工工资。\r\r这些模板将被忽略不安装，是否继续?"_s));
    EXPECT_EQ(Questions.last(), u"全部模板安装成功"_s);
    EXPECT_EQ(Global->DmModules()->GetModuleType(u"工资汇总"_s), u"R"_s);
    EXPECT_EQ(Global->DmModules()->GetModuleType(u"客户资料"_s), u"T"_s);
    Answers = {QMessageBox::Yes, QMessageBox::Yes};
    EXPECT_EQ(ErrorOf([&] { offical->ButtonInstallAllClick(); }), u"没有模板需要安装"_s);

    // The own view lists what the company published; the others' view never does.
    TDmCloudModules cloud(Global.get());
    TDmFields visits(Global.get());
    visits.Open(Visits);
    cloud.NewCloudModules(u"客户管理"_s, Visits, u"工资无关"_s, visits.CdsFields()->Data(), 1);
    centre->OpenMyPublish();
    EXPECT_NE(centre->MyView()->FindTemplate(Visits), nullptr);
    centre->OpenOtherPublish();
    centre->OtherView()->EditSearch()->setText(u"  "_s);
    centre->OtherView()->SpeedButtonFilterClick();
    EXPECT_EQ(centre->OtherView()->FindTemplate(Visits), nullptr);
    centre->MyView()->TreeViewClick(centre->MyView()->FindTemplate(Visits));
    Answers = {QMessageBox::Yes};
    centre->MyView()->ButtonDeleteClick();
    EXPECT_EQ(centre->MyView()->FindTemplate(Visits), nullptr);
    cloud.Open();
    EXPECT_FALSE(cloud.CdsModules()->Locate(u"ModuleName"_s, Visits));
}

TEST_F(CrmDesigner, TheOrderDialogRenumbersAndSendsGroupsAndNames) {
    TFormDefineModuleSequence dialog(HostWidget());
    dialog.SetModuleName(Repairs);
    TClientDataSet* rows = dialog.CdsSequence();
    EXPECT_EQ(rows->FieldByName(u"ModuleName"_s)->AsString(), Repairs);
    dialog.ToolButtonMoveUpClick();
    EXPECT_EQ(dialog.SequenceText(), u"售后服务,维修登记|客户管理,客户回访"_s);
    // A place beyond the list moves the row to its end; a group may be emptied.
    rows->Edit();
    rows->FieldByName(u"Sequence"_s)->setAsInteger(99);
    rows->FieldByName(u"GroupName"_s)->setAsString(QString());
    rows->Post();
    EXPECT_EQ(dialog.SequenceText(), u"客户管理,客户回访|,维修登记"_s);
    rows->Edit();
    rows->FieldByName(u"GroupName"_s)->setAsString(u"售后 服务"_s);
    rows->Post();
    EXPECT_EQ(ErrorOf([&] { dialog.ToolButtonSaveClick(); }), u"所属组不能包含字符 空格"_s);
    rows->Edit();
    rows->FieldByName(u"GroupName"_s)->setAsString(u"售后服务"_s);
    rows->Post();
    dialog.ToolButtonSaveClick();
    Global->DmModules()->Open();
    EXPECT_EQ(designer::ModuleNames(*Global), (QStringList{Visits, Repairs}));
}

} // namespace

namespace {

// The home page makes the design centre on its 模板设计 tab; an opened module is kept for the
// user; a module without columns has no preview; a column turned into 模板类型 asks for its
// relation at once; 取消 drops what was not saved.
TEST_F(CrmDesigner, TheHomePageOpensTheDesignCentreAndItsDesigners) {
    Global->DmModules()->NewModule(u"T"_s, u"空模板"_s);
    Global->DmModules()->SetModuleSequence(u"客户管理,客户回访|售后服务,维修登记|其它,空模板"_s);
    TFrameCrmManager manager(HostWidget());
    manager.SelectTab(1);
    auto* centre = qobject_cast<TFrameDesignCenter*>(manager.FrameDesignCenter());
    ASSERT_NE(centre, nullptr);
    centre->Open(u"不存在"_s);
    EXPECT_EQ(centre->FrameDesignModuleT(), nullptr);
    centre->Open(Repairs);
    EXPECT_EQ(manager.LastActiveNodeText(), Repairs);
    EXPECT_EQ(centre->Discribe(), Global->DmModules()->GetModuleDiscribe(Repairs));

    centre->Open(u"空模板"_s);
    ASSERT_NE(centre->FrameDesignModuleT(), nullptr);
    centre->PageControl()->setCurrentIndex(1);
    EXPECT_EQ(centre->PageControl()->currentIndex(), 0);
    EXPECT_EQ(centre->FormPreviewModule(), nullptr);

    TFrameDesignModuleT* designer = centre->FrameDesignModuleT();
    designer->ToolButtonAppendClick();
    TClientDataSet* rows = designer->DmFields()->CdsFields();
    bool relationAsked = false;
    Dialogs = [&relationAsked](QDialog& d) {
        if (auto* type = qobject_cast<TFormDefineDataType*>(&d)) {
            type->Select(u"模板类型"_s);
            type->ButtonOkClick();
            return d.result();
        }
        if (auto* relation = qobject_cast<TFormDefineRelation*>(&d)) {
            relationAsked = true;
            relation->FormShow();
            relation->ComboBoxModules()->setCurrentText(u"客户回访"_s);
            relation->ComboBoxModulesChange();
            designer::SetPairValue(relation->StringGrid1(),
                                   designer::PairRow(relation->StringGrid1(), u"客户名称"_s),
                                   u"请输入列名"_s);
            relation->ButtonOkClick();
            return d.result();
        }
        return 0;
    };
    designer->EditButtonClick(u"DataType"_s);
    EXPECT_TRUE(relationAsked);
    EXPECT_EQ(rows->FieldByName(u"ControlType"_s)->AsString(), u"模板数据框"_s);
    EXPECT_EQ(rows->FieldByName(u"DefaultValue"_s)->AsString(), u"{客户回访} 客户名称 = 请输入列名"_s);
    designer->ToolButtonCancelClick();
    EXPECT_TRUE(rows->IsEmpty());
}

// A user leaves a designer by clicking another module, another tab of the home page, or by
// closing the page, with the designer shown: a combined report's (an empty one and one over
// two modules), a table module's, the preview. Nothing the dying designer owns (its check lists,
// grids, data sources) reaches it once it has begun to go.
TEST_F(CrmDesigner, LeavingEveryDesignerAndPageOfTheCentreKeepsTheClientWhole) {
    Global->DmModules()->NewModule(u"R"_s, u"R测试"_s);
    Global->DmModules()->NewModule(u"R"_s, u"回访维修"_s);
    {
        TFrameDesignModuleR report(HostWidget());
        report.Open(u"回访维修"_s);
        report.ComboBoxModuleA()->setCurrentText(Visits);
        report.ComboBoxModuleAChange();
        report.ComboBoxModuleB()->setCurrentText(Repairs);
        report.ComboBoxModuleBChange();
    }
    Global->DmModules()->SetModuleSequence(u"客户管理,客户回访|售后服务,维修登记|报表,R测试|报表,回访维修"_s);
    QWidget* host = HostWidget();
    host->resize(1366, 768);
    auto* manager = new TFrameCrmManager(host);
    manager->resize(host->size());
    host->show();
    QCoreApplication::processEvents();
    // The last one a report with its sources: the data centre opens it again on its tab.
    const QStringList modules{u"R测试"_s, Visits, Repairs, u"回访维修"_s};
    // Every tab of the home page, then back to the design centre, through every designer.
    for (int round = 0; round < 2; ++round) {
        for (int tab = 0; tab < manager->TabSet1()->count(); ++tab) {
            manager->SelectTab(tab);
            QCoreApplication::processEvents();
        }
        const int design = [&] {
            for (int tab = 0; tab < manager->TabSet1()->count(); ++tab)
                if (manager->TabSet1()->tabText(tab) == u"模板设计"_s) return tab;
            return -1;
        }();
        ASSERT_GE(design, 0);
        manager->SelectTab(design);
        auto* centre = qobject_cast<TFrameDesignCenter*>(manager->FrameDesignCenter());
        ASSERT_NE(centre, nullptr);
        for (const QString& module : modules) {
            centre->Open(module);
            QCoreApplication::processEvents();
            QWidget* designer = centre->FrameDesignModuleR()
                                    ? static_cast<QWidget*>(centre->FrameDesignModuleR())
                                    : static_cast<QWidget*>(centre->FrameDesignModuleT());
            ASSERT_NE(designer, nullptr) << module.toStdString();
            EXPECT_TRUE(designer->isVisible()) << module.toStdString();
            if (centre->FrameDesignModuleT()) {
                centre->PageControl()->setCurrentIndex(1); // the preview, then the design again
                QCoreApplication::processEvents();
                centre->PageControl()->setCurrentIndex(0);
                QCoreApplication::processEvents();
            }
        }
    }
    // Closed with a combined report's designer open.
    delete manager;
    QCoreApplication::processEvents();
    // The data centre says so when it opens again on a report without its sources.
    Errors.removeIf([](const QString& e) { return e.contains(u"还没有设定数据来源"_s); });
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

} // namespace
