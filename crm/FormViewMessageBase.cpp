/*
 * Shows a conversation as a column of widgets and keeps its rows in a client data set beside them.
 * A derived view resets the box, loads the rows and adds messages one by one; the base draws them
 * and calls virtual hooks for names, sides, links, attachments and rights. A static map ties text,
 * link and file widgets to their message, so the menu and the copy command can get the message
 * back from a widget. Entries must leave that map before their widget dies. Export works from the
 * rows, not from the widgets.
 */
#include "crm/FormViewMessageBase.h"

#include "core/Global.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/ModalSeam.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <map>

using namespace Qt::StringLiterals;

namespace {

const char* const KindProperty = "ItemKind";

// The keys are plain addresses, shared by all open views. An entry left behind after its widget is
// deleted could be taken for the message of a later widget at the same address.
QMap<const QWidget*, TMessageItem>& itemData() {
    static QMap<const QWidget*, TMessageItem> data;
    return data;
}

} // namespace

TFormViewMessageBase::TFormViewMessageBase(QWidget* Parent) : TFormBase(Parent) {
    resize(560, 620);
    m_cdsMsg = new TClientDataSet(this);
    m_cdsMsg->setObjectName(u"CdsMsg"_s);

    auto* layout = new QVBoxLayout(this);
    auto* top = m_top = new QHBoxLayout;
    LabelTitle = Make<QLabel>(u"LabelTitle"_s);
    QFont f = LabelTitle->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    LabelTitle->setFont(f);
    top->addWidget(LabelTitle, 1);
    ToolButtonClear = MakeToolButton(u"ToolButtonClear"_s, u"清空"_s, [this] { ToolButtonClearClick(); });
    ToolButtonExport = MakeToolButton(u"ToolButtonExport"_s, u"导出"_s, [this] { ToolButtonExportClick(); });
    top->addWidget(ToolButtonClear);
    top->addWidget(ToolButtonExport);
    layout->addLayout(top);

    ScrollBox1 = Make<QScrollArea>(u"ScrollBox1"_s);
    ScrollBox1->setWidgetResizable(true);
    m_content = new QWidget(ScrollBox1);
    m_content->setObjectName(u"ScrollBoxContent"_s);
    m_items = new QVBoxLayout(m_content);
    m_items->setContentsMargins(20, 0, 20, 20);
    m_items->setSpacing(0);
    // This stretch stays the last element and pushes the items to the top. New elements are
    // therefore inserted at count() - 1, just before it.
    m_items->addStretch(1);
    ScrollBox1->setWidget(m_content);
    layout->addWidget(ScrollBox1, 1);

    PanelSend = Make<QWidget>(u"PanelSend"_s);
    SendLayout = new QVBoxLayout(PanelSend);
    SendLayout->setContentsMargins(0, 0, 0, 0);
    MemoMsg = Make<QPlainTextEdit>(u"MemoMsg"_s, PanelSend);
    MemoMsg->setFixedHeight(80);
    SendLayout->addWidget(MemoMsg);
    auto* sendRow = new QHBoxLayout;
    sendRow->setObjectName(u"SendRow"_s);
    sendRow->addStretch(1);
    ButtonSend = MakeButton(
        u"ButtonSend"_s, u"发送"_s, [this] { ButtonSendClick(); }, PanelSend);
    ButtonSend->setDefault(true);
    sendRow->addWidget(ButtonSend);
    SendLayout->addLayout(sendRow);
    layout->addWidget(PanelSend);
    // Enter sends (the default button); Shift+Enter starts a new line.
    BindKey(Qt::Key_Return, ButtonSend);
    // Qt reports the keypad's Enter as a key of its own, so it needs a second binding.
    BindKey(Qt::Key_Enter, ButtonSend);
}

TFormViewMessageBase::~TFormViewMessageBase() {
    // The child widgets still exist here, as QWidget deletes them only after this body. Only this
    // view's entries are removed; other views may have theirs in the same map.
    for (QWidget* w : m_content->findChildren<QWidget*>())
        itemData().remove(w);
}

std::function<void(const QString&)>& TFormViewMessageBase::ShellOpen() {
    // Returned by reference, so assigning to the result replaces the opener for the whole program.
    static std::function<void(const QString&)> open = [](const QString& Path) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(Path));
    };
    return open;
}

QString TFormViewMessageBase::SafeFileName(const QString& Name) {
    QString n = Name;
    // Cuts after the last separator of either kind: "a\b/c.txt" gives "c.txt". With no separator
    // both searches give -1, and the whole name is kept.
    n = n.mid(std::max(n.lastIndexOf(u'/'), n.lastIndexOf(u'\\')) + 1);
    static const QString refused = u"<>:\"|?*$`;&"_s;
    QString out;
    for (QChar c : n)
        if (c.unicode() >= 0x20 && c != QChar(0x7f) && !refused.contains(c)) out += c;
    out = out.trimmed();
    // Removes a mixed run such as ".-." too, since a leading dot hides a file on Unix and a
    // leading dash reads as an option. Blanks this uncovers are trimmed afterwards.
    while (out.startsWith(u'.') || out.startsWith(u'-'))
        out.remove(0, 1);
    out = out.trimmed();
    if (out.size() > 100) {
        // Keep the extension when cutting.
        const int dot = out.lastIndexOf(u'.');
        // An extension counts only up to 10 characters with its dot. A 120-character name ending
        // in ".pdf" keeps its first 96 characters plus these 4, which makes 100; a longer ending
        // is cut like the rest.
        const QString ext = dot > 0 && out.size() - dot <= 10 ? out.mid(dot) : QString();
        out = out.left(100 - ext.size()) + ext;
    }
    return out.isEmpty() ? u"附件"_s : out;
}

void TFormViewMessageBase::AddToolButton(QToolButton* Button) {
    m_top->addWidget(Button);
}

void TFormViewMessageBase::SetKey(const QString& Key, const QString& Title) {
    m_key = Key;
    LabelTitle->setText(Title);
    setWindowTitle(Title);
}

QList<QWidget*> TFormViewMessageBase::Items() const {
    QList<QWidget*> out;
    // The layout also holds gaps and the stretch, whose widget() is null; they are skipped.
    for (int i = 0; i < m_items->count(); ++i)
        if (QWidget* w = m_items->itemAt(i)->widget()) out << w;
    return out;
}

void TFormViewMessageBase::ResetItems(const QVariant& Packed) {
    // Everything but the closing stretch: items and the gaps between them.
    while (m_items->count() > 1) {
        QLayoutItem* item = m_items->takeAt(0);
        // takeAt hands over only the layout item. The widget belongs to the content widget and is
        // deleted separately, after its map entry is gone.
        if (QWidget* w = item->widget()) {
            itemData().remove(w);
            delete w;
        }
        delete item;
    }
    // Forgetting the day makes the next message start with a date line again.
    m_lastDate = QDate();
    m_cdsMsg->Close();
    const QVariant data = UnpackVariant(Packed);
    if (!data.isNull()) m_cdsMsg->setData(data.toByteArray());
    // A null packet leaves the data set closed, which is why other methods test Active() before
    // reading it.
    if (m_cdsMsg->Active()) m_cdsMsg->setIndexFieldNames(u"AppendTime"_s);
}

void TFormViewMessageBase::AppendRows(const QVariant& Packed) {
    const QVariant data = UnpackVariant(Packed);
    if (data.isNull()) return;
    TClientDataSet rows;
    rows.setData(data.toByteArray());
    if (!m_cdsMsg->Active()) {
        // With no data set open, the packet itself becomes the data, structure included, so there
        // is nothing to append.
        m_cdsMsg->setData(data.toByteArray());
        m_cdsMsg->setIndexFieldNames(u"AppendTime"_s);
        return;
    }
    for (rows.First(); !rows.Eof(); rows.Next()) {
        m_cdsMsg->Append();
        for (int i = 0; i < rows.FieldCount(); ++i) {
            // Fields are matched by name, so the packet may have another column order; columns the
            // data set lacks are skipped.
            TField* to = m_cdsMsg->FindField(rows.Fields()->Fields(i)->FieldName());
            if (to) to->setValue(rows.Fields()->Fields(i)->Value());
        }
        m_cdsMsg->Post();
    }
    // Makes the appended rows part of the base data instead of leaving them as pending inserts.
    m_cdsMsg->MergeChangeLog();
}

void TFormViewMessageBase::AddDateItem(const QDate& Day) {
    auto* line = new QLabel(Day.toString(u"yyyy年M月d日"_s) + u" "_s + GetWeekDayName(Day), m_content);
    line->setObjectName(u"DateItem"_s);
    line->setProperty(KindProperty, u"date"_s);
    line->setAlignment(Qt::AlignCenter);
    QFont f = line->font();
    f.setBold(true);
    f.setPointSize(11);
    line->setFont(f);
    line->setFixedHeight(25);
    line->setAutoFillBackground(true);
    line->setContentsMargins(0, 0, 0, 0);
    m_items->insertSpacing(m_items->count() - 1, 20);
    m_items->insertWidget(m_items->count() - 1, line);
    // Remembered so that AddMessageItem can tell when the day changes.
    m_lastDate = Day;
}

void TFormViewMessageBase::AddMessageItem(const TMessageItem& Item) {
    // Checked before anything is created, so a wrong direction leaves the box unchanged.
    if (Item.Direction != u"发送" && Item.Direction != u"接收")
        throw EKvoError(u"错误的消息方向: "_s + Item.Direction);
    // Compares only with the day of the last date line, so messages must come in time order: two
    // of 1 May and one of 2 May give two date lines, while mixed days would repeat them.
    if (!m_lastDate.isValid() || Item.Time.date() != m_lastDate) AddDateItem(Item.Time.date());
    const auto add = [this](QWidget* w, int gap, bool wraps = false) {
        m_items->insertSpacing(m_items->count() - 1, gap);
        // A wrapped text takes the row without an alignment: the box then gives it the height
        // its lines need at the width it gets (an aligned item is given its one-line height).
        if (wraps)
            m_items->insertWidget(m_items->count() - 1, w);
        else
            m_items->insertWidget(m_items->count() - 1, w, 0, Qt::AlignLeft);
    };
    auto* header = new QLabel(HeaderName(Item) + u" "_s + Item.Time.toString(u"hh:mm:ss"_s), m_content);
    header->setObjectName(u"HeaderItem"_s);
    header->setProperty(KindProperty, u"header"_s);
    header->setStyleSheet(IsOwnSide(Item) ? u"color: green;"_s : u"color: blue;"_s);
    add(header, 20);
    if (!Item.Text.isEmpty()) {
        // The label holds the text with break points; the map entry below keeps the original for
        // copying.
        auto* text = new QLabel(Breakable(Item.Text), m_content);
        text->setObjectName(u"TextItem"_s);
        text->setProperty(KindProperty, u"text"_s);
        text->setProperty("Unread", Item.Unread);
        text->setWordWrap(true);
        text->setTextFormat(Qt::PlainText);
        text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        if (Item.Unread) {
            text->setAutoFillBackground(true);
            text->setStyleSheet(u"background-color: yellow;"_s);
        }
        // The menu needs both this filter and the map entry. Headers and date lines have neither,
        // so a click on them opens no menu.
        text->installEventFilter(this);
        itemData().insert(text, Item);
        add(text, 5, true);
    }
    if (!Item.AppName.isEmpty()) {
        auto* link = new QPushButton(Item.ModuleName, m_content);
        link->setObjectName(u"LinkItem"_s);
        link->setProperty(KindProperty, u"link"_s);
        link->setFixedSize(150, 25);
        itemData().insert(link, Item);
        // The message is captured by value, because the parameter is only a reference and the
        // click comes long after this call.
        ConnectGuarded(link, &QPushButton::clicked, this, [this, Item] { OpenLink(Item); });
        add(link, 5);
    }
    if (!Item.FileName.isEmpty()) {
        auto* file = new QPushButton(Item.FileName, m_content);
        file->setObjectName(u"FileItem"_s);
        file->setProperty(KindProperty, u"file"_s);
        file->setFixedSize(200, 25);
        itemData().insert(file, Item);
        ConnectGuarded(file, &QPushButton::clicked, this, [this, Item] { SaveAttachment(Item); });
        add(file, 5);
    }
}

void TFormViewMessageBase::ScrollToBottom() {
    // Lets pending layout work run first, so that the scroll bar's maximum includes new items.
    // User input is held back, so no click or key is handled in the middle of this.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_content->adjustSize();
    ScrollBox1->verticalScrollBar()->setValue(ScrollBox1->verticalScrollBar()->maximum());
}

void TFormViewMessageBase::showEvent(QShowEvent* Event) {
    TFormBase::showEvent(Event);
    // Only the first showing scrolls down; showing the view again keeps the reader's position.
    if (!m_firstActivation) return;
    m_firstActivation = false;
    ScrollToBottom();
}

void TFormViewMessageBase::CopyItem(QLabel* Item) {
    // The message as it was written, without the break points added for showing it.
    if (Item)
        QApplication::clipboard()->setText(itemData().contains(Item) ? ItemOf(Item).Text : Item->text());
}

QString TFormViewMessageBase::Breakable(const QString& Text) {
    // Lines break between words; a run without a blank (a link, a code, a long number) gets
    // invisible break points so it wraps too instead of running out of the box.
    constexpr int KLongRun = 24;
    QString out;
    out.reserve(Text.size());
    int run = 0;
    for (QChar c : Text) {
        // The 25th character of an unbroken run gets a break point before it and counts as the
        // first of the next run, so 60 characters are split before the 25th and the 49th. A low
        // surrogate is passed over so that a pair stays whole; the break then falls before the
        // next character.
        if (c.isSpace()) {
            run = 0;
        } else if (++run > KLongRun && !c.isLowSurrogate()) {
            out += QChar(0x200B);
            run = 1;
        }
        out += c;
    }
    return out;
}

// Does nothing by default; a view that answers true from MayDelete() overrides it to make the menu
// command work.
void TFormViewMessageBase::DeleteItem(QLabel*) {}

void TFormViewMessageBase::ToolButtonClearClick() {
    // Comes first, so a user without the right gets the error even when the conversation is empty.
    CheckClearRight();
    if (!m_cdsMsg->Active() || m_cdsMsg->IsEmpty()) return;
    if (!MessageBoxQuestion(u"确定要清空当前的消息吗?"_s)) return;
    ClearConversation();
    m_dataChanged = true;
    // The view closes as rejected although the clearing took place; DataChanged() is what tells
    // the caller to refresh.
    reject();
}

void TFormViewMessageBase::ToolButtonExportClick() {
    if (!m_cdsMsg->Active() || m_cdsMsg->IsEmpty()) return;
    const QString folder = BrowseFolder();
    if (folder.isEmpty()) return;
    if (!QDir().mkpath(folder)) throw EKvoError(u"无法创建文件夹: "_s + folder);
    const QString path = QDir(folder).filePath(
        u"消息-"_s + QDateTime::currentDateTime().toString(u"yyyy年MM月dd日hh时mm分ss秒"_s) + u".txt"_s);
    QString text;
    TClientDataSet rows;
    rows.CloneCursor(m_cdsMsg, true);
    rows.setIndexFieldNames(u"AppendTime"_s);
    for (rows.First(); !rows.Eof(); rows.Next()) {
        // ExportWriter() reads the current row of m_cdsMsg, so that data set has to follow the
        // clone row by row. It is left on the last exported row.
        m_cdsMsg->Locate(u"Id"_s, rows.FieldByName(u"Id"_s)->Value());
        text += ExportWriter() + u" "_s +
                rows.FieldByName(u"AppendTime"_s)->AsDateTime().toString(u"yyyy-MM-dd hh:mm:ss"_s) + u"\n"_s;
        text += rows.FieldByName(u"Msg"_s)->AsString() + u"\n\n"_s;
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text.toUtf8()) < 0)
        throw EKvoError(u"无法写入文件: "_s + path);
    f.close();
    // Reached only after the file has been written and closed, so the desktop opens the complete
    // text.
    ShellOpen()(path);
}

bool TFormViewMessageBase::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::MouseButtonPress) {
        // Being in the map is what marks a label as a message text; a press of any mouse button on
        // it opens the menu.
        if (auto* label = qobject_cast<QLabel*>(Watched); label && itemData().contains(label)) {
            auto* menu = new QMenu(this);
            // popup() returns at once, so the menu cannot be a local variable; it deletes itself
            // when closed.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->addAction(u"复制"_s, this, [this, label] { CopyItem(label); });
            if (MayDelete())
                menu->addAction(u"删除"_s, this, [this, label] {
                    // Exceptions must not pass through Qt's event handling, so a failed deletion
                    // is reported here.
                    try {
                        DeleteItem(label);
                    } catch (const std::exception& e) {
                        HandleApplicationError(e);
                    }
                });
            menu->popup(static_cast<QMouseEvent*>(Event)->globalPosition().toPoint());
            return true;
        }
    }
    return TFormBase::eventFilter(Watched, Event);
}

TMessageItem TFormViewMessageBase::ItemOf(const QWidget* Widget) {
    // A widget without an entry gives an empty message with Id 0, not an error.
    return itemData().value(Widget);
}
