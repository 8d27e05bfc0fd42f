#pragma once
// The compose body as rich text (a QTextDocument: blocks are paragraphs,
// fragments runs of equal attributes) to the HTML that is sent, and HTML (a
// draft, a signature) back into rich text in the house style: the
// application font at 14 pt, no foreground colour where the HTML had a
// default-looking one. GUI thread (QTextDocument and QImage).

#include "model/mail_records.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QFont>
#include <QTextDocument>

#include <memory>

class QTextCursor;

namespace quirn {

// The size text gets when it has none, and at which no size is written.
inline constexpr double kHouseFontPointSize = 14.0;

// Near-black and near-white greys (and invalid colours) count as no colour.
bool isDefaultTextColor(const QColor &color);

// The body fragment: one <div> per paragraph, inline b/i/u/s, one span for
// size, family and colour, a for links. Every image becomes an inline PNG
// attachment appended to `inlineImages` (img1…@quirn, image1.png, …) and an
// <img src="cid:…"> at most 600 wide. "" for an empty document.
QString attributedTextToHTML(const QTextDocument &document, QList<Attachment> &inlineImages);

// A document for HTML import: it resolves data: images only, never a file,
// a resource of the program or anything over the network.
class ImportDocument : public QTextDocument {
  Q_OBJECT
public:
  using QTextDocument::QTextDocument;

protected:
  QVariant loadResource(int type, const QUrl &name) override;
};

// HTML as rich text in the house style: sizes (12 pt, the default, and no
// size become 14; px count as pt), bold and italic kept, families dropped,
// default colours dropped. HTML that yields no text becomes its plain text.
// Trailing line feeds are removed. Only data: images load.
std::unique_ptr<QTextDocument> htmlToAttributedText(const QString &html);

// The house style's font: the application font at 14 pt.
QFont houseFont();

// Inserts the whole of `from` at the cursor, carrying its images along as
// resources of the cursor's document (so that document never loads them).
void insertRichText(QTextCursor &cursor, const QTextDocument &from);

}  // namespace quirn
