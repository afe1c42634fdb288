/*
 * Lets the user pick a print template from a list held in memory, a copy of what the ERP service
 * returns for a filter. Open fills the list, HideItem may then take one name out, and a pick by
 * button, Enter or double click ends in ButtonSelectClick. They all share m_cdsResult and its
 * current row, which the grid shows through m_dsResult, so moving that cursor moves the user's
 * selection. Deleting a row touches this copy alone.
 */
#include "toolkit/FormSelectPrintStyle.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/GlobalDataSet.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/FormLayout.h"
#include "platform/ui/ScreenRoom.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/SumDBGrid.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Global may be null: the login is then looked up with OwningGlobal at each use, not here.
// m_global is a QPointer, so a login object destroyed earlier also reads as null and takes that
// path.
TFormSelectPrintStyle::TFormSelectPrintStyle(QWidget* Parent, TDmGlobal* Global)
    : TFormBase(Parent), m_global(Global) {
    setObjectName(u"FormSelectPrintStyle"_s);
    setWindowTitle(u"选择打印样式"_s);
    m_cdsResult = DeclareDataSet(this, u"CdsResult"_s,
                                 {
                                     {u"Sequence", u"序号", ftInteger},
                                     {u"FileName", u"文件名", ftWideString, 100},
                                     {u"AppendTime", u"发布时间", ftDateTime, 0, 0, u"yyyy-mm-dd hh:nn:ss"},
                                 });
    // Created empty at once, so the buttons, HideItem and FileNames have an open table to work on
    // even before Open runs.
    m_cdsResult->CreateDataSet();
    m_dsResult = new TDataSource(this);
    m_dsResult->setObjectName(u"DsResult"_s);
    m_dsResult->setDataSet(m_cdsResult);

    m_dbGrid = Make<TSumDBGrid>(u"DBGrid1"_s);
    m_dbGrid->setDataSource(m_dsResult);
    m_dbGrid->setReadOnly(true);
    m_dbGrid->AutoSort = false;
    m_dbGrid->setOptions(dgTitles | dgColLines | dgRowLines | dgRowSelect | dgAlwaysShowSelection);
    m_dbGrid->OnDblClick = [this](TSumDBGrid*) { RunGuarded([this] { ButtonSelectClick(); }); };
    m_buttonSelect = MakeButton(u"ButtonSelect"_s, u"选择 Enter"_s, [this] { ButtonSelectClick(); });
    m_buttonSelect->setDefault(true);
    m_buttonClose = MakeButton(u"ButtonClose"_s, u"关闭 Esc"_s, [this] { reject(); });

    auto* root = new QVBoxLayout(this);
    root->addWidget(MakeTitlePanel(this, u"选择打印样式"_s, this, [this] {
        (m_global ? *m_global : *OwningGlobal(this)).ShowHelpDoc(u"选择打印样式"_s);
    }));
    root->addWidget(m_dbGrid, 1);
    root->addLayout(ButtonRow({m_buttonSelect, m_buttonClose}));
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Takes nearly the full height of the screen but never less than 300: room for 900 gives 840,
    // room for 320 gives 300. Without a screen it is 600.
    resize(520, screen ? std::max(300, ScreenRoom(screen).height() - 60) : 600);

    // Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter, so both are
    // bound.
    BindKey(Qt::Key_Return, m_buttonSelect);
    BindKey(Qt::Key_Enter, m_buttonSelect);
}

// The service call, unpacking and sorting all come before m_cdsResult is closed, so a failed call
// raises with the previous list still in place.
void TFormSelectPrintStyle::Open(const QString& Filter) {
    TDmGlobal& g = m_global ? *m_global : *OwningGlobal(this);
    TClientDataSet list;
    list.setData(UnpackVariant(g.RIOErpWeb()->GetPrintStyle(g.LoginId(), Filter)).toByteArray());
    SortDataSet(&list, u"FileName Asc"_s);
    m_cdsResult->Close();
    m_cdsResult->CreateDataSet();
    m_cdsResult->setLogChanges(false);
    // Numbers follow the sorted order because rows are appended in it: the first template gets 1,
    // the second 2.
    int sequence = 0;
    for (list.First(); !list.Eof(); list.Next()) {
        m_cdsResult->Append();
        m_cdsResult->FieldByName(u"Sequence"_s)->setAsInteger(++sequence);
        m_cdsResult->FieldByName(u"FileName"_s)->setAsString(list.FieldByName(u"FileName"_s)->AsString());
        m_cdsResult->FieldByName(u"AppendTime"_s)
            ->setAsDateTime(list.FieldByName(u"AppendTime"_s)->AsDateTime());
        m_cdsResult->Post();
    }
    m_cdsResult->First();
    m_dbGrid->AutoColWidth();
}

// Needs Open first, as a later Open lists the name again. A name not listed removes nothing, but
// the rows are still renumbered and the first one made current. With 1, 2, 3 listed, hiding the
// second leaves 1, 2.
void TFormSelectPrintStyle::HideItem(const QString& FileName) {
    if (m_cdsResult->Locate(u"FileName"_s, FileName)) m_cdsResult->Delete();
    // The rows offered are numbered from 1 whatever was left out.
    int sequence = 0;
    for (m_cdsResult->First(); !m_cdsResult->Eof(); m_cdsResult->Next()) {
        m_cdsResult->Edit();
        m_cdsResult->FieldByName(u"Sequence"_s)->setAsInteger(++sequence);
        m_cdsResult->Post();
    }
    m_cdsResult->First();
}

// Const, yet it walks the shared cursor to the end; the bookmark puts the user's row back
// afterwards.
QStringList TFormSelectPrintStyle::FileNames() const {
    QStringList names;
    const auto bookmark = m_cdsResult->GetBookmark();
    for (m_cdsResult->First(); !m_cdsResult->Eof(); m_cdsResult->Next())
        names << m_cdsResult->FieldByName(u"FileName"_s)->AsString();
    if (m_cdsResult->BookmarkValid(bookmark)) m_cdsResult->GotoBookmark(bookmark);
    return names;
}

// OnSelect runs before the delete because it reads the chosen row from the dataset. If it raises,
// the row stays listed and the dialog stays open. With OnlyOnce off, the dialog remains for
// further picks.
void TFormSelectPrintStyle::ButtonSelectClick() {
    if (m_cdsResult->IsEmpty()) return;
    if (OnSelect) OnSelect(m_cdsResult);
    // A template once taken is not offered again.
    m_cdsResult->Delete();
    if (OnlyOnce) accept();
}

bool TFormSelectPrintStyle::FormKeyDown(int Key, Qt::KeyboardModifiers Modifiers) {
    // Plain Up and Down move the list's row wherever the focus is in the form, and count as
    // handled even on an empty list. With a modifier they go to the base form.
    if (Modifiers == Qt::NoModifier && (Key == Qt::Key_Up || Key == Qt::Key_Down)) {
        if (!m_cdsResult->IsEmpty()) Key == Qt::Key_Up ? m_cdsResult->Prior() : m_cdsResult->Next();
        return true;
    }
    return TFormBase::FormKeyDown(Key, Modifiers);
}
