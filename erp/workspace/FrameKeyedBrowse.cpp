/*
 * Runs lists whose rows are each edited in a separate dialog opened by key, and builds the sample
 * sheets for their import. Both the picker and the open command end in ExecKeyed, which shows the
 * dialog and reloads the list only after a change. A sample passes through NewSample, a loop that
 * adds a row per customer or product, CopyListValues and SaveSample, in that order, since the
 * copying needs the rows to be there.
 */
#include "erp/workspace/FrameKeyedBrowse.h"

#include "core/DmGlobal.h"
#include "erp/masterdata/DmAddressBook.h"
#include "erp/masterdata/DmProduct.h"
#include "erp/masterdata/FormSelectAddressBook.h"
#include "erp/workspace/FormKeyedEdit.h"
#include "erp/workspace/FormSelectProduct.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "platform/office/ExcelPrint.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"

#include <QHash>

#include <memory>

using namespace Qt::StringLiterals;

// ------------------------------------------------------------------------------- the page

TFrameKeyedBrowse::TFrameKeyedBrowse(QWidget* Owner, TBrowseSpec Spec, TKeyPicker Picker)
    : TFrameBrowseBase(Owner, std::move(Spec)), m_picker(Picker) {}

void TFrameKeyedBrowse::ToolButtonNewClick() {
    if (!Module()) return;
    LabelAllDataClick();
    QStringList hidden;
    {
        // The list's controls stay quiet while its keys are read.
        TClientDataSet* ds = DataSet();
        // The scope ends before the picker opens, so the list has its position and its controls
        // back while the user picks and edits.
        TQuietScope quiet(ds, qsKeepPosition);
        for (ds->First(); !ds->Eof(); ds->Next())
            hidden << ds->FieldByName(Spec().KeyField)->AsString();
    }
    // The picker stays open for further picks; each opens its dialog.
    if (m_picker == TKeyPicker::Customer)
        TFormSelectAddressBook::Choose(
            this, AddressBookCustom,
            [this](TClientDataSet* row) { OpenEditForm(row->FieldByName(u"AddressBookId"_s)->AsString()); },
            {.OnlyOnce = false, .Hide = hidden});
    else
        TFormSelectProduct::Choose(
            this, [this](TClientDataSet* row) { OpenEditForm(row->FieldByName(u"ProductId"_s)->AsString()); },
            {.OnlyOnce = false, .Hide = hidden});
}

void TFrameKeyedBrowse::OpenEditForm(const QString& Id) {
    ExecKeyed(Id);
}

// The key of the current row is read here and passed on, as the dialog works with a module of its
// own and not with the list's row. Without an open list or a row there is nothing to edit and the
// result is false.
bool TFrameKeyedBrowse::InnerExecEditDialog() {
    TClientDataSet* ds = DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty()) return false;
    return ExecKeyed(ds->FieldByName(Spec().KeyField)->AsString());
}

bool TFrameKeyedBrowse::ExecKeyed(const QString& Id) {
    std::unique_ptr<TFormKeyedEdit> dialog;
    {
        // The busy cursor covers only creating and loading the dialog; its scope closes before the
        // modal run, so the user does not edit under an hourglass.
        const THourGlass hourGlass;
        dialog.reset(CreateKeyedDialog());
        dialog->Open(Id);
    }
    ExecModal(*dialog);
    // An unchanged dialog leaves the list as it is, without a reload, and reports false to the
    // caller.
    if (!dialog->DataChanged()) return false;
    {
        const THourGlass hourGlass;
        InnerReload();
    }
    RefreshView();
    // Locating comes last because the reload replaces the rows and with them the current position;
    // the key passed in finds the edited row again, or the newly added one.
    DataSet()->Locate(Spec().KeyField, Id);
    return true;
}

// ------------------------------------------------------------------------------- samples

std::unique_ptr<TClientDataSet> TFrameKeyedBrowse::NewSample(const QStringList& Keys,
                                                             const QStringList& Values) const {
    auto sample = std::make_unique<TClientDataSet>();
    for (const QString& name : Keys + Values) {
        // Typed and labelled as the list's field (a customer's name or a product's code or names
        // where the list lacks them).
        const TField* like = DataSet()->FindField(name);
        // A text field takes the size of the list's field, any other type takes 0, and a name the
        // list lacks becomes text of 100 characters labelled with the field name itself.
        TField* f =
            sample->AddField(like ? like->DataType() : ftWideString, name,
                             like && like->DataType() == ftWideString ? like->Size() : (like ? 0 : 100));
        f->setDisplayLabel(like ? like->DisplayLabel() : name);
        if (like) f->setDisplayFormat(like->DisplayFormat());
    }
    sample->CreateDataSet();
    // The sample is only written out to a workbook, so its added rows need no change log.
    sample->setLogChanges(false);
    return sample;
}

void TFrameKeyedBrowse::CopyListValues(TClientDataSet* Sample, const QStringList& Keys,
                                       const QStringList& Values) {
    auto keyOf = [&Keys](TClientDataSet* ds) {
        QStringList parts;
        for (const QString& k : Keys)
            parts << ds->FieldByName(k)->AsString();
        // The separator character keeps joined keys apart: without it the parts "AB", "C" and "A",
        // "BC" would both give "ABC".
        return parts.join(QChar(0x1F));
    };
    QHash<QString, TBookmark> rows;
    // Sample rows are indexed once by key, so each list row needs one lookup instead of a search
    // through the sample. If two sample rows share a key, the later one replaces the earlier in
    // the index and receives the values.
    for (Sample->First(); !Sample->Eof(); Sample->Next())
        rows.insert(keyOf(Sample), Sample->GetBookmark());
    TClientDataSet* list = DataSet();
    TQuietScope quiet(list, qsKeepPosition);
    for (list->First(); !list->Eof(); list->Next()) {
        const auto it = rows.constFind(keyOf(list));
        // A listed row without a counterpart in the sample is passed over; the sample gains no
        // rows here.
        if (it == rows.cend()) continue;
        Sample->GotoBookmark(*it);
        Sample->Edit();
        for (const QString& v : Values)
            Sample->FieldByName(v)->setValue(list->FieldByName(v)->Value());
        Sample->Post();
    }
}

void TFrameKeyedBrowse::SaveSample(const QString& FileName, TClientDataSet* Sample, const QString& Order) {
    const THourGlass hourGlass;
    // Sorting waits until the values are copied, and the detail rows are then taken in this order.
    Sample->setIndexFieldNames(Order);
    Sample->First();
    TExcelPrint print;
    // The same file is both the template and the target: its layout is read first and the filled
    // result is saved over it.
    print.setStyleFileName(FileName);
    print.AddDetailDataset(u"明细"_s, Sample);
    print.Generate();
    print.SaveAs(FileName);
}

void TFrameKeyedBrowse::FillCustomerSample(const QString& FileName, const QString& Value) {
    const auto sample = NewSample({u"PartnerName"_s}, {Value});
    // The heading is set by hand because the import looks for the column under this title,
    // whatever label the list's own field carries.
    sample->FieldByName(u"PartnerName"_s)->setDisplayLabel(u"往来单位"_s);
    TClientDataSet* customers = Module()->Global().DmCustom()->CdsAddressBook();
    {
        // The customer set belongs to the global module and not to this page, so its position is
        // restored after the loop.
        TQuietScope quiet(customers, qsKeepPosition);
        for (customers->First(); !customers->Eof(); customers->Next()) {
            sample->Append();
            sample->FieldByName(u"PartnerName"_s)
                ->setAsString(customers->FieldByName(u"AddressBookName"_s)->AsString());
            sample->Post();
        }
    }
    CopyListValues(sample.get(), {u"PartnerName"_s}, {Value});
    SaveSample(FileName, sample.get(), u"PartnerName"_s);
}

void TFrameKeyedBrowse::FillProductSample(const QString& FileName, const QStringList& Values) {
    const QStringList names{u"ProductCode"_s, u"ProductType"_s, u"ShopProductName"_s};
    const auto sample = NewSample(names, Values);
    TClientDataSet* products = Module()->Global().DmProduct()->CdsProduct();
    {
        TQuietScope quiet(products, qsKeepPosition);
        for (products->First(); !products->Eof(); products->Next()) {
            sample->Append();
            for (const QString& n : names)
                sample->FieldByName(n)->setAsString(products->FieldByName(n)->AsString());
            sample->Post();
        }
    }
    // Only the code links a product to its listed row; type and name come from the product cache
    // and take no part in the match.
    CopyListValues(sample.get(), {u"ProductCode"_s}, Values);
    SaveSample(FileName, sample.get(), u"ProductType;ShopProductName"_s);
}
