// quirn-extract on generated documents: a 1 MB docx (target under 50 ms), a
// 40-page text PDF (under 300 ms), a scanned page and a 12-megapixel photo
// (recognition times), each with the program's peak resident memory (under
// 150 MB on text documents), a 2,000-entry zip bomb (under 1 s, under
// 100 MB); and Zip::entries over a 65,535-byte comment (at most 65,536
// probes, under 5 ms).
#include "ai/attachment_text.h"
#include "ai/zip.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. It stands outside the unnamed namespace, where it
// would name a different variable, and hands the extractor this program's environment.
extern char **environ;

namespace {

// Created on the first call and removed with its contents when the program exits normally.
QTemporaryDir &folder() {
  static QTemporaryDir dir;
  return dir;
}

QString save(const QString &name, const QByteArray &data) {
  const QString path = folder().filePath(name);
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  // The data reaches the file at the latest when f is closed at the end of this function.
  // generated() depends on that, since its child leaves through _exit, which runs no destructors.
  f.write(data);
  return path;
}

QByteArray readFixture(const QString &name) {
  // The source directory is compiled in, so the fixtures are read from the source tree at run
  // time.
  QFile f(QStringLiteral(QUIRN_SOURCE_DIR "/tests/fixtures/attachments/") + name);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

// One stored member, enough for an office document.
QByteArray storedZip(const QByteArray &name, const QByteArray &bytes) {
  // Writes the three parts of an archive in order: local header with name and data, central
  // directory, end record. Method 0 means stored, hence the same size twice; the checksum fields
  // are written as 0, not computed. For "a.txt" holding "alpha" that is 30 + 5 + 5 = 40 bytes,
  // then 46 + 5 = 51, then 22, together 113.
  QByteArray out;
  // Low byte first whatever the host's order, as the format demands: 0x04034b50 comes out as 50 4b
  // 03 04, "PK" and two numbers.
  auto le16 = [](QByteArray &b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
  auto le32 = [&](QByteArray &b, quint32 v) { le16(b, quint16(v)); le16(b, quint16(v >> 16)); };
  le32(out, 0x04034b50); le16(out, 20); le16(out, 0); le16(out, 0); le32(out, 0); le32(out, 0);
  le32(out, quint32(bytes.size())); le32(out, quint32(bytes.size())); le16(out, quint16(name.size())); le16(out, 0);
  out += name + bytes;
  QByteArray central;
  le32(central, 0x02014b50); le16(central, 20); le16(central, 20); le16(central, 0); le16(central, 0);
  le32(central, 0); le32(central, 0); le32(central, quint32(bytes.size())); le32(central, quint32(bytes.size()));
  le16(central, quint16(name.size())); le16(central, 0); le16(central, 0); le16(central, 0); le16(central, 0);
  le32(central, 0); le32(central, 0);
  central += name;
  // Taken before the directory is appended, because the end record must give the offset where the
  // directory begins, 40 in the example above.
  const quint32 at = quint32(out.size());
  out += central;
  le32(out, 0x06054b50); le16(out, 0); le16(out, 0); le16(out, 1); le16(out, 1);
  // The last two bytes are the length of the archive comment; BM_ZipEntriesLongComment overwrites
  // them there.
  le32(out, quint32(central.size())); le32(out, at); le16(out, 0);
  return out;
}

QByteArray megabyteDocx() {
  QByteArray xml = "<w:document><w:body>";
  // Stops at the first paragraph that reaches a million bytes. The member is stored without
  // compression, so the file on disk is about as large as its text.
  for (int i = 0; xml.size() < 1000000; ++i)
    xml += "<w:p><w:r><w:t>Paragraph " + QByteArray::number(i) + " of the harbour board's minutes</w:t></w:r></w:p>";
  return storedZip("word/document.xml", xml + "</w:body></w:document>");
}

QByteArray fortyPagePDF() {
  // The object at index i gets number i + 1: catalog 1, page tree 2, font 3. The page tree stays
  // empty until all page numbers are known. Each page then adds its content and itself, so the
  // first page is objects 4 and 5 and the last 82 and 83.
  QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", {}, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  QByteArray kids;
  for (int page = 0; page < 40; ++page) {
    // The ' operator moves down one 14-point line before it shows its text, so 50 lines run from
    // 746 down to 60 and stay on a page 792 points high.
    QByteArray content = "BT /F1 11 Tf 50 760 Td 14 TL";
    for (int line = 0; line < 50; ++line)
      content += " (Page " + QByteArray::number(page + 1) + " line " + QByteArray::number(line) + " words) '";
    content += " ET";
    objects << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
    // Right after an append, the size of the list is the number of the object just added.
    const int contentID = int(objects.size());
    objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                   QByteArray::number(contentID) + " 0 R >>";
    kids += QByteArray::number(objects.size()) + " 0 R ";
  }
  // The count is written out and must agree with the 40 pages of the loop.
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count 40 >>";
  QByteArray pdf = "%PDF-1.4\n";
  QList<qsizetype> offsets;
  for (int i = 0; i < objects.size(); ++i) {
    // The cross-reference table needs the byte position of each object, so it is noted just before
    // the object is written.
    offsets << pdf.size();
    pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const qsizetype xref = pdf.size();
  pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
  // Every table entry has to be exactly 20 bytes, which the zero padding to ten digits and the
  // blank before the newline ensure.
  for (qsizetype o : offsets) pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
  pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         QByteArray::number(xref) + "\n%%EOF\n";
  return pdf;
}

QByteArray photo() {
  QImage page;
  page.loadFromData(readFixture("page.png"));
  // The aspect ratio is ignored to get exactly 4000 x 3000, 12 million pixels, whatever the shape
  // of the fixture.
  QImage big = page.scaled(4000, 3000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  big.save(&buffer, "JPEG", 92);
  return jpeg;
}

// Writes a generated input in a forked child: a child's peak memory starts
// from its parent's, so the parent that runs the extractor stays small.
QString generated(const QString &name, QByteArray (*make)()) {
  // Asking for the folder here, before the fork, creates it in the parent; otherwise the child
  // would make one of its own and the path returned would not lead to its file.
  const QString path = folder().filePath(name);
  const pid_t pid = fork();
  if (pid == 0) {
    save(name, make());
    // _exit skips the destructors of static objects, among them the temporary folder's, which
    // would delete the folder the parent still uses.
    _exit(0);
  }
  int status = 0;
  // Waits for the child, so it has finished writing before the path is used.
  waitpid(pid, &status, 0);
  return path;
}

QByteArray scanFixture() { return readFixture("scan.pdf"); }

// Runs quirn-extract on one file; its peak resident memory in kB.
long extractOnce(const QString &path) {
  // Both byte arrays are named so that the pointers in argv stay valid for the spawn.
  const QByteArray program = QUIRN_EXTRACT;
  const QByteArray file = path.toLocal8Bit();
  char *argv[] = {const_cast<char *>(program.constData()), const_cast<char *>(file.constData()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The extracted text goes to /dev/null, so neither a terminal nor a full pipe slows the program
  // down.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.constData(), &actions, nullptr, argv, environ) != 0) return -1;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child. getrusage for all children would give the largest
  // of them so far, including the forks that generated the inputs.
  wait4(pid, &status, 0, &usage);
  return usage.ru_maxrss;
}

// The program's time as a median of the runs, beside the mean the library
// prints, and its largest peak memory.
void extract(benchmark::State &state, const QString &path) {
  long peak = 0;
  std::vector<double> runs;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    // A sample covers the whole life of the program: spawn, work and wait for its end.
    peak = std::max(peak, extractOnce(path));
    runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(runs.begin(), runs.end());
  // The middle element of the sorted runs, the upper one for an even number: runs[5] of 10,
  // runs[1] of 3.
  state.counters["median_ms"] = runs.empty() ? 0 : runs[runs.size() / 2];
  state.counters["peak_MB"] = double(peak) / 1024.0;
}

const QString &docxPath() {
  // Made once, on the first call, and shared by the run through the program and the run in this
  // process. Callers ask for it before their timed loop.
  static const QString path = generated("big.docx", megabyteDocx);
  return path;
}

void BM_Docx1MB(benchmark::State &state) { extract(state, docxPath()); }
// The program's own start, on a file that it passes over.
QByteArray nothing() { return "nothing to read"; }
void BM_StartOnly(benchmark::State &state) {
  static const QString path = generated("nothing.bin", nothing);
  extract(state, path);
}
// The same document read in this process, without the program's start.
void BM_Docx1MBInProcess(benchmark::State &state) {
  QFile f(docxPath());
  f.open(QIODevice::ReadOnly);
  // Read ahead of the loop, so only the text extraction is timed and not the disk.
  const QByteArray docx = f.readAll();
  for (auto _ : state) benchmark::DoNotOptimize(quirn::AttachmentText::docxText(docx));
}

void BM_PDF40Pages(benchmark::State &state) {
  static const QString path = generated("forty.pdf", fortyPagePDF);
  extract(state, path);
}
void BM_ScannedPage(benchmark::State &state) {
  static const QString path = generated("scan.pdf", scanFixture);
  extract(state, path);
}
void BM_Photo12MP(benchmark::State &state) {
  static const QString path = generated("photo.jpg", photo);
  extract(state, path);
}

void BM_ZipEntriesLongComment(benchmark::State &state) {
  QByteArray archive = storedZip("a.txt", "alpha");
  // Declares the longest comment that 16 bits allow, and the next line appends that many bytes. No
  // 'c' can begin an end record, so a search that steps back one byte at a time from the last
  // possible place finds it only at the 65,536th position.
  qToLittleEndian<quint16>(65535, archive.data() + archive.size() - 2);
  archive += QByteArray(65535, 'c');
  qint64 probes = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(quirn::Zip::entries(archive));
    probes = quirn::Zip::lastEndRecordProbes();
  }
  state.counters["probes"] = double(probes);
}

// 2,000 central records onto one 39 MB deflated member of tags only.
QByteArray overlappingMembers() {
  const QByteArray tags = QByteArray("<a>").repeated(13000000);
  // qCompress puts a 4-byte length and the 2-byte zlib header before the deflate data and a 4-byte
  // checksum after it. A zip member holds the bare deflate data, so 6 bytes go at the front and 4
  // at the end.
  QByteArray deflated = qCompress(tags, 9).mid(6);
  deflated.chop(4);
  QByteArray archive;
  auto le16 = [](QByteArray &b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
  auto le32 = [&](QByteArray &b, quint32 v) { le16(b, quint16(v)); le16(b, quint16(v >> 16)); };
  const QByteArray name = "ppt/slides/slide1.xml";
  le32(archive, 0x04034b50); le16(archive, 20); le16(archive, 0); le16(archive, 8); le32(archive, 0); le32(archive, 0);
  le32(archive, quint32(deflated.size())); le32(archive, quint32(tags.size())); le16(archive, quint16(name.size()));
  le16(archive, 0);
  archive += name + deflated;
  const quint32 at = quint32(archive.size());
  QByteArray central;
  // Every record has the same name and ends with offset 0, the one local header at the start. The
  // 2,000 records take only 67 bytes each, 134,000 in all, but unpacking the member anew for each
  // would produce 78 GB.
  for (int i = 0; i < 2000; ++i) {
    le32(central, 0x02014b50); le16(central, 20); le16(central, 20); le16(central, 0); le16(central, 8);
    le32(central, 0); le32(central, 0); le32(central, quint32(deflated.size())); le32(central, quint32(tags.size()));
    le16(central, quint16(name.size())); le16(central, 0); le16(central, 0); le16(central, 0); le16(central, 0);
    le32(central, 0); le32(central, 0);
    central += name;
  }
  archive += central;
  // Both entry counts must match the number of records the loop wrote.
  le32(archive, 0x06054b50); le16(archive, 0); le16(archive, 0); le16(archive, 2000); le16(archive, 2000);
  le32(archive, quint32(central.size())); le32(archive, at); le16(archive, 0);
  return archive;
}

// Through the program: time (target under 1 s) and peak memory (under 100 MB).
const QString &bombPath() {
  static const QString path = generated("bomb.pptx", overlappingMembers);
  return path;
}
void BM_OverlappingMembers(benchmark::State &state) { extract(state, bombPath()); }
void BM_OverlappingMembersInProcess(benchmark::State &state) {
  QFile f(bombPath());
  f.open(QIODevice::ReadOnly);
  const QByteArray archive = f.readAll();
  for (auto _ : state) benchmark::DoNotOptimize(quirn::AttachmentText::pptxText(archive));
}

}  // namespace

// The program's runs first: a child's peak memory starts from this program's
// own, which the runs in this process below raise. BM_StartOnly gives that floor.
BENCHMARK(BM_StartOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
// Real time is used because the work is done in another process, whose processor time would not
// show in this one's.
BENCHMARK(BM_Docx1MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_PDF40Pages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_ScannedPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Photo12MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OverlappingMembers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Runs in this process and has no fixed number of iterations; the library chooses one.
BENCHMARK(BM_ZipEntriesLongComment)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Docx1MBInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_OverlappingMembersInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_MAIN();
