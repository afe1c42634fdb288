// The record edit dialog of the demo module 维修登记 against the stand-in server: a record made,
// filled through its reference, its formulas computed, an attachment stored and opened, submitted
// and approved level by level with opinions; the related call-backs of a record, the reference
// picker's limits and copies, copy and paste under column rights, and the Html column's round
// trip.

#include "tests/crm/CrmTestNames.h"
#include "tests/erp/masterdata/MasterDataFixture.h"

#include "core/DmModulesPermission.h"
#include "core/KvoCommon.h"
#include "crm/FormSetAlert.h"
#include "crm/FormViewMessageBase.h"
#include "crm/data/DmApproval.h"
#include "crm/data/DmFields.h"
#include "crm/data/DmFieldsPermission.h"
#include "crm/data/DmRecords.h"
#include "crm/data/RecordAttachment.h"
#include "crm/form/ApproveOpinionItem.h"
#include "crm/form/ControlTypeAttachment.h"
#include "crm/form/ControlTypeDate.h"
#include "crm/form/ControlTypeHtml.h"
#include "crm/form/ControlTypeImage.h"
#include "crm/form/ControlTypeModule.h"
#include "crm/form/ControlTypeRefer.h"
#include "crm/form/FormEditData.h"
#include "crm/form/FormSetApprove.h"
#include "crm/form/FormSetAttachment.h"
#include "crm/form/FormSetImage.h"
#include "crm/form/FormSetRefer.h"
#include "crm/form/FrameApproveOpinion.h"
#include "crm/form/FrameApproveProgress.h"
#include "crm/form/FrameControlsCreator.h"
#include "platform/data/ClientDataSet.h"
#include "platform/web/MhtDocument.h"
#include "toolkit/DateTimePicker.h"
#include "toolkit/FormPrint.h"
#include "toolkit/PrintStyleCache.h"
#include "toolkit/TemplateEditor.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

using namespace kvo::test;

class RecordForm : public TMasterDataTest {
protected:
    // Records of a module for a login, owned by it.
    static TDmRecords* Records(TDmGlobal& g, const QString& module, const QString& filter) {
        auto* r = new TDmRecords(&g);
        r->Open(module);
        r->GetData(filter);
        return r;
    }

    // 维修登记 gains an attachment (F012), an Html report (F013) and the sum of the satisfaction
    // of the customer's call-backs (F014); 李明 may change the first two and see the third.
    void AddRepairColumns() {
        TDmFields f(Global.get());
        f.Open(Repairs);
        TClientDataSet* cds = f.CdsFields();
        const struct {
            QString label, type, control, value;
        } columns[] = {
            {u"保修凭证"_s, u"附件类型"_s, u"附件框"_s, QString()},
            {u"维修报告"_s, u"Html类型"_s, u"Html框"_s, QString()},
            {u"回访满意度"_s, u"实数类型"_s, u"单行文本框"_s,
             u"=SUM(客户回访.满意度, 客户名称 = 客户名称, )"_s},
        };
        for (const auto& c : columns) {
            cds->Append();
            cds->FieldByName(u"DisplayLabel"_s)->setAsString(c.label);
            cds->FieldByName(u"DataType"_s)->setAsString(c.type);
            cds->FieldByName(u"ControlType"_s)->setAsString(c.control);
            cds->FieldByName(u"DefaultValue"_s)->setAsString(c.value);
            cds->Post();
        }
        f.AutoFix();
        f.CheckSyntax();
        f.SetFields();
        TDmFieldsPermission rights(Global.get());
        rights.Open(dc::ShopAssistant, Repairs);
        TClientDataSet* r = rights.CdsFieldsPermission();
        for (const auto& [field, modify] :
             {std::pair{u"F012"_s, true}, {u"F013"_s, true}, {u"F014"_s, false}}) {
            if (!r->Locate(u"FieldName"_s, field, {}))
                r->Append();
            else
                r->Edit();
            r->FieldByName(u"FieldName"_s)->setAsString(field);
            r->FieldByName(u"CanBrowse"_s)->setAsBoolean(true);
            r->FieldByName(u"CanModify"_s)->setAsBoolean(modify);
            r->Post();
        }
        rights.SetFieldsPermission(dc::ShopAssistant, Repairs, r->Data());
    }

    // The first dialog of a given class the code under test asks for is handled by Handle.
    template <class D> void OnDialog(std::function<int(D&)> Handle) {
        Dialogs = [Handle](QDialog& d) {
            if (auto* wanted = dynamic_cast<D*>(&d)) return Handle(*wanted);
            ADD_FAILURE() << "unexpected dialog " << d.metaObject()->className();
            return 0;
        };
    }

    static void Settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    static QString Text(TFormEditData& d, const QString& field) {
        return d.DmRecords()->CdsRecords()->FieldByName(field)->AsString();
    }
};

namespace {

// The turn button of the approval bar clicked; what it opens is answered by the dialog handler.
void ClickTurn(TFormEditData& dialog) {
    QPushButton* turn = dialog.ApproveProgress()->TurnButton();
    ASSERT_TRUE(turn);
    turn->click();
}

} // namespace

TEST_F(RecordForm, ARepairIsMadeFilledAttachedSubmittedAndApprovedLevelByLevel) {
    AddRepairColumns();
    auto li = SignIn(dc::ShopAssistant, ShopPassword);
    TFormEditData dialog(nullptr);
    dialog.SetDmRecords(Records(*li, Repairs, u"1=0"_s));
    EXPECT_EQ(dialog.ModuleName(), Repairs);
    TFrameControlsCreator* form = dialog.FrameControlsCreator();
    dialog.ToolButtonAppendClick();
    TClientDataSet* cds = dialog.DmRecords()->CdsRecords();
    ASSERT_EQ(cds->State(), dsInsert);

    // The customer comes from his call-backs: name and telephone copied.
    auto* refer = qobject_cast<TControlTypeRefer*>(form->ControlOfField(u"F001"_s));
    ASSERT_TRUE(refer);
    int listed = 0;
    OnDialog<TFormSetRefer>([&](TFormSetRefer& picker) {
        EXPECT_TRUE(picker.FormShow());
        listed = picker.Dataset()->RecordCount();
        EXPECT_TRUE(picker.Dataset()->Locate(u"F001"_s, u"陈女士"_s, {}));
        picker.ButtonOkClick();
        return picker.result();
    });
    refer->ButtonClick();
    EXPECT_EQ(listed, 2); // his own call-backs only
    EXPECT_EQ(Text(dialog, u"F001"_s), u"陈女士"_s);
    EXPECT_EQ(Text(dialog, u"F002"_s), u"13900000002"_s);
    // The related call-backs follow the customer; his satisfaction sum is computed.
    auto* related = form->findChild<TControlTypeModule*>(u"F011"_s);
    ASSERT_TRUE(related);
    EXPECT_EQ(related->ReferDmRecords()->CdsRecords()->RecordCount(), 1);
    EXPECT_DOUBLE_EQ(cds->FieldByName(u"F014"_s)->AsFloat(), 4);

    cds->FieldByName(u"F006"_s)->setAsFloat(100);
    cds->FieldByName(u"F007"_s)->setAsFloat(30);
    EXPECT_DOUBLE_EQ(cds->FieldByName(u"F008"_s)->AsFloat(), 130);
    // A picture or attachment waits for the record to be saved.
    auto* attachment = form->findChild<TControlTypeAttachment*>(u"F012"_s);
    ASSERT_TRUE(attachment);
    EXPECT_EQ(ErrorOf([&] { attachment->ButtonClick(); }), u"请先保存数据后再添加附件"_s);
    EXPECT_EQ(ErrorOf([&] { dialog.ApproveProgress()->SubmitApproval(); }), u"请先保存数据"_s);

    QTest::keyClicks(form->ControlOfField(u"F003"_s)->Editor(), u"X20"_s);
    dialog.ToolButtonSaveClick();
    EXPECT_TRUE(dialog.DataChanged());
    EXPECT_EQ(cds->ChangeCount(), 0);
    EXPECT_EQ(Text(dialog, u"F003"_s), u"X20"_s); // the text typed reached the record
    const QString id = Text(dialog, u"Id"_s);
    auto* stored = Records(*Global, Repairs, FilterEquals(u"Id"_s, id));
    ASSERT_EQ(stored->CdsRecords()->RecordCount(), 1);
    EXPECT_DOUBLE_EQ(stored->CdsRecords()->FieldByName(u"F008"_s)->AsFloat(), 130);

    // An attachment stored, marked and opened after the question.
    const QString file = QDir(makeTempDir()).filePath(u"保修单.pdf"_s);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4 warranty");
    }
    Files = [&](const TFileRequest&) { return file; };
    Answers = {QMessageBox::Yes};
    OnDialog<TFormSetAttachment>([&](TFormSetAttachment& d) {
        d.FormShow();
        d.ToolButtonImportClick();
        static_cast<QDialog&>(d).done(QDialog::Accepted);
        return d.result();
    });
    attachment->ButtonClick();
    EXPECT_EQ(Questions.last(), u"附件发生更改，确定要保存吗 ?"_s);
    EXPECT_EQ(attachment->Button()->text(), u"★ 保修凭证"_s);
    QString opened;
    auto shell = TFormViewMessageBase::ShellOpen();
    TFormViewMessageBase::ShellOpen() = [&](const QString& path) { opened = path; };
    Answers = {QMessageBox::Yes};
    OnDialog<TFormSetAttachment>([&](TFormSetAttachment& d) {
        d.FormShow();
        EXPECT_EQ(d.Attachment()->FileName, u"保修单.pdf"_s);
        d.ToolButtonOpenClick();
        static_cast<QDialog&>(d).done(QDialog::Rejected);
        return d.result();
    });
    attachment->ButtonClick();
    TFormViewMessageBase::ShellOpen() = shell;
    EXPECT_EQ(QFileInfo(opened).fileName(), u"保修单.pdf"_s);
    QFile copy(opened);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("%PDF-1.4 warranty"));

    // 李明 submits; the bar names him, then the two approvers without marks.
    TFrameApproveProgress* bar = dialog.ApproveProgress();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->Chain(), (QStringList{dc::ShopAssistant, dc::Assistant, dc::Admin}));
    EXPECT_EQ(bar->TurnEntry(), 0);
    EXPECT_TRUE(bar->findChild<QLabel*>(u"LabelNotice"_s));
    Answers = {QMessageBox::Yes};
    ClickTurn(dialog);
    Settle();
    EXPECT_EQ(bar->Progress(), apWaitForFirstApprove);
    EXPECT_EQ(bar->TurnEntry(), -1);
    EXPECT_EQ(bar->Marks(), (QList<int>{1, 2, -1}));

    // Level 1: 张敏 agrees with an opinion.
    auto zhang = SignIn(dc::Assistant, AssistantPassword);
    const auto approve = [&](TDmGlobal& who, bool passed, const QString& opinion) {
        TFormEditData d(nullptr);
        d.SetDmRecords(Records(who, Repairs, FilterEquals(u"Id"_s, id)));
        OnDialog<TFormSetApprove>([&](TFormSetApprove& set) {
            set.findChild<QPlainTextEdit*>(u"Memo1"_s)->setPlainText(u"  "_s + opinion + u"\n"_s);
            if (passed)
                set.ButtonPassClick();
            else
                set.ButtonRefuseClick();
            return set.result();
        });
        EXPECT_GT(d.ApproveProgress()->TurnEntry(), 0);
        ClickTurn(d);
        Settle();
        return std::pair(d.ApproveProgress()->Progress(), d.ApproveProgress()->Marks());
    };
    EXPECT_EQ(approve(*zhang, true, u"同意维修"_s), std::pair(apWaitForOtherApprove, QList<int>{1, 1, 2}));
    // Level 2: the administrator refuses; the chain shows the refusal, the author's turn is back.
    EXPECT_EQ(approve(*Global, false, u"费用偏高"_s), std::pair(apWaitForReSubmit, QList<int>{1, 1, 0}));
    dialog.DmRecords()->GetData(FilterEquals(u"Id"_s, id));
    Settle();
    EXPECT_EQ(bar->Progress(), apWaitForReSubmit);
    EXPECT_EQ(bar->TurnEntry(), 0);
    // The opinions in order, the one after the refusal set apart by a red line.
    Answers = {QMessageBox::Yes};
    ClickTurn(dialog);
    Settle();
    const QList<TApproveOpinionItem*> items = bar->Opinions()->Items();
    QStringList opinions;
    for (const TApproveOpinionItem* item : items)
        opinions << item->UserName() + u':' + item->Opinion();
    EXPECT_EQ(opinions, (QStringList{u"李明:"_s, u"张敏:同意维修"_s, u"admin:费用偏高"_s, u"李明:"_s}));
    EXPECT_EQ(bar->Opinions()->findChildren<QFrame*>(u"LineRefused"_s).size(), 1);
    // An opinion without text is a short item.
    EXPECT_LT(items[0]->height(), items[1]->height());
    // Each reads whole in the pane's 180 pixels: the time uncut, a short opinion on one line.
    for (const TApproveOpinionItem* item : items) {
        auto* time = item->findChild<QLabel*>(u"LabelAppendTime"_s);
        EXPECT_GE(time->width(), time->fontMetrics().horizontalAdvance(time->text()))
            << time->text().toStdString();
        auto* opinion = item->findChild<QLabel*>(u"LabelOpinion"_s);
        if (item->Opinion().size() <= 4) {
            EXPECT_LT(opinion->heightForWidth(opinion->width()), 2 * opinion->fontMetrics().lineSpacing())
                << item->Opinion().toStdString();
        }
    }

    EXPECT_EQ(approve(*zhang, true, u"重新审核同意"_s).first, apWaitForOtherApprove);
    EXPECT_EQ(approve(*Global, true, u"同意"_s), std::pair(apFinish, QList<int>{1, 1, 1}));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

TEST_F(RecordForm, RelatedRecordsFollowTheRecordAndDeletingOneRecomputesTheSums) {
    AddRepairColumns();
    TFormEditData dialog(nullptr);
    dialog.SetDmRecords(Records(*Global, Repairs, QString()));
    auto* related = dialog.FrameControlsCreator()->findChild<TControlTypeModule*>(u"F011"_s);
    ASSERT_TRUE(related);
    TClientDataSet* cds = dialog.DmRecords()->CdsRecords();
    TClientDataSet* visits = related->ReferDmRecords()->CdsRecords();
    ASSERT_TRUE(cds->Locate(u"Id"_s, FirstRepair, {}));
    EXPECT_EQ(visits->RecordCount(), 2); // 王先生's two call-backs
    EXPECT_EQ(related->GetRelationFilter(), u"(F001 = '王先生')"_s);
    ASSERT_TRUE(cds->Locate(u"Id"_s, SecondRepair, {}));
    EXPECT_EQ(visits->RecordCount(), 1);
    EXPECT_EQ(visits->FieldByName(u"F001"_s)->AsString(), u"陈女士"_s);
    // 客户回访 sums no column: no sum line.
    EXPECT_EQ(related->SumFields(), QString());

    // A new record has no customer yet: nothing related, and "+" asks for it.
    dialog.ToolButtonAppendClick();
    EXPECT_EQ(related->GetRelationFilter(), u"(1=0)"_s);
    EXPECT_EQ(visits->RecordCount(), 0);
    EXPECT_EQ(ErrorOf([&] { related->AppendRelated(); }), u"请先填写: 客户名称"_s);
    // A customer whose name holds a quote finds exactly his call-backs.
    auto* visitRecords = Records(*Global, Visits, u"1=0"_s);
    for (const QString& name : {u"O'Neil"_s, u"O"_s}) {
        visitRecords->CdsRecords()->Append();
        visitRecords->CdsRecords()->FieldByName(u"F001"_s)->setAsString(name);
        visitRecords->CdsRecords()->FieldByName(u"F005"_s)->setAsInteger(2);
        visitRecords->CdsRecords()->Post();
    }
    visitRecords->SetData(false);
    cds->FieldByName(u"F001"_s)->setAsString(u"O'Neil"_s);
    EXPECT_EQ(visits->RecordCount(), 1);
    EXPECT_EQ(visits->FieldByName(u"F001"_s)->AsString(), u"O'Neil"_s);
    EXPECT_DOUBLE_EQ(cds->FieldByName(u"F014"_s)->AsFloat(), 2);
    dialog.ToolButtonSaveClick();

    // Deleting the related call-back asks, writes at once and computes the sum again.
    Answers = {QMessageBox::Yes};
    related->DeleteRelated();
    EXPECT_EQ(Questions.last(), u"确定要删除关联模板的数据吗?"_s);
    EXPECT_EQ(visits->RecordCount(), 0);
    EXPECT_EQ(Records(*Global, Visits, u"(F001 = 'O''Neil')"_s)->CdsRecords()->RecordCount(), 0);
    EXPECT_EQ(cds->State(), dsEdit);
    EXPECT_DOUBLE_EQ(cds->FieldByName(u"F014"_s)->AsFloat(), 0);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

TEST_F(RecordForm, ReferencePickerLimitsCopiesAndFailures) {
    TFormEditData dialog(nullptr);
    dialog.SetDmRecords(Records(*Global, Repairs, FilterEquals(u"Id"_s, FirstRepair)));
    QWidget* box = dialog.FrameControlsCreator()->PageControls(0).first()->parentWidget();
    const auto make = [&](const QString& definition) {
        auto* refer = new TControlTypeRefer(box);
        refer->SetDmRecords(dialog.DmRecords());
        refer->SetDataSource(dialog.FrameControlsCreator()->DataSource());
        refer->SetDataField(u"F001"_s);
        refer->SetDefaultValue(definition);
        return refer;
    };
    // Limits from the record, values quoted by kind, with the browse filter.
    TControlTypeRefer* refer =
        make(u"{客户回访}联系电话=联系电话 | 回访方式=状态, 客户名称=客户名称|满意度=配件费, "
             u"(F004 = '上门') and (F005 <> 9)"_s);
    EXPECT_EQ(refer->BrowseFilter(), u"(F004 = '上门') and (F005 <> 9)"_s);
    QString filter;
    int rows = -1;
    OnDialog<TFormSetRefer>([&](TFormSetRefer& picker) {
        EXPECT_TRUE(picker.FormShow());
        filter = picker.GetBrowseFilter();
        rows = picker.Dataset()->RecordCount();
        picker.ButtonOkClick();
        return picker.result();
    });
    refer->ButtonClick();
    // 配件费 180 matches no satisfaction: nothing listed, "确定" does nothing.
    EXPECT_EQ(filter, u"(F001 = '王先生') and (F005 = 180) and ((F004 = '上门') and (F005 <> 9))"_s);
    EXPECT_EQ(rows, 0);
    TClientDataSet* cds = dialog.DmRecords()->CdsRecords();
    EXPECT_EQ(cds->State(), dsBrowse);

    // The browse filter runs to the end of the definition: a comma inside a value is its own.
    refer = make(u"{客户回访}联系电话=联系电话 | 回访方式=状态 | 回访次数=合计, 客户名称=客户名称, "
                 u"(F004 = '上门') or (F004 like '%短,信%')"_s);
    EXPECT_EQ(refer->BrowseFilter(), u"(F004 = '上门') or (F004 like '%短,信%')"_s);
    refer->ButtonClick();
    EXPECT_EQ(filter, u"(F001 = '王先生') and ((F004 = '上门') or (F004 like '%短,信%'))"_s);
    EXPECT_EQ(rows, 1);
    // Copied into the columns he may change; the formula column 合计 keeps its value.
    EXPECT_EQ(cds->State(), dsEdit);
    EXPECT_EQ(cds->FieldByName(u"F009"_s)->AsString(), u"上门"_s);
    EXPECT_DOUBLE_EQ(cds->FieldByName(u"F008"_s)->AsFloat(), 230);
    cds->Cancel();

    // Refusals before the picker opens, and failures inside it.
    EXPECT_EQ(ErrorOf([&] { make(u"{客户回访}联系电话=联系电话, 客户名称=无此列"_s)->ButtonClick(); }),
              u"限定关系错误，模板中没有列: 无此列"_s);
    cds->Edit();
    cds->FieldByName(u"F003"_s)->Clear();
    EXPECT_EQ(ErrorOf([&] { make(u"{客户回访}联系电话=联系电话, 客户名称=机型"_s)->ButtonClick(); }),
              u"请先填写列 机型 的值"_s);
    cds->Cancel();
    bool shown = true;
    OnDialog<TFormSetRefer>([&](TFormSetRefer& picker) {
        shown = picker.FormShow();
        Settle(); // the picker closes itself
        return picker.result();
    });
    make(u"{客户回访}联系电话=联系电话, 无此列=客户名称"_s)->ButtonClick();
    EXPECT_FALSE(shown);
    EXPECT_EQ(Questions.last(), u"引用错误，限定数据设置错误，模板 客户回访 中没有列: 无此列"_s);
    OnDialog<TFormSetRefer>([&](TFormSetRefer& picker) {
        EXPECT_TRUE(picker.FormShow());
        picker.ButtonOkClick();
        return picker.result();
    });
    EXPECT_EQ(ErrorOf([&] { make(u"{客户回访}无此列=联系电话"_s)->ButtonClick(); }),
              u"引用错误，模板 客户回访 中没有列: 无此列"_s);
    cds->Cancel();
    // A read-only reference has no button.
    refer->SetReadOnly(true);
    EXPECT_TRUE(refer->findChild<QWidget*>(u"ButtonSelect"_s)->isHidden());
}

TEST_F(RecordForm, CopyAndPasteKeepColumnRightsAndFormulas) {
    auto li = SignIn(dc::ShopAssistant, ShopPassword);
    TFormEditData dialog(nullptr);
    dialog.SetDmRecords(Records(*li, Visits, QString()));
    TClientDataSet* cds = dialog.DmRecords()->CdsRecords();
    ASSERT_TRUE(cds->Locate(u"F001"_s, u"王先生"_s, {}));
    cds->Edit();
    cds->FieldByName(u"F006"_s)->setAsString(u"第一行\n第二行"_s);
    cds->Post();
    const QString text = dialog.RecordText();
    cds->CancelUpdates();
    EXPECT_TRUE(text.startsWith(u"【客户名称】王先生\r\n【联系电话】13900000001\r\n"_s))
        << text.toStdString();
    EXPECT_TRUE(text.contains(u"【回访内容】\r\n第一行\r\n第二行\r\n"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"【满意度】5\r\n"_s));

    dialog.ToolButtonAppendClick();
    const int satisfaction = cds->FieldByName(u"F005"_s)->AsInteger();
    dialog.PasteRecordText(text + u"【无此列】x\r\n【回访次数】99\r\n【满意度】1\r\n"_s);
    EXPECT_EQ(cds->FieldByName(u"F001"_s)->AsString(), u"王先生"_s);
    EXPECT_EQ(cds->FieldByName(u"F006"_s)->AsString(), u"第一行\n第二行"_s);
    // 满意度 is read-only for him, 回访次数 a formula: neither is written.
    EXPECT_EQ(cds->FieldByName(u"F005"_s)->AsInteger(), satisfaction);
    EXPECT_EQ(cds->FieldByName(u"F008"_s)->AsInteger(), 2); // his one earlier call-back + 1
    cds->Cancel();
}

TEST_F(RecordForm, DialogSizeCloseQuestionFailedSaveAndTemplateNames) {
    AddRepairColumns();
    auto li = SignIn(dc::ShopAssistant, ShopPassword);
    TFormEditData dialog(nullptr);
    dialog.SetDmRecords(Records(*li, Repairs, QString()));
    const QSize screen = dialog.screen()->size();
    EXPECT_EQ(dialog.size(),
              QSize(std::max(542, screen.width() - 100), std::max(260, screen.height() - 100)));
    // A dialog opened from within it is 100 pixels smaller again.
    QSize inner;
    Dialogs = [&](QDialog&) {
        TFormEditData nested(nullptr);
        nested.SetDmRecords(dialog.DmRecords());
        inner = nested.size();
        return 0;
    };
    QDialog outer;
    ExecModal(outer);
    EXPECT_EQ(inner, QSize(std::max(542, screen.width() - 200), std::max(260, screen.height() - 200)));

    EXPECT_EQ(dialog.StyleFileName(u".dot"_s), u"自定义OA维修登记.dot"_s);

    // A new record whose save the server refuses stays as the user left it, to be saved again.
    TClientDataSet* cds = dialog.DmRecords()->CdsRecords();
    const int before = cds->RecordCount();
    dialog.ToolButtonAppendClick();
    cds->FieldByName(u"F001"_s)->setAsString(u"周先生"_s);
    cds->FieldByName(u"F009"_s)->setAsString(u"不在列表"_s);
    EXPECT_EQ(ErrorOf([&] { dialog.ToolButtonSaveClick(); }),
              u"无法保存数据，错误：列 状态 的值 不在列表 不在下拉列表中"_s);
    EXPECT_FALSE(dialog.DataChanged());
    EXPECT_EQ(cds->RecordCount(), before + 1);
    EXPECT_GT(cds->ChangeCount(), 0);
    EXPECT_EQ(cds->FieldByName(u"F001"_s)->AsString(), u"周先生"_s);
    if (cds->State() == dsBrowse) cds->Edit();
    cds->FieldByName(u"F009"_s)->setAsString(u"待修"_s);
    dialog.ToolButtonSaveClick();
    EXPECT_TRUE(dialog.DataChanged());
    EXPECT_EQ(Records(*Global, Repairs, u"(F001 = '周先生')"_s)->CdsRecords()->RecordCount(), 1);

    // Closing while a record is entered asks whether to save it.
    dialog.ToolButtonAppendClick();
    Answers = {QMessageBox::No, QMessageBox::Yes};
    dialog.show();
    dialog.close();
    EXPECT_EQ(Questions.value(Questions.size() - 2), u"是否保存数据？"_s);
    EXPECT_EQ(cds->State(), dsBrowse);
}

// 打印 (for a user with the right 导出) opens the module's templates on the record and makes a
// default template from the form; 提醒 links an alert to the record; 向前/向后 step through the
// records and rest while one is edited; Enter moves to the next control, except in a memo; an
// empty date box opens its calendar on the server's day.
TEST_F(RecordForm, PrintAlertStepsEnterAndTheCalendarOfTheRecordDialog) {
    auto li = SignIn(dc::ShopAssistant, ShopPassword);
    TFormEditData dialog(nullptr);
    dialog.SetDmRecords(Records(*li, Repairs, QString()));
    TClientDataSet* cds = dialog.DmRecords()->CdsRecords();
    TFrameControlsCreator* form = dialog.FrameControlsCreator();
    ASSERT_EQ(cds->RecordCount(), 2);
    ASSERT_EQ(Text(dialog, u"Id"_s), FirstRepair);

    QString style, keyword;
    TClientDataSet* master = nullptr;
    OnDialog<TFormPrint>([&](TFormPrint& print) {
        style = print.StyleFileName();
        keyword = print.StyleFilterKeyword();
        master = print.MasterDataset();
        return 0;
    });
    dialog.SpeedButtonPrintClick();
    EXPECT_EQ(style, u"自定义OA维修登记.xlt"_s);
    EXPECT_EQ(keyword, u"自定义OA维修登记"_s);
    EXPECT_EQ(master, cds);
    const QString file = TPrintStyleCache(*li).CacheFile(u"自定义OA维修登记.xlt"_s);
    QFile::remove(file);
    dialog.CreateStyle(false);
    EXPECT_TRUE(QFileInfo::exists(file));
    Answers = {QMessageBox::No};
    dialog.CreateStyle(false);
    EXPECT_EQ(Questions.last(), u"样式文件 自定义OA维修登记.xlt 已经存在，是否要覆盖 ?"_s);
    {
        auto zhao = SignIn(dc::SegAssistant, SegPassword);
        TFormEditData visits(nullptr);
        visits.SetDmRecords(Records(*zhao, Visits, QString()));
        EXPECT_EQ(ErrorOf([&] { visits.SpeedButtonPrintClick(); }), u"没有导出数据的权限"_s);
    }

    QString link;
    OnDialog<TFormSetAlert>([&](TFormSetAlert& alert) {
        link = alert.AppName + u'|' + alert.ModuleName + u'|' + alert.PositionId;
        alert.findChild<QPlainTextEdit*>(u"MemoContent"_s)->setPlainText(u"回访送修客户"_s);
        alert.ButtonSaveClick();
        return alert.result();
    });
    dialog.SpeedButtonAlertClick();
    EXPECT_EQ(link, u"自定义OA|维修登记|"_s + FirstRepair);
    EXPECT_EQ((*Server)
                  ->db()
                  .scalar(u"SELECT PositionId FROM Alert WHERE AlertContent = ?"_s, {u"回访送修客户"_s})
                  .toString(),
              FirstRepair);

    auto* prior = dialog.findChild<QToolButton*>(u"ToolButtonPrior"_s);
    auto* next = dialog.findChild<QToolButton*>(u"ToolButtonNext"_s);
    EXPECT_FALSE(prior->isEnabled());
    EXPECT_TRUE(next->isEnabled());
    dialog.SpeedButtonNextClick();
    EXPECT_EQ(Text(dialog, u"Id"_s), SecondRepair);
    EXPECT_TRUE(prior->isEnabled());
    EXPECT_FALSE(next->isEnabled());

    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, 2000));
    QWidget* phone = form->ControlOfField(u"F002"_s)->Editor();
    phone->setFocus();
    QTest::keyClick(phone, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), form->ControlOfField(u"F003"_s)->Editor());
    auto* fault = qobject_cast<QPlainTextEdit*>(form->ControlOfField(u"F005"_s)->Editor());
    ASSERT_TRUE(fault);
    fault->setFocus();
    fault->moveCursor(QTextCursor::End);
    QTest::keyClick(fault, Qt::Key_Return);
    QTest::keyClicks(fault, u"ok"_s);
    EXPECT_EQ(QApplication::focusWidget(), fault);
    EXPECT_EQ(fault->toPlainText(), u"无法充电\nok"_s);
    // Stepping rests while the record is edited.
    EXPECT_EQ(cds->State(), dsEdit);
    EXPECT_FALSE(prior->isEnabled());

    li->SetRapidServerTime(QDateTime(QDate(2017, 3, 6), QTime(9, 0)));
    cds->FieldByName(u"F004"_s)->Clear();
    auto* date = qobject_cast<TControlTypeDate*>(form->ControlOfField(u"F004"_s));
    ASSERT_TRUE(date);
    date->DateTimePickerDropDown();
    EXPECT_EQ(date->DateTimePicker()->Date(), QDate(2017, 3, 6));
    cds->Cancel();
    dialog.SpeedButtonPriorClick();
    EXPECT_EQ(Text(dialog, u"Id"_s), FirstRepair);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

TEST_F(RecordForm, HtmlColumnRoundTripsThroughTheServer) {
    AddRepairColumns();
    TFormEditData dialog(nullptr);
    dialog.SetDmRecords(Records(*Global, Repairs, FilterEquals(u"Id"_s, SecondRepair)));
    auto* html = qobject_cast<TControlTypeHtml*>(dialog.FrameControlsCreator()->ControlOfField(u"F013"_s));
    ASSERT_TRUE(html);
    auto previous = TControlTypeHtml::StartEditor();
    TControlTypeHtml::StartEditor() = [](TTemplateEditSession&) {};
    html->Edit();
    TControlTypeHtml::StartEditor() = previous;
    ASSERT_TRUE(html->EditSession());
    const QString file = html->EditSession()->FileName();
    QFile edited(file);
    ASSERT_TRUE(edited.open(QIODevice::WriteOnly));
    edited.write(u"<html><body><p>更换尾插，测试充电正常</p></body></html>"_s.toUtf8());
    edited.close();
    Q_EMIT html->EditSession()->Finished(file, true);
    dialog.ToolButtonSaveClick();
    EXPECT_TRUE(dialog.DataChanged());

    auto* again = Records(*Global, Repairs, FilterEquals(u"Id"_s, SecondRepair));
    EXPECT_TRUE(again->CdsRecords()->FieldByName(u"F013"_s)->IsNull()); // not sent with the list
    again->FetchHtml();
    const TMhtDocument doc =
        TMhtDocument::Decode(again->CdsRecords()->FieldByName(u"F013"_s)->AsString().toUtf8());
    EXPECT_TRUE(doc.Html().contains(u"更换尾插，测试充电正常"_s));
    EXPECT_EQ(again->CdsRecords()->ChangeCount(), 0);

    // "×" asks; No keeps the document.
    Answers = {QMessageBox::No};
    html->ButtonClearClick();
    EXPECT_FALSE(dialog.DmRecords()->CdsRecords()->FieldByName(u"F013"_s)->IsNull());
    EXPECT_EQ(Questions.last(), u"确定要清除内容吗?"_s);
}

TEST_F(RecordForm, PicturesWaitForTheRecordAndADeletedOneLeavesNoContent) {
    TFormEditData dialog(nullptr);
    dialog.SetDmRecords(Records(*Global, Repairs, FilterEquals(u"Id"_s, SecondRepair)));
    auto* picture = dialog.FrameControlsCreator()->findChild<TControlTypeImage*>(u"F010"_s);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Button()->text(), u"照片"_s);
    // A picture another program stored that this client cannot read is shown as such and kept.
    const QByteArray foreign("\xd0\xcf\x11\xe0 OLE picture");
    dialog.DmRecords()->SetBlob(u"照片"_s, SecondRepair, foreign);
    dialog.DmRecords()->GetData(FilterEquals(u"Id"_s, SecondRepair));
    EXPECT_EQ(picture->Button()->text(), u"★ 照片"_s);
    QString notice;
    OnDialog<TFormSetImage>([&](TFormSetImage& d) {
        d.FormShow();
        notice = d.findChild<QLabel*>(u"LabelNotice"_s)->text();
        static_cast<QDialog&>(d).done(QDialog::Rejected);
        return d.result();
    });
    picture->ButtonClick();
    EXPECT_EQ(notice, u"无法显示"_s);
    EXPECT_EQ(dialog.DmRecords()->GetBlob(u"照片"_s, SecondRepair).toByteArray(), foreign);
    // Deleted and confirmed: the server holds no content for it any more.
    Answers = {QMessageBox::Yes};
    OnDialog<TFormSetImage>([&](TFormSetImage& d) {
        d.FormShow();
        d.ToolButtonDeleteClick();
        static_cast<QDialog&>(d).done(QDialog::Accepted);
        return d.result();
    });
    picture->ButtonClick();
    EXPECT_EQ(Questions.last(), u"图片发生更改，确定要保存吗 ?"_s);
    EXPECT_TRUE(dialog.DmRecords()->GetBlob(u"照片"_s, SecondRepair).isNull());
    EXPECT_FALSE(dialog.DmRecords()->HasBlob(u"照片"_s, SecondRepair));
    EXPECT_EQ(picture->Button()->text(), u"照片"_s);
    // A new record takes its picture once it is saved.
    dialog.ToolButtonAppendClick();
    EXPECT_EQ(ErrorOf([&] { picture->ButtonClick(); }), u"请先保存数据后再添加图片"_s);
}
