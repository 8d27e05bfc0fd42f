// bench_search [--sizes 20000,100000] [--rounds N] [--no-notmuch]
//
// Search speed on generated stores (bench/store_fixture) of each size, for 20
// words from common to rare (taken from the store's subjects) and a few
// combined queries (from: plus a word, a phrase, a prefix), timed in one run:
//  - the store's search in process (the page read newest first), beside the
//    plain form that sorts every match;
//  - search_mail through a running quirn-mcp over its pipes;
//  - notmuch on the same messages, written out once as mail files and
//    indexed: `notmuch search --limit=50` as a program, and notmuch2 in
//    process (first 50 threads newest first).
// Prints medians and p95s per query, the ratios, and the query plans.

#include "bench/store_fixture/fixture_gen.h"
#include "store/mail_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QStandardPaths>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace quirn;

namespace {

// Milliseconds of one query by one method. Both stay 0 when nothing was timed, as for the notmuch
// columns under --no-notmuch, and the ratios further down test for that 0.
struct Stats {
  double median = 0, p95 = 0;
};

// Sorts its own copy and picks the nearest sample, with no averaging between neighbours. With 21
// samples the median is index int(0.5 * 20 + 0.5) = 10 and the p95 index int(0.95 * 20 + 0.5) =
// 19, the second slowest. With 7 samples the p95 is index 6, the slowest one.
Stats stats(std::vector<double> ms) {
  if (ms.empty()) return {};
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * double(ms.size() - 1) + 0.5))]; };
  return {at(0.5), at(0.95)};
}

double since(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// One search written twice, since the two programs spell prefixes differently: notmuch needs a
// trailing star where our text has the bare fragment.
struct Query {
  QString label;  // how the table names it
  QString ours;   // our query language
  QString theirs; // notmuch's
};

// Words of the subjects by the number of messages holding them.
QList<QPair<QString, int>> subjectWords(const QList<MailMessage> &all) {
  QHash<QString, int> df;
  // Counts messages, not occurrences: `seen` lets a word add at most 1 per subject, however often
  // it stands there.
  for (const MailMessage &m : all) {
    QSet<QString> seen;
    for (const QString &w : m.subject.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      // Drops short words and any piece with a digit or punctuation, such as "re:", so what is
      // left can go into both query languages without quoting.
      if (w.size() < 4 || !std::all_of(w.begin(), w.end(), [](QChar c) { return c.isLetter(); })) continue;
      if (!seen.contains(w)) seen.insert(w), ++df[w];
    }
  }
  QList<QPair<QString, int>> out;
  for (auto it = df.cbegin(); it != df.cend(); ++it)
    if (it.value() >= 3) out << qMakePair(it.key(), it.value());
  // Ties fall back to alphabetical order because a QHash has no stable order. Without this, equal
  // counts could pick different query words from run to run.
  std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  return out;
}

// Builds the list that fixes the row order of every result table: up to 20 single words first, the
// commonest at index 0 (main relies on that), then the combined queries. The length can vary, so
// callers take it from the list.
QList<Query> pickQueries(const QList<MailMessage> &all) {
  const auto words = subjectWords(all);
  QList<Query> out;
  // 20 ranks spread evenly on a log scale, from the most common word down.
  QSet<int> taken;
  for (int i = 0; i < 20 && !words.isEmpty(); ++i) {
    // The rank is N^(i/19) rounded, less one. For 1000 words, i = 0 gives rank 0, i = 10 gives
    // round(37.9) - 1 = 37 and i = 19 gives 999, so common words are sampled densely and rare ones
    // thinly.
    const int rank = int(std::lround(std::exp(double(i) / 19.0 * std::log(double(words.size()))))) - 1;
    // Low ranks collide after rounding: with 1000 words i = 1 also gives 0, and the walk below
    // moves it to 1. The walk stops at the last word, so a list of fewer than 20 words repeats
    // that one.
    int r = std::clamp(rank, 0, int(words.size()) - 1);
    while (taken.contains(r) && r + 1 < words.size()) ++r;
    taken.insert(r);
    const QString &w = words.at(r).first;
    // The number in the label counts whole words in subjects. The star lets notmuch also match
    // longer words and other text, so its hits can exceed that number.
    out << Query{QStringLiteral("%1 (%2)").arg(w).arg(words.at(r).second), w, w + QLatin1Char('*')};
  }
  // Combined: the commonest sender's first name with a common word, the first
  // two words of a common subject as a phrase, a prefix of a common word.
  QHash<QString, int> senders;
  // split() keeps empty parts here, so first() has an element even when the name is an empty
  // string.
  for (const MailMessage &m : all)
    if (m.from.name) ++senders[m.from.name->split(QLatin1Char(' ')).first()];
  QString sender;
  for (auto it = senders.cbegin(); it != senders.cend(); ++it)
    if (sender.isEmpty() || it.value() > senders.value(sender)) sender = it.key();
  // value() gives an empty pair past the end, so a store with very few distinct words yields an
  // empty fragment here and below instead of an out-of-range access.
  const QString common = words.value(2).first;
  out << Query{"from: + word", "from:" + sender.toLower() + " " + common,
               "from:" + sender.toLower() + " " + common + "*"};
  // Takes the first subject of three or more words that opens with two all-letter words of at
  // least four letters. If no subject fits, the phrase query is simply left out.
  for (const MailMessage &m : all) {
    const QStringList w = m.subject.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (w.size() >= 3 && w.at(0).size() >= 4 && w.at(1).size() >= 4 &&
        std::all_of(w.at(0).begin(), w.at(0).end(), [](QChar c) { return c.isLetter(); }) &&
        std::all_of(w.at(1).begin(), w.at(1).end(), [](QChar c) { return c.isLetter(); })) {
      const QString phrase = w.at(0) + " " + w.at(1);
      out << Query{"phrase", "\"" + phrase + "\"", "\"" + phrase + "\""};
      break;
    }
  }
  const QString prefix = words.value(1).first.left(4);
  out << Query{"prefix " + prefix, prefix, prefix + "*"};
  // Two typed fragments and a sender, as the store's own benchmark searches.
  const QString a = words.value(5).first.left(5), b = words.value(9).first.left(4);
  out << Query{"fragments + from:", a + " " + b + " from:" + sender.toLower(),
               a + "* " + b + "* from:" + sender.toLower()};
  return out;
}

// ---- notmuch's copy of the messages ------------------------------------------------

QString mailDate(const QDateTime &d) {
  // The C locale keeps the day and month names English, as mail headers require, whatever the
  // user's locale. The time is turned to UTC first, which is what makes the fixed +0000 true.
  return QLocale::c().toString(d.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")) + QStringLiteral(" +0000");
}

// Adds the angle brackets only when they are missing: "a@b" becomes "<a@b>", and "<a@b>" stays as
// it is.
QString messageIDOf(const MailMessage &m) {
  const QString mid = m.messageID.trimmed();
  return mid.startsWith(QLatin1Char('<')) ? mid : QLatin1Char('<') + mid + QLatin1Char('>');
}

// Quotes inside the name are removed, as one of them would end the quoted display name early and
// break the header.
QString addressLine(const Address &a) {
  return a.name ? QStringLiteral("\"%1\" <%2>").arg(QString(*a.name).remove(QLatin1Char('"')), a.email)
                : QStringLiteral("<%1>").arg(a.email);
}

// Writes one file per message into a maildir. The body is only the message's snippet, so that is
// all the body text notmuch gets to index.
bool writeMaildir(const QList<MailMessage> &all, const QString &dir) {
  if (!QDir().mkpath(dir + "/mail/cur") || !QDir().mkpath(dir + "/mail/new") || !QDir().mkpath(dir + "/mail/tmp"))
    return false;
  int n = 0;
  for (const MailMessage &m : all) {
    QStringList to;
    for (const Address &a : m.to) to << addressLine(a);
    // One arg() call with all five values replaces the markers in a single pass. Chained calls
    // would also replace a "%1" that happened to stand in a subject or a name.
    QString text = QStringLiteral("From: %1\nTo: %2\nSubject: %3\nDate: %4\nMessage-ID: %5\n")
                       .arg(addressLine(m.from), to.join(", "), m.subject, mailDate(m.date), messageIDOf(m));
    if (m.inReplyTo) text += QStringLiteral("In-Reply-To: %1\n").arg(*m.inReplyTo);
    if (!m.references.isEmpty()) text += QStringLiteral("References: %1\n").arg(m.references.join(' '));
    text += QStringLiteral("MIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\n"
                           "Content-Transfer-Encoding: 8bit\n\n");
    text += m.snippet + "\n";
    // The counter keeps the names unique, and the ":2,S" ending is the maildir flag for a message
    // already seen.
    QFile f(dir + QStringLiteral("/mail/cur/%1.bench:2,S").arg(++n));
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0) return false;
  }
  return true;
}

// Used for indexing and for searching alike, so both work on the bench's own database and the
// user's notmuch configuration is not touched.
QProcessEnvironment notmuchEnv(const QString &dir) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("NOTMUCH_CONFIG", dir + "/notmuch-config");
  return env;
}

// Indexes once per folder and reuses the result in later runs. The "indexed" marker is written
// last, after notmuch has succeeded, so an interrupted attempt leaves no marker and is wiped and
// redone next time.
bool prepareNotmuch(const QList<MailMessage> &all, const QString &dir) {
  if (QFile::exists(dir + "/indexed")) return true;
  QDir(dir).removeRecursively();
  QElapsedTimer t;
  t.start();
  if (!writeMaildir(all, dir)) return false;
  QFile cfg(dir + "/notmuch-config");
  if (!cfg.open(QIODevice::WriteOnly)) return false;
  // The empty exclude_tags keeps notmuch from hiding messages by tag, and synchronize_flags=false
  // keeps the S in the file names from changing tags.
  cfg.write(QStringLiteral("[database]\npath=%1/mail\n[user]\nname=Bench\nprimary_email=bench@example.org\n"
                           "[new]\ntags=inbox;\n[search]\nexclude_tags=\n[maildir]\nsynchronize_flags=false\n")
                .arg(dir)
                .toUtf8());
  // Closing flushes the text to disk, which has to happen before notmuch starts and reads it.
  cfg.close();
  QProcess p;
  p.setProcessEnvironment(notmuchEnv(dir));
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start("notmuch", {"new", "--quiet"});
  if (!p.waitForFinished(-1) || p.exitCode() != 0) return false;
  std::printf("notmuch indexed %lld messages in %.1f s\n", qlonglong(all.size()), since(t) / 1000.0);
  QFile marker(dir + "/indexed");
  return marker.open(QIODevice::WriteOnly) && marker.write("ok\n") > 0;
}

// ---- quirn-mcp ------------------------------------------------------------------------

class Server {
 public:
  // XDG_DATA_HOME points the server at the bench's store. Only its error output is forwarded to
  // the terminal; standard output stays on the pipe, where call() reads the replies.
  explicit Server(const QString &dataHome) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", dataHome);
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(QUIRN_BINARY_DIR "/src/mcp_server/quirn-mcp"), {});
    process_.waitForStarted();
  }
  // Closing the server's input tells it that no more requests come. It then has 10 seconds to
  // leave by itself before the QProcess member is destroyed, which kills a process still running.
  ~Server() {
    process_.closeWriteChannel();
    process_.waitForFinished(10000);
  }
  // Sends one request as one line (compact JSON holds no line breaks) and returns the next line
  // that comes back. Replies are paired by order, not by id, so only one call may be under way.
  // The result is empty when the server ends or stays silent for 30 seconds.
  QByteArray call(const QString &query) {
    const QByteArray line =
        QJsonDocument(QJsonObject{{"jsonrpc", "2.0"},
                                  {"id", ++id_},
                                  {"method", "tools/call"},
                                  {"params", QJsonObject{{"name", "search_mail"},
                                                         {"arguments", QJsonObject{{"query", query}, {"limit", 50}}}}}})
            .toJson(QJsonDocument::Compact);
    process_.write(line + "\n");
    // Data may arrive in pieces, so this waits until a whole line is there. The waiting also
    // pushes out the request just written, as no event loop runs here.
    while (!process_.canReadLine())
      if (!process_.waitForReadyRead(30000)) return {};
    return process_.readLine();
  }

 private:
  QProcess process_;
  int id_ = 0;
};

// ---- one size -------------------------------------------------------------------------

struct SizeResult {
  QList<Query> queries;
  std::vector<Stats> page, full, mcp, cli, nm2;
  std::vector<int> answered, threads;  // conversations in search_mail's answer and notmuch2's
};

// Entries of a search_mail answer.
int answerSize(const QByteArray &reply) {
  // The answer is JSON within JSON: the first content entry's text is itself a document holding an
  // array. Missing or malformed parts read as empty values, which gives 0.
  const QJsonArray content =
      QJsonDocument::fromJson(reply).object().value("result").toObject().value("content").toArray();
  return int(QJsonDocument::fromJson(content.at(0).toObject().value("text").toString().toUtf8()).array().size());
}

void printPlan(MailStore &store, const char *name, const std::optional<MailStore::SearchSQL> &s) {
  if (!s) return;
  std::printf("  %s:", name);
  // Column 3 of SQLite's EXPLAIN QUERY PLAN rows is the readable description of the step.
  store.queryRows("EXPLAIN QUERY PLAN " + s->sql, s->values, [](const MailStore::Row &r) {
    std::printf(" [%s]", qPrintable(r.stringAt(3).value_or(QString())));
  });
  std::printf("\n");
}

// Runs the methods one after another over the same queries and prints the table for this size.
// False means the fixture, the server or the notmuch index failed, and main then stops.
bool runSize(int size, int rounds, bool withNotmuch, SizeResult &out) {
  fixture::Options o;
  o.messages = size;
  const QString name = QStringLiteral("search-%1").arg(size);
  const QString db = fixture::cachedFixtureCopy(name, name + "-work", o);
  if (db.isEmpty()) return false;
  const QString work = QFileInfo(db).absolutePath();
  MailStore store(db);
  if (!store.isOpen()) return false;
  const QList<MailMessage> all = store.messages(QStringLiteral("1=1"), {}, size * 2);
  out.queries = pickQueries(all);
  // Taken once, so every full-sort statement of this size is built for the same moment.
  const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;

  std::printf("\n== %d messages (%s)\n", size, qPrintable(db));
  printPlan(store, "page plan", store.searchStatement(out.queries.first().ours, 50, now));
  printPlan(store, "full-sort plan", MailStore::searchSQL(out.queries.first().ours, 50, now));

  const int n = int(out.queries.size());
  out.answered.assign(size_t(n), 0);
  out.threads.assign(size_t(n), 0);
  std::vector<std::vector<double>> page(n), full(n), mcp(n), cli(n), nm2(n);
  // Rounds are the outer loop, so the samples of one query are spread over the whole run and a
  // short burst of load does not fall on a single query.
  for (int r = 0; r < rounds; ++r)
    for (int i = 0; i < n; ++i) {
      QElapsedTimer t;
      t.start();
      const auto hits = store.search(out.queries[i].ours, 50);
      page[i].push_back(since(t));
      const auto s = MailStore::searchSQL(out.queries[i].ours, 50, now);
      // The timer restarts after the statement is built, so the full sort's time covers only
      // running it and reading the rows, while the page's time includes handling the query text.
      t.restart();
      const auto sorted = store.messagesForSQL(s->sql, s->values);
      full[i].push_back(since(t));
      // The comparison is made in the first round only, outside both timed spans.
      if (r == 0) {
        // Messages of one date may come in either order, and the last date
        // of a page may be cut at different messages: the dates must agree.
        QList<qint64> a, b;
        for (const MailMessage &m : hits) a << m.date.toMSecsSinceEpoch();
        for (const MailMessage &m : sorted) b << m.date.toMSecsSinceEpoch();
        if (a != b)
          std::printf("  ! %s: the page differs from the full sort's (%lld vs %lld hits)\n",
                      qPrintable(out.queries[i].label), qlonglong(a.size()), qlonglong(b.size()));
      }
    }

  {
    const QString dataHome = work + "-xdg";
    // A link left by an earlier run would make QFile::link fail. Removing the folder deletes the
    // link itself, not the store it points to.
    QDir(dataHome).removeRecursively();
    QDir().mkpath(dataHome);
    // The server looks for its store below XDG_DATA_HOME, so this link lets it open the same
    // working copy that was just searched in process.
    QFile::link(work, dataHome + "/Quirn");
    // Scoped to this block, so the server has been told to stop and waited for before notmuch is
    // timed.
    Server server(dataHome);
    server.call(out.queries.first().ours);  // start-up and first reads
    for (int r = 0; r < rounds; ++r)
      for (int i = 0; i < n; ++i) {
        QElapsedTimer t;
        t.start();
        const QByteArray reply = server.call(out.queries[i].ours);
        // Covers building the request, both pipe crossings and the search; the answer is parsed
        // only afterwards.
        mcp[i].push_back(since(t));
        out.answered[size_t(i)] = answerSize(reply);
        if (reply.isEmpty() || reply.contains("\"isError\":true")) {
          std::fprintf(stderr, "search_mail failed: %s\n", reply.left(300).constData());
          return false;
        }
      }
  }

  if (withNotmuch) {
    const QString dir = fixture::benchFixtureRoot() + "/" + name + "-notmuch";
    if (!prepareNotmuch(all, dir)) {
      std::fprintf(stderr, "notmuch: could not index %s\n", qPrintable(dir));
      return false;
    }
    // Every sample starts a new program, so a third of the rounds is used, but at least 3: 21
    // rounds give 7.
    const int cliRounds = std::max(3, rounds / 3);
    for (int r = 0; r < cliRounds; ++r)
      for (int i = 0; i < n; ++i) {
        QProcess p;
        p.setProcessEnvironment(notmuchEnv(dir));
        QElapsedTimer t;
        t.start();
        // The time runs from starting the program to its exit, so process start-up and opening the
        // database are part of this column.
        p.start("notmuch", {"search", "--limit=50", "--sort=newest-first", out.queries[i].theirs});
        p.waitForFinished(-1);
        cli[i].push_back(since(t));
      }
    QJsonArray qs;
    for (const Query &q : out.queries) qs << q.theirs;
    QProcess py;
    py.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    py.start("/usr/bin/python3", {QStringLiteral(QUIRN_SOURCE_DIR "/bench/notmuch2_search.py")});
    // The script takes its whole job as one JSON document on standard input and does the rounds
    // itself, so Python's start-up stays out of the times it reports.
    py.write(QJsonDocument(QJsonObject{{"database", dir + "/mail"}, {"rounds", rounds}, {"queries", qs}})
                 .toJson(QJsonDocument::Compact));
    py.closeWriteChannel();
    py.waitForFinished(-1);
    const QJsonObject res = QJsonDocument::fromJson(py.readAllStandardOutput()).object();
    const QJsonArray ms = res.value("ms").toArray();
    const QJsonArray found = res.value("threads").toArray();
    // Bounded by both lengths: if the script gives no usable answer, the arrays are empty and its
    // columns show 0 instead of ending the run.
    for (int i = 0; i < n && i < found.size(); ++i) out.threads[size_t(i)] = found.at(i).toInt();
    for (int i = 0; i < n && i < ms.size(); ++i)
      for (const QJsonValue &v : ms.at(i).toArray()) nm2[i].push_back(v.toDouble());
  }

  for (int i = 0; i < n; ++i) {
    out.page.push_back(stats(page[i]));
    out.full.push_back(stats(full[i]));
    out.mcp.push_back(stats(mcp[i]));
    out.cli.push_back(stats(cli[i]));
    out.nm2.push_back(stats(nm2[i]));
  }
  std::printf("times in ms, median/p95; answers: conversations of search_mail / threads of notmuch2 (of 50)\n");
  std::printf("%-28s %15s %15s %15s %15s %15s %9s %7s\n", "query (subjects holding it)", "page", "full sort",
              "search_mail", "notmuch cli", "notmuch2", "mcp95/nm2", "answers");
  for (int i = 0; i < n; ++i) {
    // Our p95 is set against notmuch2's median, which is the harder comparison for us: 6 ms
    // against 4 ms shows 1.50. It is 0 when notmuch2 gave no times.
    const double ratio = out.nm2[i].median > 0 ? out.mcp[i].p95 / out.nm2[i].median : 0;
    std::printf("%-28s %7.2f/%7.2f %7.2f/%7.2f %7.2f/%7.2f %7.2f/%7.2f %7.2f/%7.2f %9.2f %3d/%-3d\n",
                qPrintable(out.queries[i].label.left(28)), out.page[i].median, out.page[i].p95, out.full[i].median,
                out.full[i].p95, out.mcp[i].median, out.mcp[i].p95, out.cli[i].median, out.cli[i].p95,
                out.nm2[i].median, out.nm2[i].p95, ratio, out.answered[size_t(i)], out.threads[size_t(i)]);
  }
  double worstPage = 0, worstRatio = 0;
  for (int i = 0; i < n; ++i) {
    worstPage = std::max(worstPage, out.page[i].p95);
    if (out.nm2[i].median > 0) worstRatio = std::max(worstRatio, out.mcp[i].p95 / out.nm2[i].median);
  }
  std::printf("worst in-process p95 %.2f ms; worst search_mail p95 / notmuch2 median %.2f\n", worstPage, worstRatio);
  // Shows a finished size at once even when the output goes to a file or pipe, since the next size
  // may take long.
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QList<int> sizes{20000, 100000};
  int rounds = 21;
  bool withNotmuch = true;
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == "--sizes" && i + 1 < args.size()) {
      sizes.clear();
      for (const QString &s : args[++i].split(',')) sizes << s.toInt();
    } else if (args[i] == "--rounds" && i + 1 < args.size()) {
      // At least one round, since the tables need a sample; text that is not a number reads as 0
      // and so becomes 1.
      rounds = std::max(1, args[++i].toInt());
    } else if (args[i] == "--no-notmuch") {
      withNotmuch = false;
    } else {
      std::fprintf(stderr, "usage: bench_search [--sizes 20000,100000] [--rounds N] [--no-notmuch]\n");
      return 2;
    }
  }
  // Checked before any store is generated, so a missing program is reported at once and not after
  // long work.
  if (withNotmuch && QStandardPaths::findExecutable("notmuch").isEmpty()) {
    std::fprintf(stderr, "bench_search: notmuch not found (scripts/deps/bench.txt); --no-notmuch leaves it out\n");
    return 1;
  }
  std::vector<SizeResult> results;
  for (int size : sizes) {
    SizeResult r;
    if (!runSize(size, rounds, withNotmuch, r)) return 1;
    results.push_back(std::move(r));
  }
  if (results.size() >= 2) {
    // The commonest word's growth from the first size to the last.
    const SizeResult &a = results.front(), &b = results.back();
    std::printf("\ncommonest word p95, %d -> %d messages: in process %.2f -> %.2f ms (x%.2f), search_mail %.2f -> "
                "%.2f ms (x%.2f)\n",
                sizes.front(), sizes.back(), a.page[0].p95, b.page[0].p95,
                a.page[0].p95 > 0 ? b.page[0].p95 / a.page[0].p95 : 0, a.mcp[0].p95, b.mcp[0].p95,
                a.mcp[0].p95 > 0 ? b.mcp[0].p95 / a.mcp[0].p95 : 0);
  }
  return 0;
}
