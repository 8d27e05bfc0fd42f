/*
 * Fills a new mail store with invented conversations drawn from one seeded random generator, and
 * writes the account list beside it. Accounts, people, folders and labels come first; threads are
 * then built message by message and stored in chunks. Steps that update stored rows, such as
 * snoozes, file names and bodies, wait until the last chunk is flushed. On top of this sits a
 * cache, which generates a named fixture when its completion marker is absent and hands the caller
 * a fresh copy.
 */
#include "bench/store_fixture/fixture_gen.h"

#include "model/classification.h"
#include "store/mail_store.h"
#include "sync/raw_message_cache.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <QSet>

#include <cmath>
#include <cstdio>
#include <random>

namespace quirn::fixture {

namespace {

// Subject and body words in several languages and scripts.
const QStringList kWords[] = {
    {"quarterly", "report", "meeting", "project", "budget", "review", "invoice", "schedule", "proposal", "update",
     "deadline", "contract", "travel", "dinner", "weekend", "photos", "planning", "design", "feedback", "launch",
     "draft", "notes", "question", "agenda", "summary", "release", "hiring", "offsite", "receipt", "delivery"},
    {"Besprechung", "Rechnung", "Termin", "Urlaub", "Angebot", "Vertrag", "Bericht", "Übersicht", "Grüße",
     "Änderung", "Lieferung", "Prüfung", "München", "Wochenende", "Abstimmung"},
    {"réunion", "facture", "rendez-vous", "vacances", "équipe", "résumé", "déjeuner", "compte-rendu", "été",
     "prochaine", "semaine", "réponse", "café", "dossier"},
    {"reunión", "factura", "mañana", "presupuesto", "viaje", "cumpleaños", "año", "informe", "señal", "equipo"},
    {"会議", "請求書", "予定", "報告", "東京", "週末", "確認", "資料", "お知らせ", "打ち合わせ"},
    {"встреча", "счёт", "отчёт", "проект", "выходные", "Москва", "договор", "привет", "план"},
    {"συνάντηση", "τιμολόγιο", "αναφορά", "ταξίδι", "Αθήνα", "πρόγραμμα"},
};
// One weight per language, in the order of kWords and kParts. They add up to 100, so index 0 is
// drawn about 60 times in 100. A new language needs an entry in all three tables, and the literal
// 7 in vocabulary and generate must follow.
const int kLanguageWeights[] = {60, 10, 10, 8, 5, 4, 3};

const QStringList kFirstNames = {"Anna", "Ben", "Chloé", "Daniel", "Eva", "Farid", "Greta", "Hiro", "Ines", "Jonas",
                                 "Kaito", "Lena", "Mateo", "Nina", "Olga", "Pavel", "Quinn", "Rosa", "Sven", "Tomás",
                                 "Ursula", "Viktor", "Wen", "Xenia", "Yusuf", "Zoë", "Björn", "Émile", "Søren", "Anaïs"};
const QStringList kLastNames = {"Müller", "Smith", "García", "Rossi", "Tanaka", "Ivanova", "Dubois", "Novak",
                                "Andersson", "O'Brien", "Papadopoulos", "Kowalski", "Nguyen", "Schmidt", "Lee",
                                "Fernández", "Jensen", "Costa", "Yamamoto", "Lefèvre"};
const QStringList kDomains = {"example.com", "corp.example", "mail.example", "uni.example", "firma.example",
                              "studio.example", "lab.example", "agency.example"};
const QStringList kBulkSenders = {"newsletter@news.example", "noreply@shop.example", "deals@store.example",
                                  "notifications@facebookmail.com", "alerts@bank.example", "digest@forum.example",
                                  "no-reply@travel.example", "info@events.example", "updates@saas.example",
                                  "billing@utility.example", "team@startup.example", "marketing@brand.example"};
const QStringList kBulkSubjects = {"Your weekly digest", "Flash sale: 30% off everything", "New login to your account",
                                   "Your statement is ready", "Last chance: free shipping ends tonight",
                                   "Invitation: community meetup", "Your order has shipped", "Monthly product update"};
const QStringList kFiles = {"report.pdf", "invoice_2024_03.pdf", "photo.jpg", "slides.pptx", "budget.xlsx",
                            "contract_signed.pdf", "notes.txt", "scan_0001.png", "agenda.docx", "Rechnung_März.pdf",
                            "会議資料.pdf", "itinerary.ics"};
// Paired by index with kLabelColors when the labels are inserted, so a seventh name needs a
// seventh colour.
const QStringList kLabelNames = {"Work", "Family", "Travel", "Finance", "Q3 Plans", "Receipts"};
const QStringList kLabelColors = {"#2B6EF2", "#E5484D", "#30A46C", "#F5A524", "#8E4EC6", "#12A594"};

// The weight is a share of the sum over one account's folders, not a percentage.
struct Folder {
  QString path;
  FolderRole role;
  int weight;
};

QList<Folder> foldersFor(const Account &a) {
  // The order matters: generate puts the user's replies at index 1, so Sent must stay second and
  // extra folders belong at the end.
  QList<Folder> f = {{"INBOX", FolderRole::inbox, 55},  {"Sent", FolderRole::sent, 12},
                     {"Drafts", FolderRole::drafts, 1}, {"Archive", FolderRole::archive, 14},
                     {"Trash", FolderRole::trash, 4},   {"Spam", FolderRole::spam, 3},
                     {"Projects/2024", FolderRole::other, 3}, {"Receipts", FolderRole::other, 2}};
  if (a.isGmail()) {
    // INBOX gives up the 6 that All Mail gains, going from 55 to 49, so the total is 94 with or
    // without the extra folder.
    f[0].weight -= 6;
    f << Folder{"[Gmail]/All Mail", FolderRole::all, 6};
  }
  return f;
}

// Word parts from which each language's long tail of words is built: a start,
// middles and an ending, as real words have (so a typed prefix narrows the
// vocabulary the way it does in real mail).
struct Parts {
  QStringList starts, middles, ends;
};
const Parts kParts[] = {
    {{"bra", "cle", "dro", "fa", "gri", "ho", "ja", "ke", "li", "mo", "nu", "pe", "qua", "ri", "sa", "te", "vi",
      "wo", "ya", "zo", "ble", "cha", "sho", "thra", "pli", "spe", "tru", "gla", "fro", "sti"},
     {"la", "ne", "ri", "to", "ve", "mi", "so", "da", "ku", "pe", "ra", "ti"},
     {"tion", "ment", "ly", "er", "ing", "ed", "al", "ous", "ness", "ist", "ive", "ure"}},
    {{"ber", "ge", "stra", "schl", "wa", "kri", "flu", "mü", "hä", "zö", "pla", "tre", "dra", "kno", "spi"},
     {"ra", "le", "ni", "ü", "mo", "ta", "rö", "ke"},
     {"ung", "lich", "keit", "schaft", "en", "er", "heit", "isch"}},
    {{"pré", "dé", "ré", "cha", "lou", "ma", "bri", "fleu", "gra", "vo", "sé", "tè"},
     {"ri", "la", "mé", "no", "ç", "ta", "vi"},
     {"tion", "ment", "eau", "ette", "ier", "age", "esse", "é"}},
    {{"ca", "mo", "pa", "se", "tra", "llu", "ño", "vi", "za", "que", "bre"},
     {"ri", "la", "ña", "to", "me", "di"},
     {"ción", "dad", "mente", "ero", "illa", "ía", "ado"}},
    {{"か", "き", "さ", "た", "な", "ま", "東", "会", "山", "川"}, {"く", "し", "の", "り", "ん", "京"}, {"社", "所", "会", "店", "い", "な"}},
    {{"ка", "ро", "ва", "ст", "пр", "ми", "до", "ше"}, {"ло", "ре", "ни", "ско", "та"}, {"ния", "ть", "ый", "ство", "ка"}},
    {{"κα", "λο", "μα", "πο", "στ", "θε"}, {"ρο", "τι", "νη", "λα"}, {"ος", "ση", "μα", "ια"}},
};

// Each language's vocabulary: its real words first (the most frequent), then
// a tail of made-up words, so that word frequencies fall off as in real mail.
const QStringList &vocabulary(int language) {
  // Built once, for all seven languages, on the first call. Later calls return references into the
  // same static list.
  static QList<QStringList> all = [] {
    QList<QStringList> out;
    for (int l = 0; l < 7; ++l) {
      QStringList v = kWords[l];
      // The seed depends on the language alone, not on Options, so word lists are the same for
      // every fixture and searchWords fits them all.
      std::mt19937 r(1000 + l);
      QSet<QString> seen(v.begin(), v.end());
      const Parts &p = kParts[l];
      // The limit on tries ends the loop for languages whose parts cannot make 30000 words. The
      // Japanese parts allow at most 10 * (1 + 6 + 36) * 6 = 2580.
      for (int tries = 0; v.size() < 30000 && tries < 400000; ++tries) {
        QString w = p.starts.at(int(r() % p.starts.size()));
        // Zero, one or two middles: "bra" and "ment" with the one middle "la" give "bralament".
        const int n = int(r() % 3);
        for (int i = 0; i < n; ++i) w += p.middles.at(int(r() % p.middles.size()));
        w += p.ends.at(int(r() % p.ends.size()));
        // Different parts can join into the same word. A repeat would hold two ranks and come up
        // more often than its place in the list implies.
        if (!seen.contains(w)) {
          seen.insert(w);
          v << w;
        }
      }
      out << v;
    }
    return out;
  }();
  return all.at(language);
}

// All draws for a fixture come from this one engine, so the order of calls is part of the result:
// an added or removed draw shifts every value after it.
class Gen {
 public:
  explicit Gen(quint32 seed) : rng_(seed) {}
  // Rank with probability falling as 1/rank.
  int zipf(int n) {
    // Raising n + 1 to a uniform power between 0 and 1 spreads the ranks evenly on a logarithmic
    // scale. For n = 30000, index 0 comes up with chance ln 2 / ln 30001, about 7 in 100. The
    // minimum keeps the top end of the range at n - 1.
    const double u = std::uniform_real_distribution<double>(0, 1)(rng_);
    return std::min(n - 1, int(std::exp(u * std::log(double(n) + 1.0))) - 1);
  }
  // The result lies in 0 to n - 1. For n of 1 or less it is 0 and no random number is used up, so
  // pick needs a list that is not empty.
  int below(int n) { return n <= 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  template <class T>
  const T &pick(const QList<T> &l) { return l.at(below(int(l.size()))); }
  // Walks the weights, taking each from the draw until the rest fits. With the language weights a
  // draw of 75 leaves 15 after the first and 5 after the second, which is below 10, so index 2 is
  // chosen.
  int weighted(const int *weights, int n) {
    int total = 0;
    for (int i = 0; i < n; ++i) total += weights[i];
    int r = below(total);
    for (int i = 0; i < n; ++i) {
      if (r < weights[i]) return i;
      r -= weights[i];
    }
    return n - 1;
  }
  QString phrase(int words, int language) {
    const QStringList &v = vocabulary(language);
    QStringList out;
    // Picks by rank, so words near the front of the vocabulary recur often, as common words do.
    // Repeats within a phrase are possible.
    for (int i = 0; i < words; ++i) out << v.at(zipf(int(v.size())));
    return out.join(' ');
  }
  std::mt19937 &rng() { return rng_; }

 private:
  std::mt19937 rng_;
};

// A message's source as a server would send it: the stored headers, then
// a few paragraphs as plain text and as HTML.
QByteArray rawSource(const MailMessage &m, Gen &g) {
  const auto address = [](const Address &a) {
    return (a.name && !a.name->isEmpty() ? "\"" + *a.name + "\" " : QString()) + "<" + a.email + ">";
  };
  QStringList paragraphs;
  for (int i = 0; i < 3 + g.below(4); ++i) paragraphs << g.phrase(30 + g.below(60), 0);
  QString html;
  // The English words and word parts hold no characters with a meaning in HTML, so the text goes
  // in without escaping.
  for (const QString &p : paragraphs) html += "<p>" + p + "</p>\r\n";
  QString out;
  out += "From: " + address(m.from) + "\r\n";
  if (!m.to.isEmpty()) out += "To: " + address(m.to.first()) + "\r\n";
  out += "Subject: " + m.subject + "\r\n";
  out += "Date: " + m.date.toString(Qt::RFC2822Date) + "\r\n";
  out += "Message-ID: " + m.messageID + "\r\n";
  if (m.inReplyTo) out += "In-Reply-To: " + *m.inReplyTo + "\r\n";
  if (!m.references.isEmpty()) out += "References: " + m.references.join(' ') + "\r\n";
  // The boundary must match the three delimiter lines below. Paragraphs are plain words joined by
  // spaces and cannot contain it.
  out += "MIME-Version: 1.0\r\nContent-Type: multipart/alternative; boundary=\"fixture-part\"\r\n\r\n";
  out += "--fixture-part\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
  out += paragraphs.join("\r\n\r\n") + "\r\n";
  out += "--fixture-part\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
  out += "<html><body>" + html + "</body></html>\r\n--fixture-part--\r\n";
  return out.toUtf8();
}

}  // namespace

QStringList searchWords() {
  // Words of middling frequency, as people search for them.
  QStringList out;
  // Takes indexes 100, 129 and so on up to 2971, which makes 100 words. They lie past the 30 real
  // English words, so all of them come from the made-up tail.
  for (int i = 100; i < 3000; i += 29) out << vocabulary(0).at(i);
  return out;
}

// Uses no random numbers: account i has the same fields whatever the count or the seed, and
// provider kinds repeat after four accounts.
QList<Account> makeAccounts(int count) {
  QList<Account> out;
  const ProviderKind kinds[] = {ProviderKind::gmail, ProviderKind::fastmail, ProviderKind::outlook, ProviderKind::other};
  for (int i = 1; i <= count; ++i) {
    Account a;
    a.id = QString("acc%1").arg(i);
    a.email = QString("user%1@mail%1.example").arg(i);
    a.displayName = QString("Fixture User %1").arg(i);
    a.provider = kinds[(i - 1) % 4];
    // Port 9 (discard) on loopback: nothing listens there, so a program that
    // opens the fixture fails to connect at once and never leaves the machine.
    a.imap = {"127.0.0.1", 9, ConnectionSecurity::tls};
    a.smtp = {"127.0.0.1", 9, ConnectionSecurity::tls};
    a.username = a.email;
    a.auth = AuthKind::password;
    // Even-numbered accounts get an alias. Its id is the account number padded to 12 digits, so
    // account 2 has an id ending in 000000000002 on every run.
    if (i % 2 == 0)
      a.aliases = {Alias{QUuid::fromString(QString("00000000-0000-4000-8000-%1").arg(i, 12, 10, QChar('0'))),
                         "Alias", QString("alias%1@mail%1.example").arg(i), std::nullopt}};
    a.signatureHTML = QString("<p>Fixture User %1</p>").arg(i);
    // The table's colours start with #, which is cut off here: "#2B6EF2" becomes "2B6EF2". The
    // seventh account starts the colours again.
    a.colorHex = kLabelColors.at((i - 1) % kLabelColors.size()).mid(1);
    a.enabled = true;
    if (i == 1) a.nickname = "Personal";
    out << a;
  }
  return out;
}

// The ok flag is set at the very end, so each early return reports failure. Files written up to
// that point stay in the folder.
Result generate(const QString &dir, const Options &o) {
  Result res;
  QDir().mkpath(dir);
  res.databasePath = dir + "/mail.sqlite";
  res.accountsPath = dir + "/accounts.json";
  // Checked before accounts.json is written, so a refused call leaves an existing pair of files as
  // it was.
  if (QFile::exists(res.databasePath)) return res;
  // At least one account is needed, because the code below picks from this list and takes its
  // first entry.
  res.accounts = makeAccounts(std::max(1, o.accounts));
  if (!AccountFile::saveTo(res.accountsPath, res.accounts)) return res;

  MailStore store(res.databasePath);
  if (!store.isOpen()) return res;
  Gen g(o.seed);

  // People: a few thousand correspondents with names in several scripts.
  struct Person {
    QString name, email;
  };
  QList<Person> people;
  for (int i = 0; i < 2500; ++i) {
    const QString first = g.pick(kFirstNames), last = g.pick(kLastNames);
    QString local = (first + "." + last).toLower();
    // The apostrophe in O'Brien is dropped from the address and kept in the display name.
    local.remove('\'');
    // The index keeps addresses unique when two people draw the same name.
    people << Person{first + " " + last, QString("%1%2@%3").arg(local).arg(i).arg(g.pick(kDomains))};
  }
  for (const auto &p : people.mid(0, 200)) res.senderNames << p.name;
  // This first use of the vocabulary builds all the word lists, which keeps that work out of the
  // time measured below.
  res.subjectWords = searchWords();

  for (const Account &a : res.accounts) {
    // The display name is the last part of the path: "Projects/2024" is shown as "2024".
    for (const Folder &f : foldersFor(a))
      store.upsertFolder(MailFolder{a.id, f.path, f.path.section('/', -1), f.role, QString("/"), 1, 0, 0, false});
  }
  for (int i = 0; i < kLabelNames.size(); ++i)
    store.run("INSERT OR REPLACE INTO labels(name, color) VALUES(?, ?)", {kLabelNames[i], kLabelColors[i]});

  // Dates count back from the current time, so two runs with the same seed still differ in them.
  const double now = double(QDateTime::currentSecsSinceEpoch());
  const double span = 2 * 365 * 86400.0;
  // Last UID used for each account and folder. A new key starts at 0, so the first message gets 1.
  QHash<QString, qint64> nextUID;
  QList<MailMessage> chunk;
  QStringList snoozed, withFiles, withBodies;
  QElapsedTimer timer;
  timer.start();
  QList<MailMessage> all;  // for the raw files only
  // Hands the collected messages to the store as one batch. Copies are kept only when raw files
  // are wanted, which spares the memory otherwise.
  auto flush = [&] {
    if (chunk.isEmpty()) return;
    store.upsertMessages(chunk);
    if (o.rawFiles) all << chunk;
    chunk.clear();
  };

  int made = 0, threadNo = 0;
  while (made < o.messages) {
    const Account &acc = res.accounts.at(g.below(int(res.accounts.size())));
    const QList<Folder> folders = foldersFor(acc);
    QList<int> weights;
    for (const auto &f : folders) weights << f.weight;
    const int language = g.weighted(kLanguageWeights, 7);
    const bool bulk = g.chance(0.3);
    const Person other = g.pick(people);
    // Bulk mail stands alone. Other threads have 1 to 3 messages in 70 of 100 cases and 1 to 8 in
    // the rest.
    const int length = bulk ? 1 : 1 + g.below(g.chance(0.3) ? 8 : 3);
    const QString subject = bulk ? g.pick(kBulkSubjects) : g.phrase(2 + g.below(4), language);
    const QString root = QString("<t%1.%2@fixture.example>").arg(++threadNo).arg(acc.id);
    const QString bulkSender = g.pick(kBulkSenders);
    double date = now - g.below(int(span)) - 3600;
    QStringList refs;
    res.threadIDs << root;
    // The second condition cuts the last thread short, so the loop makes exactly the requested
    // number of messages.
    for (int k = 0; k < length && made < o.messages; ++k, ++made) {
      const bool mine = !bulk && k % 2 == 1;
      int fi = g.weighted(weights.constData(), int(weights.size()));
      if (mine) fi = 1;  // replies by the user lie in Sent
      const Folder &f = folders.at(fi);
      MailMessage m;
      m.account = acc.id;
      m.folder = f.path;
      m.uid = ++nextUID[acc.id + "|" + f.path];
      m.id = acc.id + "|" + f.path + "|" + QString::number(m.uid);
      m.messageID = k == 0 ? root : QString("<m%1.%2@fixture.example>").arg(made).arg(acc.id);
      // refs holds the ids of the earlier messages in the thread and gains this one's id further
      // down. The first message therefore has no references and no reply header.
      m.references = refs;
      if (!refs.isEmpty()) m.inReplyTo = refs.last();
      m.threadID = root;
      m.subject = k == 0 ? subject : "Re: " + subject;
      if (bulk)
        m.from = Address{QString("Mailing %1").arg(bulkSender.section('@', 1)), bulkSender};
      else if (mine)
        m.from = Address{acc.displayName, acc.email};
      else
        m.from = Address{other.name, other.email};
      m.to = {mine ? Address{other.name, other.email} : Address{acc.displayName, acc.email}};
      if (g.chance(0.2)) m.cc = {Address{g.pick(people).name, g.pick(people).email}};
      date += 600 + g.below(86400);
      // The running date can pass the present: a thread begun an hour ago with a step of two hours
      // lands an hour ahead. Such messages are stored as one minute old.
      m.date = fromUnixSeconds(std::min(date, now - 60));
      m.snippet = g.phrase(8 + g.below(14), language);
      // Mail older than a week is read in 95 of 100 cases, newer mail in 40.
      m.seen = g.chance(date < now - 7 * 86400 ? 0.95 : 0.4);
      m.flagged = g.chance(0.03);
      m.answered = !bulk && g.chance(0.2);
      m.hasAttachments = g.chance(0.12);
      m.isBulk = bulk;
      if (f.role == FolderRole::inbox && bulk) {
        m.category = MailCategory::other;
        m.listUnsubscribe = "<https://" + bulkSender.section('@', 1) + "/unsubscribe>";
        m.listUnsubscribePost = g.chance(0.7);
        m.tab = isListDomain(bulkSender, m.subject, std::nullopt, true);
      }
      if (g.chance(0.1)) m.labels = {g.pick(kLabelNames)};
      if (g.chance(0.02)) m.labels << "Work";
      m.size = 2000 + g.below(200000);
      m.folderRole = f.role;
      refs << m.messageID;
      chunk << m;
      // Only ids are noted here. The rows may still wait in the chunk, and an UPDATE would not
      // find them yet.
      if (f.role == FolderRole::inbox && g.chance(0.01)) snoozed << m.id;
      if (m.hasAttachments) withFiles << m.id;
      if (g.chance(0.2)) withBodies << m.id;
      if (chunk.size() >= o.chunk) flush();
    }
  }
  // These messages come on top of the requested count. Both sides of the conversation lie in
  // INBOX, unlike the threads above, where the user's replies go to Sent.
  if (o.longConversation > 0) {
    const Account &acc = res.accounts.first();
    const Person other = g.pick(people);
    const QString subject = g.phrase(4, 0);
    const QString root = QStringLiteral("<long.%1@fixture.example>").arg(acc.id);
    res.longThreadID = root;
    res.threadIDs << root;
    QStringList refs;
    for (int k = 0; k < o.longConversation; ++k) {
      const bool mine = k % 2 == 1;
      MailMessage m;
      m.account = acc.id;
      m.folder = QStringLiteral("INBOX");
      m.folderRole = FolderRole::inbox;
      // Continues the same counter as the main loop, so UIDs and message ids do not collide with
      // mail already in that INBOX.
      m.uid = ++nextUID[acc.id + "|INBOX"];
      m.id = acc.id + "|INBOX|" + QString::number(m.uid);
      m.messageID = k == 0 ? root : QStringLiteral("<long%1.%2@fixture.example>").arg(k).arg(acc.id);
      m.references = refs;
      if (!refs.isEmpty()) m.inReplyTo = refs.last();
      m.threadID = root;
      m.subject = k == 0 ? subject : "Re: " + subject;
      m.from = mine ? Address{acc.displayName, acc.email} : Address{other.name, other.email};
      m.to = {mine ? Address{other.name, other.email} : Address{acc.displayName, acc.email}};
      // One minute apart, ending a minute ago: with 100 messages the first is 6000 seconds old and
      // the last 60.
      m.date = fromUnixSeconds(now - 60 * (o.longConversation - k));
      m.snippet = g.phrase(12, 0);
      m.seen = k % 2 == 0;
      m.size = 20000;
      refs << m.messageID;
      chunk << m;
    }
  }
  // Stores the last partial chunk. It has to come before the raw files, which read the list that
  // flush fills, and before the updates, which need the rows.
  flush();
  // Covers making the messages as well as storing them, but not the raw files or the updates
  // below.
  res.seconds = double(timer.nsecsElapsed()) / 1e9;

  // Writing sources draws from the same generator, so this option changes the snooze times, file
  // names and bodies chosen afterwards, though not the messages.
  if (o.rawFiles) {
    const RawMessageCache cache(dir + QStringLiteral("/Bodies"));
    for (const MailMessage &m : all)
      if (!cache.write(m.id, rawSource(m, g))) return res;
  }

  // What later syncs add: bodies, attachment names, snoozes and contacts.
  {
    // One transaction for all the updates. It is committed and its scope closed before the
    // checkpoint, which SQLite cannot run inside a write transaction.
    MailStore::Transaction t(store);
    for (const QString &id : snoozed)
      store.run("UPDATE messages SET snooze_until=? WHERE id=?", {now + 3600 + g.below(7 * 86400), id});
    for (const QString &id : withFiles) {
      QStringList names{g.pick(kFiles)};
      if (g.chance(0.3)) names << g.pick(kFiles);
      store.run("UPDATE messages SET attach_names=? WHERE id=?", {names.join('\n'), id});
    }
    for (const QString &id : withBodies) {
      const QString body = g.phrase(60 + g.below(200), g.weighted(kLanguageWeights, 7));
      // The body goes into both the message row and the full-text index, so a search finds the
      // same words that the row shows.
      store.run("UPDATE messages SET body_text=?, body_loaded=1 WHERE id=?", {body, id});
      store.setFullTextBody(id, body);
    }
    // Counts the stored inbox mail, so it must follow the last flush. Grouping by lower-case
    // address makes one contact per sender, with the newest date as last.
    store.exec(
        "INSERT OR REPLACE INTO contacts(addr, name, received, sent, last) "
        "SELECT lower(from_addr), MAX(from_name), COUNT(*), 0, MAX(date) FROM messages WHERE folder_role='inbox' "
        "GROUP BY lower(from_addr)");
    t.commit();
  }
  // Moves the write-ahead log into mail.sqlite and empties it. cachedFixtureCopy copies that
  // single file and would miss rows still in the log.
  store.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  res.ok = true;
  return res;
}

// An unset variable and an empty one both lead to the default, which needs a QCoreApplication to
// exist.
QString benchFixtureRoot() {
  const QByteArray env = qgetenv("QUIRN_BENCH_FIXTURES");
  return env.isEmpty() ? QCoreApplication::applicationDirPath() + "/fixtures" : QString::fromLocal8Bit(env);
}

// Options count only when the fixture is generated. A finished one is reused by name alone, so
// different options need different names.
QString cachedFixtureCopy(const QString &name, const QString &work, const Options &options) {
  const QString dir = benchFixtureRoot() + "/" + name;
  const QString marker = dir + "/complete-v1";
  if (!QFile::exists(marker)) {
    // Without the marker an earlier run may have stopped halfway. Its remains must go, since
    // generate refuses a folder that already has a mail.sqlite.
    QDir(dir).removeRecursively();
    const Result r = generate(dir, options);
    if (!r.ok) {
      std::fprintf(stderr, "fixture generation failed in %s\n", qPrintable(dir));
      return {};
    }
    std::fprintf(stderr, "fixture of %d messages generated in %.1f s\n", options.messages, r.seconds);
    // Written last, so the marker's presence means that generation ran to its end.
    QFile m(marker);
    if (m.open(QIODevice::WriteOnly)) m.write("ok\n");
  }
  // The work folder is emptied on each call, so it must not have the same name as the fixture, and
  // changes from an earlier run are lost.
  const QString copy = benchFixtureRoot() + "/" + work;
  QDir(copy).removeRecursively();
  QDir().mkpath(copy);
  if (!QFile::copy(dir + "/mail.sqlite", copy + "/mail.sqlite")) return {};
  QFile::copy(dir + "/accounts.json", copy + "/accounts.json");
  return copy + "/mail.sqlite";
}

}  // namespace quirn::fixture
