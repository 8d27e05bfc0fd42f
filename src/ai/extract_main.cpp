// quirn-extract: the text of a message's attachments. With no arguments it
// reads the attachments from standard input (as the application sends them)
// and writes their text to standard output; `quirn-extract FILE...` prints
// each file's piece. It holds the decoders of outside bytes, so that a crash
// or a runaway among them ends this program and not the application.
// The PDF and picture readers live in a library loaded on first use.

#include "ai/attachment_text.h"
#include "ai/attachment_wire.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <clocale>
#include <cstdio>
#include <dlfcn.h>
#include <unistd.h>

using namespace quirn;

namespace {

void write(const QString &text) {
  const QByteArray bytes = text.toUtf8();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

std::optional<QByteArray> readInput() {
  QByteArray in;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0) return std::nullopt;
    if (n == 0) return in;
    if (in.size() + n > AttachmentWire::kLargestInput) return std::nullopt;
    in.append(buffer, qsizetype(n));
  }
}

constexpr const char *kMediaLibrary = "quirn-extract-media.so";

// Beside this program (the build), then where the install puts it.
QStringList mediaLibraryPlaces() {
  const QString here = QCoreApplication::applicationDirPath();
  return {here + QLatin1Char('/') + QLatin1String(kMediaLibrary),
          here + QStringLiteral("/" QUIRN_MEDIA_FROM_PROGRAM "/") + QLatin1String(kMediaLibrary)};
}

bool mediaMissing = false;

const AttachmentText::MediaReaders *media() {
  static const AttachmentText::MediaReaders *loaded = [] {
    const AttachmentText::MediaReaders *found = nullptr;
    for (const QString &place : mediaLibraryPlaces()) {
      // Bound lazily, as a program's linked libraries are: binding every symbol
      // of the PDF and picture libraries at once made each PDF slower.
      void *library = ::dlopen(QFile::encodeName(place).constData(), RTLD_LAZY | RTLD_LOCAL);
      if (!library) continue;
      using Entry = const AttachmentText::MediaReaders *(*)();
      if (const auto entry = reinterpret_cast<Entry>(::dlsym(library, "quirn_extract_media"))) found = entry();
      if (found) break;
      ::dlclose(library);
    }
    if (!found) std::fprintf(stderr, "quirn-extract: cannot load the PDF and picture readers\n");
    return found;
  }();
  if (!loaded) mediaMissing = true;
  return loaded;
}

std::optional<QString> pdfText(const QByteArray &data) {
  const AttachmentText::MediaReaders *m = media();
  return m ? m->pdf(data) : std::nullopt;
}

std::optional<QString> picture(const QByteArray &data) {
  const AttachmentText::MediaReaders *m = media();
  return m ? m->picture(data) : std::nullopt;
}

const AttachmentText::MediaReaders kLazyMedia{&pdfText, &picture};

// A reader that could not be loaded is a failure, not a document without words.
constexpr int kNoMediaReaders = 3;

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  // Qt set the user's locale; the recogniser reads its data with C number parsing.
  std::setlocale(LC_NUMERIC, "C");
  const QStringList files = app.arguments().mid(1);
  if (files.isEmpty()) {
    const std::optional<QByteArray> in = readInput();
    if (!in) return 2;
    const std::optional<QList<Attachment>> attachments = AttachmentWire::decode(*in);
    if (!attachments) return 2;
    const QString text = AttachmentText::extract(*attachments, kLazyMedia);
    if (mediaMissing) return kNoMediaReaders;
    write(text);
    return 0;
  }
  int status = 0;
  for (const QString &path : files) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "quirn-extract: cannot read %s\n", qPrintable(path));
      status = 1;
      continue;
    }
    Attachment a;
    a.filename = QFileInfo(path).fileName();
    a.data = file.read(AttachmentText::kLargestAttachment + 1);
    a.size = a.data.size();
    write(AttachmentText::extract({a}, kLazyMedia));
  }
  write(QStringLiteral("\n"));
  return mediaMissing ? kNoMediaReaders : status;
}
