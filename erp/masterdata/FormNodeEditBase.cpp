/*
 * Gives an edit dialog its shop row and writes the picked shop into the record. The F6 button or
 * key opens the picker, whose callback leads to NodeSelected, and that puts the id and the name
 * into the dialog's dataset together.
 */
#include "erp/masterdata/FormNodeEditBase.h"

#include "erp/masterdata/DmAddressBook.h"
#include "erp/masterdata/FormSelectAddressBook.h"
#include "platform/data/ClientDataSet.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QToolButton>

using namespace Qt::StringLiterals;

void TFormNodeEditBase::AddNodeField(QGridLayout* Grid) {
    auto* box = Make<QWidget>(u"PanelNode"_s);
    m_dbEditNodeName = MakeDB<TDBEdit>(u"DBEditNodeName"_s, u"NodeName"_s, box);
    m_dbEditNodeName->setReadOnly(true);
    m_buttonNode = MakeToolButton(
        u"ButtonNode"_s, u"F6"_s, [this] { ButtonNodeClick(); }, box);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_dbEditNodeName, 1);
    row->addWidget(m_buttonNode);
    AddField(Grid, u"所属门店"_s, box, QString(), true);
    BindKey(Qt::Key_F6, m_buttonNode);
}

void TFormNodeEditBase::ButtonNodeClick() {
    TClientDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return;
    const QString current = ds->FieldByName(u"NodeId"_s)->AsString();
    // Hiding the current shop means any row offered is a real change. Choose runs modally, so the
    // callback capturing this ends before the method does.
    TFormSelectAddressBook::Choose(this, AddressBookNode,
                                   [this](TClientDataSet* CdsResult) { NodeSelected(CdsResult); },
                                   {.OnlyOnce = true, .Hide = {current}});
    // Runs after a cancelled picker too, because the result of Choose is not looked at.
    PostTabAndProcess();
}

void TFormNodeEditBase::NodeSelected(TClientDataSet* CdsResult) {
    TClientDataSet* ds = DataSet();
    const QString id = CdsResult->FieldByName(u"AddressBookId"_s)->AsString();
    // Returning before Edit keeps an unchanged record from being put into edit state.
    if (id == ds->FieldByName(u"NodeId"_s)->AsString()) return;
    if (ds->State() != dsEdit && ds->State() != dsInsert) ds->Edit();
    ds->FieldByName(u"NodeId"_s)->setAsString(id);
    ds->FieldByName(u"NodeName"_s)->setAsString(CdsResult->FieldByName(u"AddressBookName"_s)->AsString());
}
