// Our property-list reader and writer against Python's plistlib, the peer
// that reads and writes the format as other programs do.
#include "integration/property_list.h"
#include "peers/python_peer.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cmath>
#include <limits>

using namespace quirn;

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so a failure shows
// only in what the caller does with the bytes.
QByteArray readAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// f closes when it leaves scope, which flushes it, so the bytes are on disk before the Python
// process opens the same path.
bool writeAll(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The same value as the Python literal below.
QVariantMap sample() {
  QVariantList twenty;
  // The cast matters because sameTyped() compares meta types, and a plain int would not match a
  // qint64. Twenty elements also exceed the 14 that a binary array marker can count by itself, so
  // the count has to follow as a separate integer.
  for (int i = 0; i < 20; ++i) twenty << qint64(i * 1000);
  QVariantMap inner{{"deeper", QVariantMap{{"list", QVariantList{QString("x"), true, 2.5}}}}, {"empty", QVariantMap()}};
  // The numbers sit at the edges of their types: 4294967296 is 2^32 and needs more than four
  // bytes, and the unsigned one does not fit a qint64. The lowest qint64 is written as a
  // subtraction because 9223372036854775808 is no valid signed literal. The data passes its
  // length, 8, since it starts with a NUL. The quarter second of the date is exact in a double, so
  // it can be compared for equality.
  return QVariantMap{
      {"ascii", QString("plain text")},
      {"bmp", QString::fromUtf8("Grüße, 日本")},
      {"nonBMP", QString::fromUtf8("mail 📬 and 𝄞")},
      {"big", qint64(9223372036854775807LL)},
      {"negative", qint64(-9223372036854775807LL - 1)},
      {"small", qint64(-1)},
      {"mid", qint64(4294967296LL)},
      {"unsigned", QVariant(quint64(18446744073709551615ULL))},
      {"real", 0.1},
      {"wholeReal", 3.0},
      {"yes", true},
      {"no", false},
      {"data", QByteArray("\x00\x01\xff json", 8)},
      {"emptyData", QByteArray("")},
      {"date", QVariant::fromValue(PropertyListDate{820440167.25})},
      {"twenty", twenty},
      {"emptyList", QVariantList()},
      {"nested", inner},
      {"", QString("empty key")},
  };
}

// This must change together with sample(). The raw string leaves escapes such as \x00 for Python
// to interpret, and the date is built from 2001-01-01 because PropertyListDate holds seconds from
// that day.
const char *kPythonSample = R"(
import datetime
sample = {
    'ascii': 'plain text',
    'bmp': 'Grüße, 日本',
    'nonBMP': 'mail 📬 and 𝄞',
    'big': 9223372036854775807,
    'negative': -9223372036854775808,
    'small': -1,
    'mid': 4294967296,
    'unsigned': 18446744073709551615,
    'real': 0.1,
    'wholeReal': 3.0,
    'yes': True,
    'no': False,
    'data': b'\x00\x01\xff json',
    'emptyData': b'',
    'date': datetime.datetime(2001, 1, 1) + datetime.timedelta(seconds=820440167.25),
    'twenty': [i * 1000 for i in range(20)],
    'emptyList': [],
    'nested': {'deeper': {'list': ['x', True, 2.5]}, 'empty': {}},
    '': 'empty key',
}
)";

// Equal, and of the same property-list type throughout (a real stays a real,
// an integer an integer).
bool sameTyped(const QVariant &a, const QVariant &b) {
  // QVariant's own comparison converts between numeric types, so 3.0 would equal an integer 3.
  // Checking the type first, and descending into containers by hand instead of comparing them
  // whole, keeps that from hiding a real that came back as an integer.
  if (a.metaType() != b.metaType()) return false;
  if (a.typeId() == QMetaType::QVariantMap) {
    const QVariantMap x = a.toMap(), y = b.toMap();
    // Keys come out sorted, so equal lists mean equal key sets. After this, y.value() below cannot
    // fall back to an invalid default for a key that is absent.
    if (x.keys() != y.keys()) return false;
    for (auto it = x.begin(); it != x.end(); ++it)
      if (!sameTyped(it.value(), y.value(it.key()))) return false;
    return true;
  }
  if (a.typeId() == QMetaType::QVariantList) {
    const QVariantList x = a.toList(), y = b.toList();
    if (x.size() != y.size()) return false;
    for (qsizetype i = 0; i < x.size(); ++i)
      if (!sameTyped(x[i], y[i])) return false;
    return true;
  }
  return a == b;
}

} // namespace

TEST(PropertyList, PlistlibReadsWhatWeWriteWithEveryType) {
  const QString dir = test::freshDir("plist-out");
  const auto binary = PropertyList::writeBinary(sample());
  const auto xml = PropertyList::writeXML(sample());
  ASSERT_TRUE(binary && xml);
  ASSERT_TRUE(writeAll(dir + "/out.plist", *binary));
  ASSERT_TRUE(writeAll(dir + "/out.xml", *xml));
  // The sample's definition goes in front, so the script can use it by name. typed() pairs each
  // leaf with its type name because Python holds 1 == True and 3 == 3.0, and a plain comparison
  // would let such mix-ups through.
  const auto r = test::runPython(QString::fromUtf8(kPythonSample) + R"(
import plistlib, sys
def typed(v):
    if isinstance(v, dict): return {k: typed(x) for k, x in v.items()}
    if isinstance(v, list): return [typed(x) for x in v]
    return (type(v).__name__, v)
got = plistlib.load(open(sys.argv[1], 'rb'), fmt=plistlib.FMT_BINARY)
assert typed(got) == typed(sample), (got, sample)
x = plistlib.load(open(sys.argv[2], 'rb'), fmt=plistlib.FMT_XML)
# The XML form keeps dates to the second.
expected = dict(sample, date=sample['date'].replace(microsecond=0))
assert typed(x) == typed(expected), (x, expected)
print('ok')
)",
                                 {dir + "/out.plist", dir + "/out.xml"});
  EXPECT_TRUE(r.ok()) << r.err.toStdString();
  // The script prints this after its last assert, so it shows that both comparisons were reached.
  EXPECT_EQ(r.out.trimmed(), "ok");
}

TEST(PropertyList, ReadsWhatPlistlibWritesBinaryAndXML) {
  const QString dir = test::freshDir("plist-in");
  // Here plistlib is the writer, so the reader meets choices of layout that our own writer need
  // not make. The fraction of the date is cut before the XML dump, and the expected value for that
  // case is cut to match.
  const auto r = test::runPython(QString::fromUtf8(kPythonSample) + R"(
import plistlib, sys
plistlib.dump(sample, open(sys.argv[1] + '/in.plist', 'wb'), fmt=plistlib.FMT_BINARY)
xml = dict(sample, date=sample['date'].replace(microsecond=0))
plistlib.dump(xml, open(sys.argv[1] + '/in.xml', 'wb'), fmt=plistlib.FMT_XML)
# Shared objects: plistlib writes one string object for equal strings.
plistlib.dump({'a': ['same'] * 300, 'b': 'same'}, open(sys.argv[1] + '/shared.plist', 'wb'), fmt=plistlib.FMT_BINARY)
)",
                                 {dir});
  ASSERT_TRUE(r.ok()) << r.err.toStdString();

  const struct {
    const char *name;
    const char *file;
    QVariantMap expected;
  } cases[] = {
      {"binary", "in.plist", sample()},
      {"XML", "in.xml", [] {
         QVariantMap m = sample();
         m["date"] = QVariant::fromValue(PropertyListDate{820440167});
         return m;
       }()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Neither case says which format it is in; read() has to tell from the bytes.
    const auto v = PropertyList::read(readAll(dir + "/" + c.file));
    ASSERT_TRUE(v);
    EXPECT_TRUE(sameTyped(*v, c.expected));
  }
  const auto shared = PropertyList::read(readAll(dir + "/shared.plist"));
  ASSERT_TRUE(shared);
  // All 300 elements refer to one string object. Meeting an object again is therefore legal, and a
  // guard against cycles must refuse only an object that is still being read.
  EXPECT_EQ(shared->toMap().value("a").toList().size(), 300);
  EXPECT_EQ(shared->toMap().value("a").toList().last().toString(), "same");
}

namespace {

// The list holds int because a value such as 0xD1 in braces would be a narrowing error where char
// is signed.
QByteArray B(std::initializer_list<int> bytes) {
  QByteArray out;
  for (int b : bytes) out += char(b);
  return out;
}

// Builds the 32 bytes that end a binary property list: six zero bytes, the two sizes, then three
// big-endian 64-bit numbers. A tableOffset of 13 comes out as seven zero bytes and 0x0D.
QByteArray trailer(int offsetSize, int refSize, quint64 count, quint64 top, quint64 tableOffset) {
  QByteArray t(6, '\0');
  t += char(offsetSize);
  t += char(refSize);
  for (quint64 v : {count, top, tableOffset})
    for (int i = 7; i >= 0; --i) t += char((v >> (8 * i)) & 0xFF);
  return t;
}

} // namespace

// Damaged and hostile binary files read as nothing, without a crash (ASan).
TEST(PropertyList, HostileBinaryFilesReadAsNothing) {
  const QByteArray good = *PropertyList::writeBinary(sample());
  // The last eight bytes hold the table offset. Size minus 33 is one byte before the trailer,
  // which leaves room for a single one-byte entry, far fewer than the sample's objects need.
  QByteArray tablePastEnd = good;
  // The offset table would run into the trailer.
  tablePastEnd.replace(tablePastEnd.size() - 8, 8, trailer(1, 1, 0, 0, quint64(good.size() - 33)).right(8));
  // The object count starts 24 bytes before the end, at byte 8 of the trailer. It becomes 2^40
  // while the rest of the file stays valid.
  QByteArray countOfTable = good;
  countOfTable.replace(countOfTable.size() - 24, 8, trailer(1, 1, 1ULL << 40, 0, 0).mid(8, 8));

  const QByteArray head("bplist00");
  // {"a": <itself>}: object 0 is a dictionary whose value is object 0.
  const QByteArray selfDict = head + B({0xD1, 0x01, 0x00, 0x51, 'a', 0x08, 0x0B}) + trailer(1, 1, 2, 0, 13);
  // An array whose only element is the array around it, two levels apart.
  const QByteArray cycle = head + B({0xA1, 0x01, 0xA1, 0x00, 0x08, 0x0A}) + trailer(1, 1, 2, 0, 12);
  // A dictionary that claims 2^31 entries.
  const QByteArray hugeCount = head + B({0xDF, 0x12, 0x80, 0x00, 0x00, 0x00, 0x08}) + trailer(1, 1, 1, 0, 14);
  // Two to the power of 40 levels of sharing would be exponential without
  // reading each object once: 40 arrays, each holding the next one twice.
  QByteArray doubling("bplist00");
  // Offsets are gathered apart because the table can only follow once all objects are laid out.
  QByteArray offsets;
  // Objects 0 to 38 are three-byte arrays naming object i + 1 twice, and object 39 is the single
  // byte for true. Object i starts at 8 + 3 * i, so the last offset is 125 and one byte per table
  // entry is enough.
  for (int i = 0; i < 40; ++i) {
    offsets += char(doubling.size());
    doubling += i == 39 ? QByteArray("\x09") : QByteArray("\xA2") + char(i + 1) + char(i + 1);
  }
  const quint64 table = quint64(doubling.size());
  doubling += offsets + trailer(1, 1, 40, 0, table);

  // The handmade files are meant to differ from a readable one in one point each. For example, A1
  // 05 is an array naming object 5 where the trailer counts one object, and the table entry 02
  // points into the "bplist00" header.
  const struct {
    const char *name;
    QByteArray bytes;
  } cases[] = {
      {"truncated", good.left(good.size() - 10)},
      {"header only", QByteArray("bplist00")},
      {"offset table past the end", tablePastEnd},
      {"more objects than bytes", countOfTable},
      {"an object that holds itself", selfDict},
      {"a cycle through an array", cycle},
      {"a count of 2^31", hugeCount},
      {"a reference past the objects", head + B({0xA1, 0x05, 0x08}) + trailer(1, 1, 1, 0, 10)},
      {"an offset into the header", head + B({0x09, 0x02}) + trailer(1, 1, 1, 0, 9)},
      {"an unknown marker", head + B({0x70, 0x08}) + trailer(1, 1, 1, 0, 9)},
      {"a dictionary key that is a number", head + B({0xD1, 0x01, 0x01, 0x10, 0x07, 0x08, 0x0B}) + trailer(1, 1, 2, 0, 13)},
      {"XML that is not a property list", QByteArray("<html><body>no</body></html>")},
      {"XML cut short", PropertyList::writeXML(sample())->left(200)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(PropertyList::read(c.bytes));
  }
  // This file is legal and must read. Only the outermost size is checked, since walking the whole
  // value would visit 2^39 leaves.
  const auto wide = PropertyList::read(doubling);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->toList().size(), 2);
}

// The seeds of the fuzz target read back; a crash the fuzzer finds goes there too.
TEST(PropertyList, FuzzSeedsRead) {
  const QDir seeds(test::sourceDir() + "/fuzz/corpus/bplist");
  const QStringList files = seeds.entryList(QDir::Files);
  // A missing directory also lists no files, and without this the loop would pass having read
  // nothing.
  ASSERT_FALSE(files.isEmpty());
  for (const QString &f : files) {
    SCOPED_TRACE(f.toStdString());
    const auto v = PropertyList::read(readAll(seeds.filePath(f)));
    // The name carries the expectation: a seed starting with "bad-" must read as nothing, any
    // other must give a value.
    if (f.startsWith("bad-")) EXPECT_FALSE(v);
    else EXPECT_TRUE(v);
  }
}

// The fingerprint is taken over the XML form, so its bytes for a string
// stay exactly these: markup and controls as references, the rest UTF-8.
TEST(PropertyList, XMLStringsAreEscapedAndEncodedExactly) {
  // A high surrogate without its partner has no UTF-8 form of its own, so the expected bytes for
  // it are taken from Qt's toUtf8().
  const QString loneHalf = QString(QChar(0xD800));
  // Tab, CR and LF stay as they are while other controls become lower-case hexadecimal references
  // without padding, so 0x01 gives &#x1;. One expected literal is split before its "e" because the
  // hex escape would otherwise take that letter as a further digit.
  const struct {
    const char *name;
    QString text;
    QByteArray xml;
  } cases[] = {
      {"plain", "plain text", "plain text"},
      {"markup", "<a & b>", "&lt;a &amp; b&gt;"},
      {"a Message-ID", "<m1@example.org>", "&lt;m1@example.org&gt;"},
      {"controls", QString::fromUtf8("a\x01\tb\x1f\r\n"), "a&#x1;\tb&#x1f;\r\n"},
      {"two-byte letters after markup", QString::fromUtf8("<Grüße>"), "&lt;Gr\xc3\xbc\xc3\x9f" "e&gt;"},
      {"three-byte letters", QString::fromUtf8("日本&"), "\xe6\x97\xa5\xe6\x9c\xac&amp;"},
      {"a pair after markup", QString::fromUtf8("<📬>é"), "&lt;\xf0\x9f\x93\xac&gt;\xc3\xa9"},
      {"a lone half", "a" + loneHalf + "<", "a" + loneHalf.toUtf8() + "&lt;"},
      {"DEL and the last BMP letter", QString::fromUtf8("\x7f") + QChar(0xFFFD), "\x7f\xef\xbf\xbd"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const auto xml = PropertyList::writeXML(QVariant(c.text));
    ASSERT_TRUE(xml);
    // The whole document is compared, so a changed header or line break fails here as well as a
    // changed escape.
    EXPECT_EQ(*xml, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<string>" + c.xml +
                        "</string>\n</plist>\n");
  }
}
