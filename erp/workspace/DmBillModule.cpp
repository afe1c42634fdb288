/*
 * Carries one bill, a head with optional nested lines, through loading, editing, saving and
 * approval. SetBillDataSets has to come first, because it ties the guards and posting checks to
 * the data sets' events; Open then fixes type and number and loads the packet. Posting runs
 * PostChecks, which completes depot and product and tests codes against per-field indexes that the
 * lines' AfterPost keeps up to date. SetBill sends the head's change set and reopens the bill
 * under the number it gets back, and the approval steps likewise send and reopen. Differences
 * between bill families enter through m_billSpec and hooks such as NewHead, ChecksLast and
 * BeforeSend.
 */
#include "erp/workspace/DmBillModule.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "core/KvoSystemWeb.h"
#include "erp/masterdata/DmDepot.h"
#include "erp/masterdata/DmProduct.h"
#include "platform/base/Currency.h"
#include "platform/base/Errors.h"
#include "platform/data/Bcd.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/ColumnValues.h"
#include "platform/data/ReadVersion.h"
#include "platform/soap/SoapService.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/FormExportData.h"

#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The one state in which a stored bill may be edited or deleted; the guards compare the State
// field with this exact text, and new heads start with it.
const QString NewState = u"未审核"_s;

// Puts the focus on the field before raising, so the user lands where the message points. It reads
// the field's data set, so the field must not be null.
[[noreturn]] void RaiseAbout(TField* f, const QString& text) {
    f->DataSet()->FocusControl(f);
    throw EKvoError(text);
}

} // namespace

TDmBillModule::TDmBillModule(QObject* Owner) : TDataModule(Owner) {}

// Builds the line fields common to stock bills, leaving out what Parts switches off. Total exists
// only together with Price, and it is merely declared here: its calculation is attached later by
// SetBillDataSets.
TClientDataSet* TDmBillModule::DeclareStockLines(const QString& Name, TStockLineParts Parts) {
    const char16_t* money = u"###,###,###,##0.00";
    const char16_t* moneyEdit = u"###########0.00";
    std::vector<TFieldSpec> fields{
        {u"ProductType", u"商品类别", ftWideString, 30, fsNotSent},
        {u"ShopProductName", u"商品全称", ftWideString, 100, fsNotSent},
        {u"ProductCode", u"商品编码", ftWideString, 30, fsNotSent | fsRequired},
        {u"ProductUnit", u"单位", ftWideString, 10},
        {u"Quantity", u"数量", ftInteger, 0, fsRequired, u"###,###,###,##0", u"###########0"}};
    if (Parts.Price) fields.push_back({u"Price", u"单价", ftBCD, 4, fsRequired, money, moneyEdit});
    fields.push_back({u"UniqueCode", u"唯一码", ftWideString, 30, fsKey});
    if (Parts.AuxCode) fields.push_back({u"AuxCode", u"附加码", ftWideString, 30, fsKey});
    fields.push_back({u"ProductId", u"", ftGuid, 38, fsKey | fsHidden});
    fields.push_back({u"SerialNo", u"单据编号", ftWideString, 30, fsKey | fsHidden});
    fields.push_back({u"Remark", u"明细摘要", ftWideString, 300});
    TClientDataSet* lines = DeclareDataSet(this, Name, fields);
    // Replaces the field's provider flags as a whole, so pfInWhere is the only one left.
    lines->FieldByName(u"ProductUnit"_s)->setProviderFlags(TProviderFlags(pfInWhere));
    if (!Parts.Price) return lines;
    TField* total = lines->AddField(ftCurrency, u"Total"_s, 0, fkCalculated);
    total->setDisplayLabel(u"金额"_s);
    total->setDisplayFormat(QString::fromUtf16(money));
    total->setEditFormat(QString::fromUtf16(moneyEdit));
    return lines;
}

// Cuts the bill loose from its order and removes all its lines. A bill that names no order returns
// at once and keeps its lines. Each deletion passes the lines' BeforeDelete guard, so the bill has
// to be editable.
void TDmBillModule::DropOrderLink() {
    TField* indent = CdsHead()->FindField(u"IndentSerialNo"_s);
    if (!indent || indent->AsString().isEmpty()) return;
    indent->setAsString(QString());
    // A line still being typed is thrown away rather than posted; posting would run all the checks
    // on a line that is about to go.
    if (m_lines->State() == dsEdit || m_lines->State() == dsInsert) m_lines->Cancel();
    while (!m_lines->IsEmpty()) {
        m_lines->First();
        m_lines->Delete();
    }
}

// Fills the head's calculated telephone and address. The shop is asked for once and its answer
// kept in m_shops under its id; an unknown shop or a failed call is kept as an empty contact, so
// recalculating the head does not repeat the call.
void TDmBillModule::CalcShopContact() {
    TClientDataSet* head = CdsHead();
    const QString node = head->FieldByName(u"NodeId"_s)->AsString();
    if (node.isEmpty()) return;
    auto it = m_shops.constFind(node);
    if (it == m_shops.constEnd()) {
        TShopContact shop;
        try {
            TClientDataSet book;
            book.setData(
                UnpackVariant(Erp()->GetAddressBook(LoginId(), u"下属门店"_s,
                                                    FilterEquals(u"AddressBookId"_s, node), QString()))
                    .toByteArray());
            if (!book.IsEmpty()) {
                shop.Tel = book.FieldByName(u"Tel"_s)->AsString();
                shop.Addr = book.FieldByName(u"Addr"_s)->AsString();
            }
        } catch (const EKvoError&) {
            // A shop the server does not answer shows no address; the bill itself is unaffected.
        }
        it = m_shops.insert(node, shop);
    }
    head->FieldByName(u"NodeTel"_s)->setAsString(it->Tel);
    head->FieldByName(u"NodeAddr"_s)->setAsString(it->Addr);
}

TDmBillModule::~TDmBillModule() = default;

IKvoErpWeb* TDmBillModule::Erp() const {
    return Global().RIOErpWeb();
}

QString TDmBillModule::LoginId() const {
    return Global().LoginId();
}

// Wires a family's data sets to the common behaviour. The specification is stored first, since the
// wiring below and nearly all later steps read it. The handlers for the head are set after
// SetMainDataSet, which does its own wiring, and replace those of the same events. Lines may be
// null for a bill that is a head alone.
void TDmBillModule::SetBillDataSets(TClientDataSet* Head, TClientDataSet* Lines, TBillSpec Spec) {
    m_billSpec = std::move(Spec);
    m_lines = Lines;
    SetMainDataSet(Head, {.ModuleName = QString(), .Rights = TModuleRights::Permission});
    // Nests the lines in a field of the head, which is why SetBill sends only the head's change
    // set.
    if (Lines) Lines->setDataSetField(static_cast<TDataSetField*>(Head->FieldByName(m_billSpec.LineField)));

    // In the change set a head is its number with the state it was read in, a line its keys.
    auto key = [](TClientDataSet* ds, const QString& name) {
        // Adds the key flag to those the field already has. A name the set does not have is passed
        // over, so families with different fields can share the list.
        if (TField* f = ds->FindField(name)) f->setProviderFlags(f->ProviderFlags() | pfInKey);
    };
    key(Head, u"SerialNo"_s);
    key(Head, u"State"_s);
    if (Lines) {
        key(Lines, u"SerialNo"_s);
        for (const QString& f : m_billSpec.LineKeyFields)
            key(Lines, f);
    }

    // The head: guards of its own (the base wired the rest: stamp, defaults, posting checks).
    Head->BeforeInsert = [this](TDataSet*) { CheckBillRight(u"编辑"_s, BillNodeId()); };
    Head->BeforeEdit = [this](TDataSet*) { CheckEditable(); };
    Head->BeforeDelete = [this](TDataSet*) {
        if (CdsHead()->FieldByName(u"State"_s)->AsString() != NewState)
            throw EKvoError(u"不能删除已审核的单据"_s);
        // The true selects the shop test for deleting, which a family may set apart from the one
        // for editing.
        CheckOwnShop(u"不能删除其它门店的单据"_s, true);
        CheckBillRight(u"删除"_s, BillNodeId());
    };
    // A bill without lines (a bank transfer) is its head alone.
    if (!Lines) return;
    // The lines: editing, adding and deleting one is editing the bill.
    Lines->BeforeInsert = [this](TDataSet*) { CheckEditable(); };
    Lines->BeforeEdit = [this](TDataSet*) { CheckEditable(); };
    Lines->BeforeDelete = [this](TDataSet*) { CheckEditable(); };
    // The checks may look up this line's codes in the indexes and leave them there as pending.
    // Marks from an earlier post that was refused are cleared first, otherwise AfterPost could
    // count a code that no line has.
    Lines->BeforePost = [this](TDataSet*) {
        for (TLineIndex& index : m_lineIndex)
            index.HasPending = false;
        PostChecks(m_lines);
    };
    // The codes of an added line join their indexes.
    Lines->AfterPost = [this](TDataSet*) {
        // An index is carried forward only if this post was the single change since it was read.
        // With an index at generation 7 and 3 rows, a new line that brings generation 8 and 4 rows
        // adds its pending key. In any other case the index keeps its old generation, and
        // LinesHave rebuilds it at the next question. Entering many lines thus avoids reading the
        // whole column for each.
        const uint64_t generation = m_lines->ChangeGeneration();
        const int rows = m_lines->RecordCount();
        for (TLineIndex& index : m_lineIndex) {
            if (index.HasPending && index.Rows >= 0 && generation == index.Generation + 1 &&
                rows == index.Rows + 1) {
                ++index.Counts[index.Pending];
                index.Generation = generation;
                index.Rows = rows;
            }
            index.HasPending = false;
        }
    };
    if (m_billSpec.StampOnLineEdit)
        Lines->AfterEdit = [this](TDataSet*) {
            // Stamp writes to the head, so it runs only while the head is being edited or
            // inserted.
            if (IsEditing(CdsHead())) Stamp();
        };
    // A line starts with quantity 1 and with empty rather than null codes. The bill number is
    // copied only if the head has one; a new bill may not. NewLine comes last so that a family can
    // replace these defaults.
    Lines->OnNewRecord = [this](TDataSet*) {
        if (TField* q = m_lines->FindField(u"Quantity"_s)) q->setAsInteger(1);
        for (const QString& f : {u"UniqueCode"_s, u"AuxCode"_s})
            if (TField* c = m_lines->FindField(f)) c->setAsString(QString());
        if (TField* s = m_lines->FindField(u"SerialNo"_s)) {
            const QString serial = CdsHead()->FieldByName(u"SerialNo"_s)->AsString();
            if (!serial.isEmpty()) s->setAsString(serial);
        }
        NewLine();
    };
    // A code typed, scanned or pasted is kept in its matched form, the last 30 characters of a
    // longer one included (the field would otherwise keep the first 30).
    for (const QString& name : {u"UniqueCode"_s, u"AuxCode"_s})
        if (TField* f = Lines->FindField(name))
            f->OnSetText = [](TField* Sender, const QString& Text) {
                Sender->setAsString(NormalizeUniqueCode(Text));
            };
    // The line's amount, where the family declares one.
    if (TField* total = Lines->FindField(m_billSpec.LineTotalField);
        total && total->FieldKind() == fkCalculated) {
        // The field objects are looked up once and captured by the handler, which runs for every
        // calculated row. Without a quantity or a price field no handler is set here. A line of 3
        // at 12.50 shows 37.50.
        const TField* q = Lines->FindField(u"Quantity"_s);
        const TField* p = Lines->FindField(m_billSpec.PriceField);
        if (q && p)
            Lines->OnCalcFields = [q, p, total](TDataSet*) {
                total->setAsCurrency(FieldMoney(p) * q->AsLargeInt());
            };
    }

    // A family with a summary of its own gets no m_sum here, and GetSum returns at once while
    // m_sum is null.
    if (m_billSpec.OwnSum) return;
    // Lines without prices (transfers, adjustments) sum without them.
    std::vector<TFieldSpec> sum{{u"ShopProductName", u"商品全称", ftWideString, 100},
                                {u"ProductType", u"商品类别", ftWideString, 30},
                                {u"ProductCode", u"商品编码", ftWideString, 30, fsRequired},
                                {u"ProductUnit", u"单位", ftWideString, 10},
                                {u"Quantity", u"数量", ftInteger, 0, fsRequired, u"###,###,###,##0"}};
    // Position 2 puts the depot between the product type and the product code.
    if (m_billSpec.SumByDepot)
        sum.insert(sum.begin() + 2, {u"DepotName", u"仓库", ftWideString, 30, fsRequired});
    if (Lines->FindField(u"Price"_s)) {
        sum.push_back({u"Price", u"单价", ftBCD, 4, fsRequired, u"###,###,###,##0.00"});
        sum.push_back({u"Total", u"金额", ftCurrency, 0, 0, u"###,###,###,##0.00"});
    }
    // A memo, because it takes the codes of all lines of the product, joined by commas.
    sum.push_back({u"UniqueCode", u"唯一码", ftWideMemo});
    sum.push_back({u"ProductId", u"", ftGuid, 38, fsHidden});
    m_sum = new TClientDataSet(this);
    m_sum->setObjectName(u"CdsSum"_s);
    DeclareFields(m_sum, sum);
}

// ------------------------------------------------------------------------------- open, reopen

void TDmBillModule::Open(const QString& BillType, const QString& SerialNo) {
    // Type and number are stored before the packet is loaded, because the rights checks and the
    // defaults of a new head read m_billType.
    m_billType = BillType;
    m_serialNo = SerialNo;
    LoadMainPacket(FetchBill(SerialNo));
    // A number that names no bill (gone, or never saved) is no new bill either.
    if (!SerialNo.isEmpty() && CdsHead()->IsEmpty() && !NewUnderItsNumber()) throw EKvoError(u"单据不存在"_s);
}

// Reads the bill again under the type already set. Saving, approval and the note end here, so the
// screen shows what the server stored and not what was sent.
void TDmBillModule::Reopen(const QString& SerialNo) {
    Open(m_billType, SerialNo);
}

// ------------------------------------------------------------------------------- guards

QString TDmBillModule::BillNodeId() const {
    // An empty id for a closed set or one without a row; the rights are then asked without a
    // particular shop.
    TClientDataSet* head = CdsHead();
    if (!head->Active() || head->IsEmpty()) return QString();
    return head->FieldByName(m_billSpec.NodeField)->AsString();
}

void TDmBillModule::CheckBillRight(const QString& Operation, const QString& NodeId) {
    Global().DmErpPermission()->CheckPermission(m_billType, Operation, NodeId, true);
}

void TDmBillModule::CheckRight(const QString& Operation) {
    CheckBillRight(Operation, BillNodeId());
}

// Compares the bill's shop with the user's own, ignoring the case of the ids. With
// ExceptHeadOffice a user of the root shop passes for any bill, and with None nobody is tested.
// The caller supplies the text of the refusal.
void TDmBillModule::CheckOwnShop(const QString& Refusal, bool Deleting) {
    // Deleting uses its own test only if the family set one; otherwise the test for editing
    // applies to both.
    const TBillShopTest test =
        Deleting && m_billSpec.DeleteShopTest ? *m_billSpec.DeleteShopTest : m_billSpec.ShopTest;
    if (test == TBillShopTest::None) return;
    const QString mine = Global().NodeId();
    if (test == TBillShopTest::ExceptHeadOffice && mine.compare(RootNodeId, Qt::CaseInsensitive) == 0) return;
    if (OwnShopNodeId().compare(mine, Qt::CaseInsensitive) != 0) throw EKvoError(Refusal);
}

void TDmBillModule::CheckEditable() {
    TClientDataSet* head = CdsHead();
    if (head->IsEmpty()) return; // lines of a head being inserted
    // A head being inserted is not asked for its state, but the shop and the right below are still
    // tested for it.
    if (head->State() != dsInsert && head->FieldByName(u"State"_s)->AsString() != NewState)
        throw EKvoError(u"不能编辑已审核的单据，如要附加备注信息，请点击添加备注"_s);
    CheckOwnShop(u"不能编辑其它门店的单据"_s);
    CheckBillRight(u"编辑"_s, BillNodeId());
}

// Asks the same questions as the guard, so buttons and events cannot disagree. Only EKvoError
// counts as a refusal; other exceptions pass through to the caller.
bool TDmBillModule::Editable() {
    try {
        CheckEditable();
        return true;
    } catch (const EKvoError&) {
        return false;
    }
}

// ------------------------------------------------------------------------------- new records

void TDmBillModule::NewRecord() {
    TClientDataSet* head = CdsHead();
    TDmGlobal& g = Global();
    // Skips a field the head does not have, so one set of defaults serves heads with different
    // fields.
    auto set = [head](const QString& name, const QString& value) {
        if (TField* f = head->FindField(name)) f->setAsString(value);
    };
    set(m_billSpec.NodeField, g.NodeId());
    if (head->FindField(m_billSpec.NodeNameField) && !g.NodeId().isEmpty())
        set(m_billSpec.NodeNameField, g.NodeName(g.NodeId()));
    set(u"State"_s, NewState);
    // A new bill is dated and stamped when it is begun, by the server's clock: the time kept since
    // the sign-in or the last heartbeat may be minutes (or a day) behind.
    g.SetRapidServerTime(g.RIOSystemWeb()->GetDBServerDateTime());
    if (TField* f = head->FindField(u"BillDate"_s))
        f->setAsDateTime(QDateTime(g.RapidServerTime().date(), QTime(0, 0)));
    set(u"BillType"_s, m_billType);
    set(u"Handler"_s, g.EmployeeName());
    // Comes after the server's time was refreshed, since Stamp takes the kept time and makes no
    // call of its own. NewHead follows last and can overwrite any default set above.
    Stamp();
    NewHead();
}

void TDmBillModule::Stamp() {
    TClientDataSet* head = CdsHead();
    if (TField* f = head->FindField(m_billSpec.ModifyUserField)) f->setAsString(Global().EmployeeName());
    if (TField* f = head->FindField(m_billSpec.ModifyTimeField)) f->setAsDateTime(Global().RapidServerTime());
}

// ------------------------------------------------------------------------------- posting checks

void TDmBillModule::BeforePost() {
    PostChecks(CdsHead());
}

// Relaxes the required flag of figures the user may not view; CheckRequired would otherwise refuse
// a row for a value the user cannot fill in. The names are kept for PostChecks as well. Call it
// after SetBillDataSets, which provides the sets.
void TDmBillModule::SetHiddenFigures(const QStringList& Fields) {
    m_hiddenFigures = Fields;
    for (TClientDataSet* ds : {CdsHead(), CdsLines()})
        if (ds)
            for (const QString& name : Fields)
                if (TField* f = ds->FindField(name)) f->setRequired(false);
}

// Runs before each post of the head and of a line, and the order matters. The row is normalised
// before it is tested. The product is completed from its code before CheckLineCodes, which needs
// the product's id to know which codes it takes. ChecksFirst and ChecksLast let a family step in
// before and after the common part. Raising anywhere here stops the post.
void TDmBillModule::PostChecks(TClientDataSet* DataSet) {
    NormalizeRow(DataSet, m_hiddenFigures);
    CheckRequired(DataSet);
    if (!m_billSpec.SignedAmounts) CheckRanges(DataSet);
    ChecksFirst(DataSet);

    // A line that names its own depot (the till's, a gift exchange's, one read from a sheet)
    // takes the id of the depot of that name in the bill's shop, also over an id the line had
    // before its name was written.
    if (DataSet == CdsLines()) {
        TField* depotId = DataSet->FindField(u"DepotId"_s);
        TField* depotName = DataSet->FindField(u"DepotName"_s);
        if (depotId && depotName && !depotName->AsString().isEmpty()) {
            TDmDepot* depots = Global().DmDepot();
            if (depotId->AsString().isEmpty() ||
                !depots->IsDepotNamed(depotId->AsString(), depotName->AsString()))
                depotId->setAsString(depots->GetDepotId(CdsHead()->FieldByName(NodeField())->AsString(),
                                                        depotName->AsString()));
        }
    }
    TField* productId = DataSet->FindField(u"ProductId"_s);
    TField* productCode = DataSet->FindField(u"ProductCode"_s);
    TDmProduct* products = nullptr;
    // Only a line without a product id is completed, as when a code was typed or read in. A line
    // that already has its id keeps its texts, and no product data is looked up for it here.
    if (productId && productCode && productId->AsString().isEmpty()) {
        products = Global().DmProduct();
        const QString id = products->GetProductId(productCode->AsString());
        productId->setAsString(id);
        for (const auto& [field, value] : {std::pair{u"ProductType"_s, products->GetProductType(id)},
                                           {u"ProductUnit"_s, products->GetProductUnit(id)},
                                           {u"ShopProductName"_s, products->GetShopProductName(id)}})
            if (TField* f = DataSet->FindField(field)) f->setAsString(value);
    }
    if (DataSet->FindField(u"UniqueCode"_s) || DataSet->FindField(u"AuxCode"_s)) CheckLineCodes(DataSet);
    if (TField* q = DataSet->FindField(u"Quantity"_s); q && q->AsLargeInt() < 1)
        RaiseAbout(q, u"数量必须大于0"_s);
    ChecksLast(DataSet);
}

// Tests the two codes of a line against what the product demands. A product with a unique code
// needs one, exactly one piece, and a code no other line has. A product without one must leave it
// empty. If there is no product id, or the answer is neither of the two texts, the code is
// normalised but not judged.
void TDmBillModule::CheckLineCodes(TClientDataSet* DataSet) {
    TField* productId = DataSet->FindField(u"ProductId"_s);
    TField* quantity = DataSet->FindField(u"Quantity"_s);
    const QString product = productId ? productId->AsString() : QString();
    TDmProduct* products = Global().DmProduct();
    // A set without a quantity field counts as one piece. That also keeps the quantity errors
    // below from being raised about a null field, as the count can differ from 1 only when the
    // field exists.
    const qint64 count = quantity ? quantity->AsLargeInt() : 1;

    if (TField* code = DataSet->FindField(u"UniqueCode"_s)) {
        const QString normal = NormalizeUniqueCode(code->AsString());
        if (normal != code->AsString()) code->setAsString(normal);
        const QString has = product.isEmpty() ? QString() : products->GetHasUniqueCode(product);
        if (has == u"有唯一码") {
            if (normal.isEmpty()) RaiseAbout(code, u"商品需要填写唯一码"_s);
            if (count != 1) RaiseAbout(quantity, u"有唯一码的商品其数量必须等于1"_s);
            if (AnotherLineHas(DataSet, u"UniqueCode"_s, normal, true)) RaiseAbout(code, u"唯一码不能重复"_s);
        } else if (has == u"无唯一码") {
            if (!normal.isEmpty()) RaiseAbout(code, u"商品不需要填写唯一码"_s);
            // Pieces without codes cannot be told apart, so they belong in one line: five of them
            // are one line with quantity 5, not two lines of 2 and 3.
            if (AnotherLineHas(DataSet, u"ProductId"_s, product, false))
                RaiseAbout(productId, u"不需要唯一码的商品不能重复"_s);
        }
    }
    if (TField* aux = DataSet->FindField(u"AuxCode"_s)) {
        const QString normal = NormalizeUniqueCode(aux->AsString());
        if (normal != aux->AsString()) aux->setAsString(normal);
        // In bill types outside the family's list an additional code is refused whatever the
        // product says, and the product is not asked.
        if (!m_billSpec.AuxCodeBillTypes.contains(m_billType)) {
            if (!normal.isEmpty()) RaiseAbout(aux, u"商品不需要填写附加码"_s);
            return;
        }
        const QString has = product.isEmpty() ? QString() : products->GetHasAuxCode(product);
        if (has == u"有附加码") {
            if (normal.isEmpty()) RaiseAbout(aux, u"商品需要填写附加码"_s);
            if (count != 1) RaiseAbout(quantity, u"有附加码的商品其数量必须等于1"_s);
            if (AnotherLineHas(DataSet, u"AuxCode"_s, normal, true)) RaiseAbout(aux, u"附加码不能重复"_s);
        } else if (has == u"无附加码" && !normal.isEmpty()) {
            RaiseAbout(aux, u"商品不需要填写附加码"_s);
        }
    }
}

// Every other line: the posted ones through their index, a line being edited by reading the
// column in bulk (the grid's cursor never moves).
bool TDmBillModule::AnotherLineHas(TClientDataSet* DataSet, const QString& Field, const QString& Value,
                                   bool IgnoreCase) const {
    // LinesHave counts the line being edited too and would report its own code as a duplicate.
    // Such a line therefore goes to the column read below, which leaves out the current row.
    if (DataSet == m_lines && DataSet->State() != dsEdit && !Value.isEmpty())
        return LinesHave(Field, Value, IgnoreCase);
    const int current = DataSet->CurrentDisplayRow();
    const TColumnValues values = DataSet->ReadColumn(DataSet->FieldByName(Field), TColumnOrder::Shown);
    const Qt::CaseSensitivity cs = IgnoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (values.kind != TColumnValues::Kind::Text) return false;
    for (size_t row = 0; row < values.size(); ++row) {
        if (int(row) == current || values.isNull(row)) continue;
        if (values.texts[row].compare(Value, cs) == 0) return true;
    }
    return false;
}

// Makes the topmost line current in which one of the family's code fields contains Code, ignoring
// case. The cursor stays where it was if nothing matches or Code is empty.
bool TDmBillModule::LocateCode(const QString& Code) {
    if (Code.isEmpty() || !m_lines || !m_lines->Active()) return false;
    int first = -1;
    for (const QString& name : m_billSpec.CodeFields) {
        TField* field = m_lines->FindField(name);
        if (!field) continue;
        const TColumnValues values = m_lines->ReadColumn(field, TColumnOrder::Shown);
        if (values.kind != TColumnValues::Kind::Text) continue;
        // Later fields are searched only above the best hit so far: after a hit in row 8 the next
        // field is read in rows 0 to 7, so the result is the topmost match over all fields.
        const size_t end = first < 0 ? values.size() : size_t(first);
        for (size_t row = 0; row < end; ++row)
            if (!values.isNull(row) && values.texts[row].contains(Code, Qt::CaseInsensitive)) {
                first = int(row);
                break;
            }
    }
    if (first < 0) return false;
    m_lines->First();
    // The row number counts in display order from 0, so moving that far from the first row reaches
    // it.
    m_lines->MoveBy(first);
    return true;
}

// Answers from an index of the column, counted once and reused until the lines change. While a
// line is being edited the index is bypassed and the column is read directly. In an insert the
// question also leaves its key for AfterPost.
bool TDmBillModule::LinesHave(const QString& Field, const QString& Value, bool IgnoreCase) const {
    TClientDataSet* lines = m_lines;
    if (!lines || !lines->Active() || Value.isEmpty()) return false;
    const auto keyOf = [IgnoreCase](QStringView v) {
        return IgnoreCase ? v.toString().toCaseFolded() : v.toString();
    };
    if (lines->State() == dsEdit) {
        // The line being edited shows its new value: read the column as shown.
        const QString key = keyOf(Value);
        const TColumnValues values = lines->ReadColumn(lines->FieldByName(Field), TColumnOrder::Any);
        if (values.kind != TColumnValues::Kind::Text) return false;
        for (size_t row = 0; row < values.size(); ++row)
            if (!values.isNull(row) && keyOf(values.texts[row]) == key) return true;
        return false;
    }
    // One index for each field and way of comparing, because folded and exact keys cannot share
    // their counts.
    TLineIndex& index = m_lineIndex[Field + (IgnoreCase ? u"/i"_s : u"/s"_s)];
    const uint64_t generation = lines->ChangeGeneration();
    const int rows = lines->RecordCount(); // posted rows, a line being inserted not counted
    // A negative row count marks an index never built. A different generation or number of rows
    // means that lines changed in a way AfterPost did not follow, so the counts are taken anew.
    if (index.Rows < 0 || generation != index.Generation || rows != index.Rows) {
        index.Counts.clear();
        // The line being inserted may already show its code in the column. Its row is left out, or
        // the new line would be found as its own duplicate.
        const int current = lines->State() == dsInsert ? lines->CurrentDisplayRow() : -1;
        const TColumnValues values = lines->ReadColumn(lines->FieldByName(Field), TColumnOrder::Shown);
        if (values.kind == TColumnValues::Kind::Text)
            for (size_t row = 0; row < values.size(); ++row)
                if (int(row) != current && !values.isNull(row)) ++index.Counts[keyOf(values.texts[row])];
        index.Generation = generation;
        index.Rows = rows;
    }
    const QString key = keyOf(Value);
    if (lines->State() == dsInsert) {
        // Remembered but not yet counted, because the post can still be refused by a later check.
        index.Pending = key;
        index.HasPending = true;
    }
    return index.Counts.contains(key);
}

// ------------------------------------------------------------------------------- save

void TDmBillModule::WriteTotal() {
    // Writes the sum of the lines into the head, which must already be in edit. Both ways of
    // summing read m_lines, so a family whose bills have no lines has to leave TotalField empty.
    TClientDataSet* head = CdsHead();
    if (m_billSpec.TotalField.isEmpty()) return;
    Currency total;
    if (!m_billSpec.LineAmountField.isEmpty()) {
        total = Currency::fromRaw(m_lines->SumColumn(m_lines->FieldByName(m_billSpec.LineAmountField)));
    } else {
        const int rows = m_lines->DisplayRowCount();
        TField* q = m_lines->FieldByName(u"Quantity"_s);
        TField* p = m_lines->FieldByName(m_billSpec.PriceField);
        // Without an amount field the products are summed row by row: 2 at 10.00 and 3 at 5.50
        // give 36.50.
        for (int row = 0; row < rows; ++row)
            m_lines->WithDisplayRow(row,
                                    [&] { total += FieldMoney(p) * Currency::fromInt(q->AsLargeInt()); });
    }
    TField* f = head->FieldByName(m_billSpec.TotalField);
    if (IsBcdType(f->DataType()))
        f->setAsBCD(TBcd::fromCurrency(total));
    else
        f->setAsCurrency(total);
}

// Posts what is being edited, sends the change set and returns the number the server gave, or an
// empty text when there was nothing to send. RestOnFail decides what a refusal leaves behind: true
// takes all pending changes back, false puts the head into edit again so the user can correct and
// retry.
QString TDmBillModule::SetBill(bool RestOnFail) {
    TClientDataSet* head = CdsHead();
    if (!head->IsEmpty()) {
        if (m_lines) {
            // Posting first runs the checks on a line still being typed and lets it count in the
            // test for an empty bill.
            if (IsEditing(m_lines)) m_lines->Post();
            if (m_lines->IsEmpty() && !m_billSpec.LinesOptional) throw EKvoError(u"明细数据不能空白"_s);
        }
        BeforeHeadPost();
        if (IsEditing(head) || head->ChangeCount() > 0) {
            // A head with pending changes may be at rest; it has to be in edit before the total
            // and the time can be written.
            if (!IsEditing(head)) head->Edit();
            WriteTotal();
            if (TField* f = head->FindField(m_billSpec.ModifyTimeField); f && m_billSpec.ServerTimeOnSave)
                f->setAsDateTime(Global().RIOSystemWeb()->GetDBServerDateTime());
            head->Post();
        }
    }
    // After a deletion the head has no row to read the shop from, so the one kept by DeleteBill is
    // passed.
    BeforeSend(head->IsEmpty() ? m_deletedNode : head->FieldByName(m_billSpec.NodeField)->AsString());
    if (head->ChangeCount() == 0) return QString();
    // Taken before sending, because the reopening replaces the head; the two days are compared at
    // the end.
    const QDate sentDay = HeadDay();
    QString serial;
    try {
        serial = SendDelta(PackVariant(head->Delta()));
    } catch (const EKvoError&) {
        if (RestOnFail) {
            head->CancelUpdates();
        } else if (!head->IsEmpty()) {
            try {
                head->Edit();
            } catch (...) {
                // The user's values stay posted and pending either way.
            }
        }
        // The inner handler has ended by now, so this rethrows the server's refusal and not a
        // failure of Edit.
        throw;
    }
    // The sent changes become the base state. Otherwise they would still count as pending and go
    // out again with the next save.
    head->MergeChangeLog();
    DropLookup();
    if (!serial.isEmpty()) Reopen(serial);
    // The server dates the bill of a user without the right today, whatever day it was begun on.
    if (const QDate day = HeadDay(); sentDay.isValid() && day.isValid() && day != sentDay)
        ShowMessage(u"没有单据日期的编辑权限，%1已自动设置为今天：%2"_s.arg(
            head->FieldByName(m_billSpec.DateField)->DisplayLabel(), day.toString(u"yyyy-MM-dd"_s)));
    return serial;
}

// An invalid date stands for no row, no date field or an empty date. SetBill compares two days
// only when both are valid, so a deleted bill gives no message.
QDate TDmBillModule::HeadDay() const {
    const TClientDataSet* head = CdsHead();
    if (head->IsEmpty()) return {};
    const TField* f = head->FindField(m_billSpec.DateField);
    return f && !f->IsNull() ? f->AsDateTime().date() : QDate();
}

void TDmBillModule::DeleteBill() {
    TClientDataSet* head = CdsHead();
    if (head->IsEmpty()) return;
    // The head's guard first, so a refused bill loses no line on the way.
    if (head->FieldByName(u"State"_s)->AsString() != NewState) throw EKvoError(u"不能删除已审核的单据"_s);
    CheckOwnShop(u"不能删除其它门店的单据"_s, true);
    // Kept while the head still has its row; SetBill needs the shop after the row is gone.
    m_deletedNode = BillNodeId();
    DeleteOtherLines();
    // The first line is deleted until none is left, which needs no care for positions shifting.
    // The head goes last, because the lines are nested in it.
    while (m_lines && !m_lines->IsEmpty()) {
        m_lines->First();
        m_lines->Delete();
    }
    head->Delete();
    // With true, a refusal by the server brings the head and its lines back instead of leaving an
    // emptied form.
    SetBill(true);
}

Currency TDmBillModule::PayLinesTotal(const TClientDataSet* Pay) {
    Currency total;
    const TField* p = Pay->FieldByName(u"PayTotal"_s);
    for (int row = 0, rows = Pay->DisplayRowCount(); row < rows; ++row)
        Pay->WithDisplayRow(row, [&] { total += FieldMoney(p); });
    return total;
}

Currency TDmBillModule::PayRestOf(const TClientDataSet* Pay, const Currency& Amount) const {
    return Amount - FieldMoney(CdsHead()->FindField(u"Debt"_s)) - PayLinesTotal(Pay);
}

// Takes over a payment the server has recorded in the stored bill. The bill is read again into a
// set of its own, so what the user has open is not reloaded; only the matching payment line is
// written into Pay.
void TDmBillModule::TakeWeixinLine(TClientDataSet* Pay, const QString& PayField) {
    const QString weixin = u"对公微信"_s;
    TClientDataSet stored;
    stored.setData(UnpackVariant(FetchBill(SerialNo())).toByteArray());
    TClientDataSet* pays = nullptr;
    // The nested set belongs to the local stored bill and must not be used beyond this method; the
    // amount is copied out below.
    if (!stored.IsEmpty()) pays = static_cast<TDataSetField*>(stored.FieldByName(PayField))->NestedDataSet();
    if (!pays || !pays->Locate(u"PayType"_s, weixin)) throw EKvoError(u"没有找到对公微信的支付记录"_s);
    const Currency amount = FieldMoney(pays->FieldByName(u"PayTotal"_s));
    TClientDataSet* head = CdsHead();
    const bool log = head->LogChanges();
    // The guards ask about edits by hand; this line is the server's own.
    auto beforeInsert = std::exchange(Pay->BeforeInsert, nullptr);
    auto beforeEdit = std::exchange(Pay->BeforeEdit, nullptr);
    auto restore = [&] {
        Pay->BeforeInsert = beforeInsert;
        Pay->BeforeEdit = beforeEdit;
        head->setLogChanges(log);
    };
    // Changes made from here to restore() stay out of the change log, so the next save does not
    // send back a line the server already has.
    head->setLogChanges(false);
    try {
        // An existing line of this payment type is overwritten, so repeating the call does not add
        // a second one.
        if (!Pay->IsEmpty() && Pay->Locate(u"PayType"_s, weixin))
            Pay->Edit();
        else
            Pay->Append();
        Pay->FieldByName(u"SerialNo"_s)->setAsString(SerialNo());
        Pay->FieldByName(u"PayType"_s)->setAsString(weixin);
        Pay->FieldByName(u"PayTotal"_s)->setAsBCD(TBcd::fromCurrency(amount));
        Pay->Post();
    } catch (...) {
        // The half-written line is dropped before the guards and the log setting return; each way
        // out restores them.
        if (IsEditing(Pay)) Pay->Cancel();
        restore();
        throw;
    }
    restore();
}

// ------------------------------------------------------------------------------- approval

QString TDmBillModule::ExportShortName(const QString& Infix, bool WithPartner) const {
    // Falls back to the number the bill was opened with when the head is closed. Number A1, infix
    // -x and partner P give A1-x(P), which is then made fit for a file name.
    QString name = CdsHead()->Active() ? CdsHead()->FieldByName(u"SerialNo"_s)->AsString() : m_serialNo;
    name += Infix;
    const TField* partner = CdsHead()->Active() ? CdsHead()->FindField(u"PartnerName"_s) : nullptr;
    if (WithPartner && partner && !partner->AsString().isEmpty()) name += u'(' + partner->AsString() + u')';
    return TFormExportData::SafeFileName(name);
}

// Takes the text between the first opening brace and the next closing one, without surrounding
// blanks: "code { ab1 } exists" gives "ab1". If either brace is missing the result is empty.
QString TDmBillModule::CodeInBraces(const QString& Message) {
    const qsizetype open = Message.indexOf(u'{');
    if (open < 0) return QString();
    const qsizetype close = Message.indexOf(u'}', open + 1);
    if (close < 0) return QString();
    return Message.mid(open + 1, close - open - 1).trimmed();
}

void TDmBillModule::Approve() {
    BeforeApprove();
    CheckBillRight(u"审核"_s, BillNodeId());
    try {
        SendApprove(m_serialNo);
    } catch (const EKvoError& e) {
        // A refusal may name the offending code in braces. The line with that code is made current
        // before the error goes on, so the user sees which one is meant. The bill is not reopened
        // in this case and keeps that position.
        const QString code = CodeInBraces(e.message());
        if (!code.isEmpty() && m_lines && m_lines->FindField(u"UniqueCode"_s))
            m_lines->Locate(u"UniqueCode"_s, code, loCaseInsensitive);
        throw;
    }
    Reopen(m_serialNo);
}

void TDmBillModule::UnApprove() {
    CheckBillRight(u"反审核"_s, BillNodeId());
    SendUnApprove(m_serialNo);
    Reopen(m_serialNo);
}

void TDmBillModule::UpdateNote(const QString& Note) {
    CheckBillRight(u"审核"_s, NoteNodeId());
    {
        // Over the note as the bill was read: another's note meanwhile is not written over.
        const TClientDataSet* head = CdsHead();
        // The scope ends with the block, so the version that was read goes with SendNote only and
        // not with the reopening that follows.
        const kvo::soap::ReadVersionScope read(
            head->FindField(u"Note"_s) ? kvo::CurrentRowVersion(*head, {u"Note"_s}) : QString());
        SendNote(m_serialNo, Note);
    }
    Reopen(m_serialNo);
}

void TDmBillModule::Terminate() {
    CheckBillRight(u"审核"_s, BillNodeId());
    SendTerminate(m_serialNo);
    Reopen(m_serialNo);
}

// Stands for families whose bills cannot be ended this way. Terminate then raises before it
// reaches the reopening, and the bill on screen is untouched.
void TDmBillModule::SendTerminate(const QString&) {
    throw EKvoError(u"只有订单才能强制完成"_s);
}

// ------------------------------------------------------------------------------- summary

QString TDmBillModule::SumCodeText() const {
    // Reads the line that GetSum is visiting; a bill without unique codes contributes an empty
    // text, which GetSum skips.
    const TField* f = m_lines->FindField(u"UniqueCode"_s);
    return f ? f->AsString() : QString();
}

// Builds the summary anew, one row per product, or per product and depot where the family sums by
// depot. It does nothing for a bill without lines or without the common summary set.
void TDmBillModule::GetSum() {
    if (!m_lines || !m_sum) return;
    if (m_sum->Active()) m_sum->Close();
    m_sum->CreateDataSet();
    m_sum->setLogChanges(false);
    // A line still being typed is posted so that it is summed with its final values; the post can
    // raise if its checks fail.
    if (IsEditing(m_lines)) m_lines->Post();
    m_sum->DisableControls();
    const int rows = m_lines->DisplayRowCount();
    auto text = [this](const QString& name) {
        const TField* f = m_lines->FindField(name);
        return f ? f->AsString() : QString();
    };
    for (int row = 0; row < rows; ++row) {
        m_lines->WithDisplayRow(row, [&] {
            const bool found = m_billSpec.SumByDepot
                                   ? m_sum->Locate(u"ProductCode;DepotName"_s,
                                                   QVariantList{text(u"ProductCode"_s), text(u"DepotName"_s)})
                                   : m_sum->Locate(u"ProductCode"_s, text(u"ProductCode"_s));
            if (found) {
                m_sum->Edit();
            } else {
                m_sum->Append();
                for (const QString& f : {u"ProductId"_s, u"ProductCode"_s, u"ProductType"_s, u"ProductUnit"_s,
                                         u"ShopProductName"_s})
                    m_sum->FieldByName(f)->setAsString(text(f));
                if (m_billSpec.SumByDepot)
                    m_sum->FieldByName(u"DepotName"_s)->setAsString(text(u"DepotName"_s));
                // Quantity and total start at zero, so the additions below serve a new row and a
                // found one alike.
                m_sum->FieldByName(u"Quantity"_s)->setAsInteger(0);
                if (TField* t = m_sum->FindField(u"Total"_s)) t->setAsCurrency(Currency());
            }
            // A line without a quantity (a code's adjustment) is one item.
            const TField* lineQuantity = m_lines->FindField(u"Quantity"_s);
            const qint64 count = lineQuantity ? lineQuantity->AsLargeInt() : 1;
            const qint64 quantity = m_sum->FieldByName(u"Quantity"_s)->AsLargeInt() + count;
            m_sum->FieldByName(u"Quantity"_s)->setAsInteger(int(quantity));
            // Lines without a price (channel out and return bills) sum their quantities only.
            const TField* linePrice = m_lines->FindField(m_billSpec.PriceField);
            if (TField* sumTotal = m_sum->FindField(u"Total"_s)) {
                const Currency lineTotal =
                    linePrice ? FieldMoney(linePrice) * Currency::fromInt(count) : Currency();
                const Currency total = sumTotal->AsCurrency() + lineTotal;
                sumTotal->setAsCurrency(total);
                // The price shown is the average over the lines: 2 at 10.00 and 3 at 15.00 make
                // 65.00 for 5 pieces, so 13.00. A quantity of zero is left out to avoid dividing
                // by it.
                if (quantity != 0 && linePrice)
                    m_sum->FieldByName(u"Price"_s)
                        ->setAsBCD(TBcd::fromCurrency(total / Currency::fromInt(quantity)));
            }
            const QString code = SumCodeText();
            if (!code.isEmpty()) {
                TField* codes = m_sum->FieldByName(u"UniqueCode"_s);
                codes->setAsString(codes->AsString().isEmpty() ? code : codes->AsString() + u", "_s + code);
            }
            m_sum->Post();
        });
    }
    m_sum->setIndexFieldNames(u"ProductType;ShopProductName"_s);
    m_sum->First();
    m_sum->EnableControls();
}
