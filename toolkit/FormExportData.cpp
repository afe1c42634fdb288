/*
 * Asks for a file name and a format, then hands the source grid to the matching writer. A proposed
 * name and a typed name are treated differently: SafeFileName silently strips what ShortFileName
 * may not contain when the dialog first appears, while ButtonOkClick refuses bad characters in
 * what the user typed and keeps the dialog open. The caller sets ShortFileName before the first
 * show and the grid before confirming; the path can be read from TargetFileName once the export
 * succeeded.
 */
#include "toolkit/FormExportData.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "platform/base/Errors.h"
#include "platform/system/Folders.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/FormLayout.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/DataSetToText.h"
#include "toolkit/DatasetToExcel.h"
#include "toolkit/SumDBGrid.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Characters no file name may hold besides those FindSpecialChar reports.
bool IsUnsafeFileChar(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0)) return true;
    // Format characters and the line and paragraph separators are mostly invisible, so a name
    // holding one would look like another name.
    if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
        c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
        return true;
    return QStringView(u"\\/<>:\"|?*").contains(c);
}

QString UnsafeCharName(QChar c) {
    // A character that can't be seen would leave the error message blank at its end, so it is
    // named in words; others are shown as they are.
    if (c.unicode() < 0x20 || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
        c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph ||
        c.unicode() == 0x7f)
        return u"控制字符"_s;
    return QString(c);
}

QLabel* ColoredLabel(QWidget* Parent, const QString& Text, const QString& Color) {
    QLabel* l = MakeLabel(Parent, Text);
    l->setStyleSheet(u"color: "_s + Color + u";"_s);
    return l;
}

} // namespace

QString TFormExportData::SafeFileName(const QString& Name) {
    QString s = Name;
    QString found;
    // Each pass removes every occurrence of the one character reported, until none is reported. A
    // blank is reported as the word 空格, so it has to be turned back into a real blank, or nothing
    // would be removed and the loop wouldn't end.
    while (FindSpecialChar(s, found))
        s.remove(found == u"空格"_s ? u" "_s : found);
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        if (!IsUnsafeFileChar(c)) out.append(c);
    }
    out = out.trimmed();
    // Without "." in the name no ".." can remain; keep names short enough for every file system.
    out.remove(u'.');
    if (out.size() > 100) out.truncate(100);
    // Tested last because each step above can empty the name: "../.." loses its slashes and dots
    // and becomes 导出数据, while "A/B.xls" becomes "ABxls".
    if (out.isEmpty()) out = u"导出数据"_s;
    return out;
}

TFormExportData::TFormExportData(QWidget* Parent) : TFormBase(Parent) {
    setObjectName(u"FormExportData"_s);
    setWindowTitle(u"导出数据"_s);
    setSizeGripEnabled(false);

    m_editFileName = MakeNamed<QLineEdit>(this, u"EditFileName"_s);
    m_radioButtonXls = MakeNamed<QRadioButton>(this, u"RadioButtonXls"_s);
    m_radioButtonXls->setText(u"Excel 文件"_s);
    m_radioButtonXls->setChecked(true);
    m_radioButtonTxt = MakeNamed<QRadioButton>(this, u"RadioButtonTxt"_s);
    m_radioButtonTxt->setText(u"文本文件"_s);
    m_buttonOk = MakeButton(u"ButtonOk"_s, u"确定"_s, [this] { ButtonOkClick(); });
    m_buttonOk->setDefault(true);
    m_buttonCancel = MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { ButtonCancelClick(); });
    m_speedButtonShowHelp =
        MakeToolButton(u"SpeedButtonShowHelp"_s, u"使用帮助"_s, [this] { SpeedButtonShowHelpClick(); });

    auto* root = new QVBoxLayout(this);
    root->addLayout(ButtonRow({m_speedButtonShowHelp}));
    auto* form = new QFormLayout;
    AddRow(form, u"文件名"_s, m_editFileName);
    root->addLayout(form);
    auto* kind = new QGroupBox(u"文件类型"_s, this);
    auto* kindLayout = new QVBoxLayout(kind);
    // The layout makes both radio buttons children of the group box, and sibling radio buttons
    // exclude each other, so ButtonOkClick needs to ask only one of them.
    kindLayout->addWidget(m_radioButtonXls);
    kindLayout->addWidget(MakeLabel(kind, u"优点：保存后可以直接用Excel打开。"_s));
    kindLayout->addWidget(MakeLabel(kind, u"不足：如果数据比较多，导出需要较长的时间。"_s));
    kindLayout->addWidget(m_radioButtonTxt);
    kindLayout->addWidget(MakeLabel(kind, u"优点：导出速度非常快。"_s));
    kindLayout->addWidget(MakeLabel(kind, u"不足：需要手工进一步转换为Excel文件，具体参阅使用帮助。"_s));
    root->addWidget(kind);
    root->addWidget(ColoredLabel(this, u"如果数据量比较大，建议导出为文本文件。"_s, u"red"_s));
    root->addWidget(ColoredLabel(this, u"文件保存在桌面。"_s, u"purple"_s));
    root->addLayout(ButtonRow({m_buttonOk, m_buttonCancel}));
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // QDialog already answers Escape with reject(), which is what "取消" does.
}

void TFormExportData::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // Fills in the name on the first show only, so hiding and showing the dialog again keeps what
    // the user typed.
    if (!m_shown) FormShow();
}

void TFormExportData::FormShow() {
    m_shown = true;
    m_editFileName->setText(SafeFileName(ShortFileName));
}

void TFormExportData::ButtonOkClick() {
    const QString name = m_editFileName->text().trimmed();
    m_editFileName->setText(name);
    QString found;
    // The checks run before the target path is built, and each puts the focus back on the name
    // before it throws, so the user can correct it at once. A dot is not among IsUnsafeFileChar's
    // characters, and the extension is appended to whatever was typed.
    if (FindSpecialChar(name, found)) {
        m_editFileName->setFocus();
        throw EKvoError(u"文件名不能包含特殊字符 "_s + found);
    }
    for (QChar c : name) {
        if (IsUnsafeFileChar(c)) {
            m_editFileName->setFocus();
            throw EKvoError(u"文件名不能包含特殊字符 "_s + UnsafeCharName(c));
        }
    }
    if (name.isEmpty()) {
        m_editFileName->setFocus();
        throw EKvoError(u"文件名不能空白"_s);
    }
    const QString folder = WithTrailingSeparator(TargetFolder.isEmpty() ? GetDesktopFolder() : TargetFolder);
    const bool xls = m_radioButtonXls->isChecked();
    const QString target = folder + name + (xls ? u".xls"_s : u".txt"_s);
    // Declining to overwrite returns without closing, so another name can be entered.
    if (QFileInfo::exists(target) && !MessageBoxQuestion(u"文件已存在，确定要覆盖吗？"_s)) return;

    {
        // The inner block ends the hourglass before the dialog is accepted.
        THourGlass hourGlass({m_sourceSumDBGrid, m_buttonOk, m_buttonCancel});
        // Lets pending repaints through before the long export, while clicks and keys are held
        // back so that a second 确定 can't start an export inside this one.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (xls) {
            TDatasetToExcel writer;
            writer.SumDBGrid = m_sourceSumDBGrid;
            writer.FileName = target;
            writer.Execute();
        } else {
            TDataSetToText writer;
            writer.SumDBGrid = m_sourceSumDBGrid;
            writer.FileName = target;
            writer.Execute();
        }
    }
    // Reached only if the writer returned normally: an exception leaves the previous target in
    // place and the dialog open.
    m_target = target;
    accept();
}

void TFormExportData::ButtonCancelClick() {
    reject();
}

void TFormExportData::SpeedButtonShowHelpClick() {
    // The form's own login object takes precedence over the global one; with neither there is no
    // help to show.
    TDmGlobal* g = Global ? Global : DmGlobal;
    if (!g) throw EKvoError(u"帮助文档不可用"_s);
    g->ShowHelpDoc(u"导出数据"_s);
}
