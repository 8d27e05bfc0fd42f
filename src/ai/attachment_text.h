#pragma once

#include "model/mail_records.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class QImage;

namespace quirn {

// The searchable text of a message's attachments: PDF, office documents,
// rich text, plain text and words in pictures. Pure functions over bytes;
// they run inside the extraction program, never in the application, because
// the decoders below them read hostile input.
namespace AttachmentText {

constexpr qint64 kLargestAttachment = 26214400;
constexpr int kMessageCharacters = 30000;
constexpr qsizetype kPlainTextBytes = 60000;
constexpr int kPicturesPerMessage = 3;
constexpr qint64 kSmallestPicture = 40001;
constexpr int kPictureSide = 2000;
constexpr int kPDFTextPages = 40;
constexpr int kScannedPages = 3;
// Unpacked bytes one office document may cost in all, however its members
// overlap.
constexpr qint64 kUnpackedPerDocument = 40000000;

// The readers that need the PDF, picture and recognition libraries. They are
// apart so that the extraction program loads those libraries only for the
// messages that hold a PDF or a picture.
struct MediaReaders {
  std::optional<QString> (*pdf)(const QByteArray &data) = nullptr;
  std::optional<QString> (*picture)(const QByteArray &data) = nullptr;
};

// One piece per attachment that yields text ("\n" name "\n" words), at most
// 30,000 characters in all; empty when none yields text.
QString extract(const QList<Attachment> &attachments, const MediaReaders &media);
// The same with every reader in this process.
QString extract(const QList<Attachment> &attachments);

std::optional<QString> pdfText(const QByteArray &data);
std::optional<QString> ocr(const QImage &image);
std::optional<QString> thumbnail(const QByteArray &data);
std::optional<QString> richText(const QByteArray &data, const QString &extension);
std::optional<QString> docxText(const QByteArray &data);
std::optional<QString> xlsxText(const QByteArray &data);
std::optional<QString> pptxText(const QByteArray &data);

// The pieces below the readers, for tests.
QString plainText(const QByteArray &data, bool html);
std::optional<QString> rtfText(const QByteArray &data);
std::optional<QString> odtText(const QByteArray &data);
std::optional<QString> docText(const QByteArray &data);
// The first `count` user-perceived characters of `text`.
QString firstCharacters(const QString &text, int count);
int characterCount(const QString &text);
// characterCount(text) > count, reading no further than it must.
bool hasMoreCharactersThan(const QString &text, int count);

}  // namespace AttachmentText

}  // namespace quirn
