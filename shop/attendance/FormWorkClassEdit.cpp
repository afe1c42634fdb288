/*
 * Builds the edit page of a shift from controls bound by field name to the data source
 * DsWorkClass. The constructor lays them out, and loading and saving are left to TFormEditBase,
 * which calls back through FocusFirst.
 */
#include "shop/attendance/FormWorkClassEdit.h"

#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "platform/dbctrls/DBMemo.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

TFormWorkClassEdit::TFormWorkClassEdit(QWidget* Parent) : TFormEditBase(Parent, u"班次"_s, u"DsWorkClass"_s) {
    setObjectName(u"FormWorkClassEdit"_s);
    QGridLayout* grid = BodyGrid(u"TabSheetBasic"_s, u"基本信息"_s);
    m_dbEditClassName = MakeDB<TDBEdit>(u"DBEditClassName"_s, u"WorkClassName"_s);
    AddField(grid, u"班次名称"_s, m_dbEditClassName,
             u"例如：日班、夜班 （适应于门店）、正班 （适应于总部）"_s, true);
    // Hour and minute side by side after the time's caption.
    auto time = [this, grid](const QString& caption, const QString& hourName, const QString& hourField,
                             const QString& minuteName, const QString& minuteField) {
        // AddField takes one control per caption, so both editors and their unit labels share a
        // container, which goes into the grid as one widget.
        auto* box = new QWidget(this);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(MakeDB<TDBEdit>(hourName, hourField, box));
        row->addWidget(new QLabel(u"时"_s, box));
        row->addWidget(MakeDB<TDBEdit>(minuteName, minuteField, box));
        row->addWidget(new QLabel(u"分"_s, box));
        AddField(grid, caption, box, QString(), true);
    };
    // Hour and minute are separate fields: a start of 8:30 is FromH 8 and FromM 30.
    time(u"上班时间"_s, u"DBEditFromH"_s, u"FromH"_s, u"DBEditFromM"_s, u"FromM"_s);
    time(u"下班时间"_s, u"DBEditToH"_s, u"ToH"_s, u"DBEditToM"_s, u"ToM"_s);
    AddField(grid, u"备注"_s, MakeDB<TDBMemo>(u"DBMemo1"_s, u"Note"_s));
    resize(560, 360);
}

void TFormWorkClassEdit::FocusFirst() {
    m_dbEditClassName->setFocus();
}
