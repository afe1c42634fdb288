#pragma once

// The common routines of the whole client: the data-packet codec and small text, folder,
// machine, date, tree and picture helpers. They hold no state.

#include "platform/system/FileVersion.h" // GetFileVersionText

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

using namespace Qt::StringLiterals;

class QBuffer;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

// The head office among the company's shops.
inline const QString RootNodeId = u"{88888888-8888-8888-8888-888888888888}"_s;

// ---- Data packets ----------------------------------------------------------------------------
// A packet on the wire is a byte array holding a zlib stream (default level, 15-bit window) of a
// client data-set packet. A null QVariant means "no data" and passes both ways unchanged; any
// value that is not a QByteArray raises EVariantError.

// Unpacked packets larger than this are refused (a packet that inflates without bound).
inline constexpr qsizetype MaxUnpackedSize = qsizetype(1) << 30;

QVariant PackVariant(const QVariant& Data);
// Corrupt or truncated data raises ECompressionError with zlib's message.
QVariant UnpackVariant(const QVariant& Data);

// The zlib stream of Data.
QByteArray CompressBytes(const QByteArray& Data);
// Data's zlib stream inflated; ECompressionError when corrupt, truncated or above Limit bytes.
QByteArray DecompressBytes(const QByteArray& Data, qsizetype Limit = MaxUnpackedSize);

// Clears Stream (opening it when closed), writes the bytes of Data and rewinds it.
void VariantToStream(const QVariant& Data, QBuffer& Stream);
// The whole content of Stream as a byte array; Stream is rewound.
QVariant StreamToVariant(QBuffer& Stream);
// The whole of Source compressed / decompressed, written at Dest's position; both rewound.
void CompressStream(QBuffer& Source, QBuffer& Dest);
void DecompressStream(QBuffer& Source, QBuffer& Dest);

// ---- Texts -----------------------------------------------------------------------------------
// Trims characters up to U+0020 (blanks, tabs, line breaks, control characters) at both ends.
QString TrimBlanks(const QString& Text);

// List := the pieces of Text between Delimiters (empty pieces kept, a trailing empty one dropped).
void SplitToList(const QString& Delimiter, const QString& Text, QStringList& List);
// Text with SubText removed until it no longer occurs.
QString RemoveAll(const QString& SubText, const QString& Text);
// The text before / after the first Delimiter; empty when it does not occur.
QString LeftOf(const QString& Delimiter, const QString& Text);
QString RightOf(const QString& Delimiter, const QString& Text);
// True with Found = the first special character Text contains ("空格" for the blank).
bool FindSpecialChar(const QString& Text, QString& Found);
// List := the mobile numbers (11 digits beginning 13, 15, 17 or 18) written in Text, in order.
void ExtractMobiles(const QString& Text, QStringList& List);
// Exactly 11 ASCII digits, the first "1".
bool IsMobile(const QString& Text);
// "星期天" … "星期六".
QString GetWeekDayName(const QDate& Date);

// The saved-password scramble with Key (non-empty; printable ASCII). EKvoError for an empty key.
QString ScrambleText(const QString& Text, const QString& Key);
QString UnscrambleText(const QString& Scrambled, const QString& Key);

// WithBraces: a 36-character GUID gets its braces; without: a braced GUID loses them. Anything
// else comes back unchanged.
QString FormatGuid(const QString& Text, bool WithBraces);

// Dates typed or pasted in free form ("2017年5月3日 星期三 下午 3:20", "2017/5/3 15:20:00",
// "17/5/3"); EConvertError for text that is no date.
QDateTime ParseDateTimeText(const QString& Text);

// "省:市/市,省:市…", the fixed province and city table.
QString GetProvinceCities();

// ---- Folders and this computer -----------------------------------------------------------------
// Folders end in "/".
QString GetTempFolder();
QString GetDesktopFolder();
// The folder dialog "请选择文件夹："; the chosen folder, or empty when cancelled.
QString BrowseFolder();
QString GetLocalComputerName();
QString GetLocalIpList();
QString GetMacAddress();
int CountProcesses(const QString& ExeFileName);

// ---- Trees and pictures ----------------------------------------------------------------------
// Node or its first descendant on Level (roots are level 0) whose text (column 0) equals Text
// ignoring case (Exact) or contains it ignoring case; nullptr when none.
QTreeWidgetItem* FindTreeNodeIn(QTreeWidgetItem* Node, const QString& Text, int Level, bool Exact);
// The first such node of the whole tree, parents before children.
QTreeWidgetItem* FindTreeNode(QTreeWidget* TreeView, const QString& Text, int Level, bool Exact);

// Shrinks the JPEG in Jpeg to fit MaxWidth × MaxHeight, keeping its proportions (re-encoded);
// a picture that fits stays as it is. EKvoError when it is no readable JPEG.
void FitJpeg(QByteArray& Jpeg, int MaxWidth, int MaxHeight);
// Sizes the label to its picture when that fits, else to the picture shrunk to fit, stretched.
void FitImage(QLabel* Image, int MaxWidth, int MaxHeight);

#include "core/GlobalDataSet.h"
