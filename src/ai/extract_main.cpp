// quirn-extract: the text of a message's attachments. With no arguments it
// reads the attachments from standard input (as the application sends them)
// and writes their text to standard output; `quirn-extract FILE...` prints
// each file's piece. It holds the decoders of outside bytes, so that a crash
// or a runaway among them ends this program and not the application.

#include "ai/attachment_text.h"
#include "ai/attachment_wire.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <clocale>
#include <cstdio>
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
    write(AttachmentText::extract(*attachments));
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
    write(AttachmentText::extract({a}));
  }
  write(QStringLiteral("\n"));
  return status;
}
