// The statistics frame: items chosen from menus, the result and its sum line, the chart beside
// it, and the definitions kept per user and page ("SumShortcut"), with "上一次" kept on leaving.

#include "ToolkitFixture.h"

#include "core/DmGlobal.h"
#include "platform/base/Errors.h"
#include "platform/ui/ModalSeam.h"
#include "tests/server/DemoServerFixture.h"
#include "tests/support/Widgets.h"
#include "toolkit/ChartParts.h"
#include "toolkit/FormSetShortCut.h"
#include "toolkit/FrameCustomChart.h"
#include "toolkit/FrameCustomDataSum.h"
#include "toolkit/SumDBGrid.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace kvo::test;

namespace {

// Drives a statistics frame over a small set of product rows and checks what it selects, computes,
// charts, exports and stores. A page object joins a data set, a frame and a store held in memory.
// Items are added by caption or by triggering menu actions, and the outcome is read from the
// result data set, the grid's sum line and the chart. Definitions pass as text through the store's
// two callbacks, so a test can seed them beforehand and read them afterwards. A frame also writes
// while it is destroyed, so its store must outlive it. The last test uses a demo server instead.
struct SumMemoryStore {
    QMap<QString, QString> values; // application + "/" + key
    // Both callbacks hold this object's address, so it must stay in place and outlive the frames
    // that use them. A key that was never written reads as an empty string, the default of
    // QMap::value.
    TPersonalStore Store() {
        TPersonalStore s;
        s.GetPersonal = [this](const QString& app, const QString& key) {
            return values.value(app + u'/' + key);
        };
        s.SetPersonal = [this](const QString& app, const QString& key, const QString& value) {
            values[app + u'/' + key] = value;
        };
        return s;
    }
    QString Get(const QString& key) const { return values.value(u"SumShortcut/"_s + key); }
};

// Flattens a menu to one string per entry so that it can be compared whole. Separators are
// dropped, and a submenu becomes its caption with its entries in brackets, as 数量[数量/数量(合计)]. Just
// one level of nesting is spelled out.
QStringList MenuCaptions(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        if (a->menu()) {
            QStringList sub;
            for (QAction* s : a->menu()->actions())
                sub << s->text();
            out << a->text() + u'[' + sub.join(u'/') + u']';
        } else {
            out << a->text();
        }
    }
    return out;
}

// Searches depth first and passes over an entry that opens a submenu, even if its caption matches:
// 数量 finds the choice inside the 数量 submenu, not its heading. The result is nullptr when nothing
// matches, and the tests trigger it unchecked, so they must ask for captions that are on the menu.
QAction* FindAction(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions()) {
        if (a->text() == text && !a->menu()) return a;
        if (a->menu())
            if (QAction* s = FindAction(a->menu(), text)) return s;
    }
    return nullptr;
}

// Members are destroyed in reverse order: the frame goes first, while the data set it reads and
// the store it writes to on leaving still exist. Keep the frame last.
struct SumPage {
    SumMemoryStore server;
    std::unique_ptr<TClientDataSet> ds = MakeProducts(StandardRows());
    std::unique_ptr<TFrameCustomDataSum> frame;
    // A shared store lets one page see what an earlier one saved; without it the page uses its
    // own. The store is set before the module name, because that name is part of the keys the
    // definitions are kept under.
    explicit SumPage(SumMemoryStore* shared = nullptr) {
        frame = std::make_unique<TFrameCustomDataSum>();
        frame->PersonalStore = (shared ? shared : &server)->Store();
        frame->setDataSet(ds.get());
        frame->setModuleName(u"销售报表"_s);
    }
};

} // namespace

TEST(FrameCustomDataSum, AddItemMenuLeavesOutMaskedHiddenAndOtherTypes) {
    SumPage p;
    // A number column becomes a submenu offering the plain column and its sum, while text and date
    // columns are single entries.
    EXPECT_EQ(MenuCaptions(Child<QMenu>(p.frame.get(), "PopupMenuAddField")),
              (QStringList{u"商品类别"_s, u"品牌"_s, u"商品全称"_s, u"数量[数量/数量(合计)]"_s,
                           u"金额[金额/金额(合计)]"_s, u"单据日期"_s}));
}

// Eight saved definitions on a narrow page: their links wrap onto another row, none cut.
TEST(FrameCustomDataSum, TheDefinitionsLinksWrapRatherThanBeCut) {
    SumMemoryStore server;
    // Only the list of names is seeded, with no definition behind any of them: the links need no
    // more than the names.
    server.values[u"SumShortcut/销售报表"_s] =
        u"门店汇总,下游批发商汇总,商品品牌汇总,商品类别汇总,商品全称汇总,经手人汇总,单据日期汇总,区域汇总"_s;
    SumPage p(&server);
    p.frame->resize(600, 400);
    p.frame->show();
    // Showing the frame only queues part of the layout work; the events must run before widths and
    // positions mean anything.
    QApplication::processEvents();
    const auto* top = Child<QFrame>(p.frame.get(), "PanelTop");
    QStringList links;
    for (const QLabel* l : top->findChildren<QLabel*>()) {
        if (!l->objectName().startsWith(u"LabelShortcut"_s)) continue;
        links << l->property("ShortcutName").toString();
        // The two checks cover both ways a link can be cut: squeezed below the width its text
        // needs, or running past the right edge of the panel.
        EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString();
        EXPECT_LE(l->geometry().right(), top->contentsRect().right()) << l->text().toStdString();
    }
    EXPECT_EQ(links.size(), 8);
}

TEST(FrameCustomDataSum, ChoosingItemsReplacesAndMovesThem) {
    SumPage p;
    TFrameCustomDataSum& f = *p.frame;
    // Items go in by caption and come back as field names, a sum as sum(Field), in the order they
    // were added.
    f.AddSelectedField(u"商品类别"_s);
    f.AddSelectedField(u"数量"_s);
    f.AddSelectedField(u"金额(合计)"_s);
    EXPECT_EQ(f.SelectedFields(), (QStringList{u"ProductType"_s, u"Quantity"_s, u"sum(Total)"_s}));
    f.AddSelectedField(u"数量(合计)"_s); // the sum form replaces the group form, at the end
    EXPECT_EQ(f.SelectedFields(), (QStringList{u"ProductType"_s, u"sum(Total)"_s, u"sum(Quantity)"_s}));
    f.AddSelectedField(u"商品类别"_s); // again: moves to the end
    EXPECT_EQ(f.SelectedFields(), (QStringList{u"sum(Total)"_s, u"sum(Quantity)"_s, u"ProductType"_s}));
    // An unknown caption is ignored without an exception, and the three items stay.
    f.AddSelectedField(u"没有这一列"_s);
    EXPECT_EQ(f.SelectedFields().size(), 3);
    f.RemoveSelectedField(u"金额(合计)"_s);
    EXPECT_EQ(f.SelectedFields(), (QStringList{u"sum(Quantity)"_s, u"ProductType"_s}));
    // This caption is a command rather than a column: it empties the whole selection.
    f.RemoveSelectedField(u"全部删除"_s);
    EXPECT_TRUE(f.SelectedFields().isEmpty());
    try {
        f.Recalculate();
        // FAIL() records the failure and returns from the test; it does not throw, so the catch
        // below cannot hide a missing exception.
        FAIL();
    } catch (const EKvoError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), u"请添加要统计的列"_s);
    }
}

TEST(FrameCustomDataSum, MenusRecalculateTheResultSumLineAndChart) {
    SumPage p;
    TFrameCustomDataSum& f = *p.frame;
    FindAction(Child<QMenu>(&f, "PopupMenuAddField"), u"商品类别"_s)->trigger();
    FindAction(Child<QMenu>(&f, "PopupMenuAddField"), u"金额(合计)"_s)->trigger();
    ASSERT_TRUE(f.CdsDest()->Active());
    // One row per product type: 手机, 配件 and the empty type, which counts as a group of its own.
    EXPECT_EQ(f.CdsDest()->RecordCount(), 3);
    EXPECT_EQ(Child<TSumDBGrid>(&f, "SumDBGrid1")->SumFields(), u"total"_s);
    // Raw currency values carry four decimals, so 42960000 is 4296.00, the sum over the whole
    // page.
    EXPECT_EQ(Child<TSumDBGrid>(&f, "SumDBGrid1")->SumValueAsCurrency(u"total"_s),
              Currency::fromRaw(42960000));
    // The chart took the result: category and value by default.
    EXPECT_EQ(f.FrameCustomChart()->XFieldName(), u"producttype"_s);
    EXPECT_EQ(f.FrameCustomChart()->YFieldName(), u"total"_s);
    EXPECT_EQ(f.FrameCustomChart()->PointLabels().size(), 3);
    // The page's data set is untouched.
    EXPECT_EQ(Names(p.ds.get()).first(), u"iPhone 15"_s);

    // The click fills the delete menu from the current selection, so the menu is read after it,
    // and the click is repeated once the selection has changed.
    f.ToolButtonDeleteItemClick();
    EXPECT_EQ(MenuCaptions(Child<QMenu>(&f, "PopupMenuDeleteField")),
              (QStringList{u"全部删除"_s, u"商品类别"_s, u"金额(合计)"_s}));
    FindAction(Child<QMenu>(&f, "PopupMenuDeleteField"), u"商品类别"_s)->trigger();
    // Only a sum is left: refused, the result keeps its columns and no rows.
    EXPECT_EQ(f.CdsDest()->RecordCount(), 0);
    f.ToolButtonDeleteItemClick();
    FindAction(Child<QMenu>(&f, "PopupMenuDeleteField"), u"全部删除"_s)->trigger();
    // With no item left the result is closed, unlike the step before, where it merely had no rows.
    EXPECT_FALSE(f.CdsDest()->Active());
}

// Grouped by a date alone, the result has rows but no category to chart them by (dates are
// none): the chart stays blank rather than saying there is no data.
TEST(FrameCustomDataSum, AResultGroupedByADateLeavesTheChartBlank) {
    SumPage p;
    TFrameCustomDataSum& f = *p.frame;
    FindAction(Child<QMenu>(&f, "PopupMenuAddField"), u"单据日期"_s)->trigger();
    FindAction(Child<QMenu>(&f, "PopupMenuAddField"), u"金额(合计)"_s)->trigger();
    ASSERT_TRUE(f.CdsDest()->Active());
    EXPECT_GE(f.CdsDest()->RecordCount(), 4);
    // The chart is fetched once and checked again after the next recalculation, which relies on
    // the frame redrawing into the same QChart.
    QChart* chart = f.FrameCustomChart()->findChild<QChartView*>()->chart();
    EXPECT_TRUE(chart->series().isEmpty());
    EXPECT_EQ(NoDataNote(chart), QString());
    // With a category as well, the chart draws the rows.
    FindAction(Child<QMenu>(&f, "PopupMenuAddField"), u"商品类别"_s)->trigger();
    EXPECT_FALSE(chart->series().isEmpty());
    EXPECT_EQ(NoDataNote(chart), QString());
}

TEST(FrameCustomDataSum, ExportRefusals) {
    SumPage p;
    TFrameCustomDataSum& f = *p.frame;
    // Gives the text of the refusal, or an empty string when the click goes through.
    const auto message = [&] {
        try {
            f.ToolButtonExportDataClick();
        } catch (const EKvoError& e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    };
    // Missing data is reported before missing permission: neither is there yet, and the message is
    // about the data.
    EXPECT_EQ(message(), u"没有数据可以导出"_s);
    f.AddSelectedField(u"商品类别"_s);
    f.AddSelectedField(u"数量(合计)"_s);
    f.Recalculate();
    EXPECT_EQ(message(), u"没有导出数据的权限"_s);
    TDmGlobal global;
    QString exported;
    // The hook stands in for the real export and records the name and the grid it was handed;
    // returning true reports success.
    global.Hooks.ExportData = [&](TDmGlobal&, QWidget* grid, const QString& name) {
        exported = name + u'@' + grid->objectName();
        return true;
    };
    f.Global = &global;
    f.setCanExport(true);
    EXPECT_EQ(message(), QString());
    EXPECT_EQ(exported, u"统计销售报表@SumDBGrid1"_s);
}

TEST(FrameCustomDataSum, DefinitionsSavedLoadedDeletedAndLastKeptOnLeaving) {
    SumMemoryStore server;
    {
        SumPage p(&server);
        TFrameCustomDataSum& f = *p.frame;
        try {
            // Without any item there is nothing to save, so the click must be refused before the
            // naming dialog opens.
            f.SpeedButtonNewShortCutClick();
            FAIL();
        } catch (const EKvoError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), u"请先设置统计项"_s);
        }
        f.AddSelectedField(u"品牌"_s);
        f.AddSelectedField(u"金额(合计)"_s);
        f.Recalculate();
        f.FrameCustomChart()->setChartType(u"直方图"_s);
        // The naming dialog drops commas and refuses an empty name.
        TScopedModalResponder answer({}, [](QDialog& d) {
            auto& dialog = static_cast<TFormSetShortCut&>(d);
            // Without its comma and blanks this name is empty, so OK throws. Commas cannot stay in
            // a name because the stored list of names is separated by them.
            Child<QLineEdit>(&dialog, "EditShotcutName")->setText(u"  ,  "_s);
            EXPECT_THROW(dialog.ButtonOkClick(), EKvoError);
            Child<QLineEdit>(&dialog, "EditShotcutName")->setText(u" 品牌,汇总 "_s);
            dialog.ButtonOkClick();
            return dialog.result();
        });
        f.SpeedButtonNewShortCutClick();
        EXPECT_EQ(server.Get(u"销售报表"_s), u"品牌汇总"_s);
        // The text holds the item captions, a semicolon, then chart type, category field and value
        // field. Its key is the page name, a dot and the definition's name.
        EXPECT_EQ(server.Get(u"销售报表.品牌汇总"_s), u"品牌,金额(合计);直方图,productbrand,total"_s);
        EXPECT_EQ(f.ShortcutLabels(), QStringList{u"品牌汇总"_s});
        f.SaveDefinition(u"品牌汇总"_s); // saving again does not repeat the name
        EXPECT_EQ(server.Get(u"销售报表"_s), u"品牌汇总"_s);
    }
    // Leaving kept "上一次", which is no label and comes back on the first paint.
    EXPECT_EQ(server.Get(u"销售报表"_s), u"品牌汇总,上一次"_s);
    EXPECT_EQ(server.Get(u"销售报表.上一次"_s), u"品牌,金额(合计);直方图,productbrand,total"_s);
    SumPage again(&server);
    TFrameCustomDataSum& f = *again.frame;
    EXPECT_EQ(f.ShortcutLabels(), QStringList{u"品牌汇总"_s});
    // Size and paint come before the checks because the last state is restored by painting, not by
    // constructing the page.
    f.resize(900, 500);
    (void)f.grab(); // the first paint
    EXPECT_EQ(f.SelectedFields(), (QStringList{u"ProductBrand"_s, u"sum(Total)"_s}));
    EXPECT_EQ(f.FrameCustomChart()->ChartType(), u"直方图"_s);
    // Five brands, since spellings that differ only in case, Apple and apple, are grouped apart.
    EXPECT_EQ(f.CdsDest()->RecordCount(), 5);

    // Deleting: the menu offers every name but "上一次"; the only one goes, "上一次" stays.
    f.SpeedButtonDeleteShortCutClick();
    EXPECT_EQ(MenuCaptions(Child<QMenu>(&f, "PopupMenuDeleteShortCut")), QStringList{u"品牌汇总"_s});
    Child<QMenu>(&f, "PopupMenuDeleteShortCut")->actions().first()->trigger();
    EXPECT_EQ(server.Get(u"销售报表"_s), u"上一次"_s);
    // A null and an empty QString compare equal, so this holds whether the entry is gone or was
    // overwritten with empty text.
    EXPECT_EQ(server.Get(u"销售报表.品牌汇总"_s), QString());
    EXPECT_TRUE(f.ShortcutLabels().isEmpty());
    try {
        f.SpeedButtonDeleteShortCutClick();
        FAIL();
    } catch (const EKvoError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), u"没有快捷方式可删除"_s);
    }
    // A definition none of whose labels is a column here loads nothing.
    server.values[u"SumShortcut/销售报表.旧的"_s] = u"门店,库存(合计);饼型图,,"_s;
    // Whatever was selected before does not survive the load: selection and result both end up
    // empty.
    f.LoadDefinition(u"旧的"_s);
    EXPECT_TRUE(f.SelectedFields().isEmpty());
    EXPECT_FALSE(f.CdsDest()->Active());
}

TEST(FrameCustomDataSum, PresetsWrittenOnlyWhenEmptyOrLast) {
    const std::vector<std::pair<QString, QString>> presets = {
        {u"门店汇总"_s, u"门店,数量(合计);饼型图,,"_s}, {u"经手人汇总"_s, u"经手人,数量(合计);饼型图,,"_s}};
    const struct {
        const char* list;
        bool written;
    } cases[] = {{"", true}, {"上一次", true}, {" 上一次 ", true}, {"我的", false}, {"上一次,我的", false}};
    // Blanks around 上一次 are ignored, and one name of the user's own is enough to keep the presets
    // out. When they are written, the list becomes exactly their names, so 上一次 drops out of it;
    // otherwise the list stays as it was, blanks included.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        SumMemoryStore server;
        server.values[u"SumShortcut/会员"_s] = QString::fromUtf8(c.list);
        TFrameCustomDataSum::WritePresets(server.Store(), u"会员"_s, presets);
        EXPECT_EQ(server.Get(u"会员"_s), c.written ? u"门店汇总,经手人汇总"_s : QString::fromUtf8(c.list));
        EXPECT_EQ(server.Get(u"会员.经手人汇总"_s), c.written ? presets[1].second : QString());
    }
}

// Against the stand-in server: definitions are per user and per page.
TEST(FrameCustomDataSum, DefinitionsOnTheServerPerUserAndPage) {
    namespace dc = kvo::server::demo_company;
    kvo::test::DemoServer server;
    TDmGlobal admin;
    ASSERT_TRUE(admin.Connect(server->serverIp()));
    admin.Login(dc::CompanyCode, dc::Admin, kvo::test::AdminPassword);
    TDmGlobal clerk;
    ASSERT_TRUE(clerk.Connect(server->serverIp()));
    clerk.Login(dc::CompanyCode, dc::ShopAssistant, kvo::test::ShopPassword);
    auto ds = MakeProducts(StandardRows());
    // No store is set here, so definitions go through the login given as Global. It is set before
    // the module name, as the store is in SumPage.
    const auto open = [&](TDmGlobal& global, const QString& module) {
        auto f = std::make_unique<TFrameCustomDataSum>();
        f->Global = &global;
        f->setDataSet(ds.get());
        f->setModuleName(module);
        return f;
    };
    {
        auto f = open(admin, u"销售报表"_s);
        f->AddSelectedField(u"商品类别"_s);
        f->AddSelectedField(u"数量(合计)"_s);
        f->Recalculate();
        f->SaveDefinition(u"类别"_s);
    }
    auto mine = open(admin, u"销售报表"_s);
    EXPECT_EQ(mine->ShortcutLabels(), QStringList{u"类别"_s});
    mine->LoadDefinition(u"上一次"_s);
    EXPECT_EQ(mine->CdsDest()->RecordCount(), 3);
    // Same user on another page, then another user on the same page: neither may see the saved
    // name.
    EXPECT_TRUE(open(admin, u"实时库存"_s)->ShortcutLabels().isEmpty());
    EXPECT_TRUE(open(clerk, u"销售报表"_s)->ShortcutLabels().isEmpty());
}
