#pragma once
// The display document of one message body: a self-contained page with our
// own Content-Security-Policy, tracking images removed, plain text made safe
// HTML and colours that follow the card's appearance. Pure; the web view
// loads what this builds.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace quirn {

struct MessageDocument {
  QString text;
  // The cleaned body still refers to remote content (http or https).
  bool refersToRemote = false;
};

namespace message_document {

// Source fragments of open and click tracking endpoints.
const QStringList &trackerURLFragments();

// One whole <img …> tag, case-insensitive. Compiled once.
const QRegularExpression &imageTagPattern();

// Whether the text of one image tag is a tracking image.
bool isTrackingImage(const QString &tag);

// Every <style>…</style> block of the text, in order, joined.
QString styleBlocks(const QString &html);

// Plain text as escaped HTML with links and grey quoted lines, in a
// div of class "mr-plain".
QString plainToHTML(const QString &text);

// The number as the document writes it: "1.0", "1.1", "1.25".
QString scaleText(double scale);

// Changes of any of these (and only of these) rebuild the document.
QString reloadKey(const QString &html, bool loadRemote, bool dark, double scale);

// The Content-Security-Policy of line 2.
QString contentSecurityPolicy(bool loadRemote);

MessageDocument document(const QString &html, bool loadRemote, bool dark, double scale);

}  // namespace message_document

}  // namespace quirn
