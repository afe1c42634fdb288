#pragma once

// Makes document HTML inert before it is shown: nothing in a document may run or reach out.

#include <QString>

#include <functional>

// Maps a resource reference as written in the document (entities decoded) to the URL it is
// shown under, or returns an empty string to leave it unchanged.
using TUrlMapper = std::function<QString(const QString& reference)>;

// Removes script, object, embed, applet, iframe, frame(set) and base elements (scripts with their
// content), comments, processing instructions and declarations, every event-handler attribute
// (on…) and every attribute whose URL uses the javascript:, vbscript: or data:text/html
// scheme, and every element an inline "display: none" hides, with its content. Empty elements
// that Qt's rich text does not know as empty (link, meta, …) are written closed. Image and
// style-sheet references (src, background, lowsrc, <link href>, url(…) in
// style attributes and <style> blocks) are passed through MapUrl. Other markup is kept as
// written. Linear in the length of the text; never raises.
QString CleanHtml(const QString& html, const TUrlMapper& mapUrl = {});

// The text of an attribute value with the common character references decoded.
QString DecodeHtmlEntities(QStringView text);
