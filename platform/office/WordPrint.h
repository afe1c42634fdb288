#pragma once

// Fills a word-processing template: tags in angle brackets anywhere in the text take the master
// record's values (a tag runs from "<" to the nearest ">", so tags may be split over runs of
// different formats and several may share a paragraph); a tag "<" + detail name + "." + label +
// ">" in a table cell fills that column downward with the detail's records, and the tag's row is
// repeated (empty) so there is one row per record. A master tag that names no column asks
// OnGetImageEvent for a picture; without one the tag is removed. Details are filled first.
//
//   TWordPrint print;
//   print.setStyleFileName(cacheFolder + u"自定义OA合同.dotx"_s);
//   print.setMasterDataset(CdsRecord);
//   print.setOnGetImageEvent([&](const QString& CNName, QByteArray& JpegImage) { … });
//   print.AddDetailDataset(u"付款"_s, CdsPayments);
//   print.Generate();
//   print.ExportPdf(pdf);

#include "platform/data/ClientDataSet.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

class TWordDocument;

// Asked for the picture of a tag's label; leaves JpegImage empty when there is none.
using TOnGetImageEvent = std::function<void(const QString& CNName, QByteArray& JpegImage)>;

class TWordPrint {
public:
    TWordPrint();
    ~TWordPrint();
    TWordPrint(const TWordPrint&) = delete;
    TWordPrint& operator=(const TWordPrint&) = delete;

    TClientDataSet* MasterDataset() const { return m_masterDataset; }
    void setMasterDataset(TClientDataSet* Dataset) { m_masterDataset = Dataset; }
    QString StyleFileName() const { return m_styleFileName; }
    void setStyleFileName(const QString& FileName) { m_styleFileName = FileName; }
    void setOnGetImageEvent(TOnGetImageEvent Event) { m_onGetImageEvent = std::move(Event); }
    void AddDetailDataset(const QString& CNName, TClientDataSet* Dataset);
    void ClearDetailDatasets() { m_listDetailDataset.clear(); }

    // Builds the filled document (.dot/.doc templates are converted once by LibreOffice).
    void Generate();
    TWordDocument* Document() const { return m_doc.get(); }
    // .docx (or a template's extension, or .pdf).
    void SaveAs(const QString& DestFileName);
    void ExportPdf(const QString& PdfFileName);
    void Close();

    void FillMasterTags();
    void FillDetailTable(const QString& Name, TClientDataSet* Dataset);
    // The value as plain text, without display format (dates as yyyy-MM-dd [hh:mm:ss]), as a
    // document carries it (TWordDocument::documentText).
    static QString PlainText(const TField* Field);

    static constexpr int KTimeoutMs = 120000;

private:
    TWordDocument& doc();

    TClientDataSet* m_masterDataset = nullptr;
    QString m_styleFileName;
    TOnGetImageEvent m_onGetImageEvent;
    QList<QPair<QString, TClientDataSet*>> m_listDetailDataset;
    std::unique_ptr<TWordDocument> m_doc;
};
