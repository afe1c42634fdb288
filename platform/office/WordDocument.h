#pragma once

// A word-processing document (.docx/.dotx/.dotm) as the template filler and the default-template
// builder need it: the main part as an XML tree, text found and replaced across the runs of a
// paragraph keeping the formatting of the run where the text starts, table rows copied, pictures
// added. Every other part of the file is kept byte for byte. Legacy .doc/.dot files are converted
// by LibreOffice first.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <pugixml.hpp>

#include <memory>
#include <vector>

class TXlsxPackageReader;

class TWordDocument {
public:
    // A new, empty document.
    TWordDocument();
    ~TWordDocument();
    TWordDocument(const TWordDocument&) = delete;
    TWordDocument& operator=(const TWordDocument&) = delete;

    // Opens by content; legacy files go through LibreOffice. Throws EOfficeError naming the file.
    static std::unique_ptr<TWordDocument> open(const QString& fileName, int timeoutMs = 120000);
    static std::unique_ptr<TWordDocument> fromData(const QByteArray& data, const QString& displayName);

    // The main part and its body. Elements carry the prefix `prefix()` (normally "w:").
    pugi::xml_node body();
    const std::string& prefix() const { return m_prefix; }
    // Element name with the document's prefix: tag("tbl") == "w:tbl".
    std::string tag(const char* local) const { return m_prefix + local; }

    // Every paragraph of the body in document order, also those in tables and text boxes.
    std::vector<pugi::xml_node> paragraphs();
    // The text a paragraph shows (tabs as "\t", breaks as "\n").
    static QString paragraphText(pugi::xml_node paragraph);
    // The body's text: one line per paragraph.
    QString text();
    // Tables of the body in order: rows of cell texts (a cell's paragraphs joined by "\n").
    QList<QList<QStringList>> tables();

    // The text as a document can carry it: line ends of every kind ("\r\n", "\r", a vertical
    // tab as pasted from Word, a form feed, U+2028/9) become "\n", other control characters and
    // non-characters are dropped. Tabs stay.
    static QString documentText(const QString& text);
    // Replaces `length` characters of the paragraph's text from `start` with `with`, inside the
    // run where `start` lies (its formatting kept); line breaks in `with` become breaks (the text
    // is taken as documentText gives it). Returns the run holding the end of the new text.
    static pugi::xml_node replaceText(pugi::xml_node paragraph, int start, int length, const QString& with);
    // The run (w:r) holding the character at `position` of the paragraph's text, or none.
    static pugi::xml_node runAt(pugi::xml_node paragraph, int position);
    // Puts `run` into the paragraph's text at `position` (a run there is split in two).
    static void insertRun(pugi::xml_node paragraph, int position, pugi::xml_node run);
    // The cell's whole text := `text`, in one run formatted like `runFormat` (a w:rPr or none).
    void setCellText(pugi::xml_node cell, const QString& text, pugi::xml_node runFormat);
    // Adds a JPEG picture to the package and returns a run that shows it (not yet placed), at its
    // own size but at most `maxWidthCm` wide.
    pugi::xml_node makePictureRun(pugi::xml_node scratchParent, const QByteArray& jpeg,
                                  double maxWidthCm = 15);

    bool hasMacros() const;
    // Leaves out the macro project on saving and saves as a document without macros.
    void removeMacros();

    // .docx bytes, or a template's when `asTemplate`.
    QByteArray saveData(bool asTemplate = false);
    // By extension: .docx/.docm and .dotx/.dotm natively; .dot and .doc hold the same Office
    // Open XML content (a template is written as one); .pdf through LibreOffice.
    void save(const QString& fileName, int timeoutMs = 120000);

private:
    void createNew();
    void load(const QByteArray& data, const QString& displayName);
    QString addRelationship(const char* type, const QString& target);
    void setDefaultType(const char* extension, const char* contentType);

    QString m_displayName;
    std::unique_ptr<TXlsxPackageReader> m_package;
    pugi::xml_document m_doc, m_relsDoc, m_typesDoc, m_rootRelsDoc;
    QString m_mainPart;
    std::string m_prefix = "w:";
    QStringList m_droppedParts;
    bool m_macrosRemoved = false;
    std::vector<std::pair<QString, QByteArray>> m_newParts;
    int m_pictureCount = 0;
};
