// Every symbol the sidebar's views name has a glyph: those written in its
// QML and those its rows, its editor and the account strip carry.
#include "support/test_env.h"
#include "ui/sidebar/account_strip.h"
#include "ui/sidebar/sidebar_entry.h"
#include "ui/sidebar/sidebar_list.h"
#include "ui/theme/view_helpers.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace quirn;

namespace {

// Gathers symbol names from the QML sources, the sidebar entries, the rows that SidebarList::build
// makes and the account providers into one set, then asks symbolGlyph for each. A name without a
// glyph fails with that name in the message.
TEST(SidebarSymbols, EverySymbolTheViewsNameHasAGlyph) {
  QSet<QString> symbols;
  const QDir qml(quirn::test::sourceDir() + "/src/ui/sidebar/qml");
  const QStringList files = qml.entryList({"*.qml"}, QDir::Files);
  // Without this, a wrong source folder would leave nothing to scan and the QML part would pass
  // unnoticed.
  ASSERT_FALSE(files.isEmpty());
  // Finds only names written as a literal, such as glyph("star"), and captures the part between
  // the quotes. A name computed in QML is not matched, so it has to come in through the lists
  // below.
  static const QRegularExpression literal(QStringLiteral(R"(glyph\(\s*"([^"]+)\"\s*\))"));
  for (const QString &name : files) {
    QFile f(qml.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    const QString text = QString::fromUtf8(f.readAll());
    for (auto it = literal.globalMatch(text); it.hasNext();) symbols.insert(it.next().captured(1));
  }
  for (SidebarEntry e : allSidebarEntries()) symbols.insert(sidebarEntrySymbol(e));
  // Every row the list can make, with each section filled.
  SidebarInputs in;
  in.visible = allSidebarEntries();
  in.current = Mailbox::tab(MailTab::promotions);
  Account a;
  a.id = "a";
  in.accounts = {a};
  // A count of 1 for every mailbox gives each tab mail, so the tab rows appear with the smart
  // inbox on.
  in.count = [](const Mailbox &, bool) { return qint64(1); };
  in.pins = [] { return QList<QPair<std::optional<QString>, QString>>{}; };
  in.labels = [] { return QList<MailLabel>{{"L", "#123456"}}; };
  in.folders = [](const QString &) {
    MailFolder f;
    f.account = "a";
    f.path = "F";
    return QList<MailFolder>{f};
  };
  for (bool smart : {true, false}) {
    in.smartInbox = smart;
    for (const SidebarItem &item : SidebarList::build(in))
      if (!item.symbol.isEmpty()) symbols.insert(item.symbol);
  }
  for (ProviderKind p : {ProviderKind::gmail, ProviderKind::outlook, ProviderKind::icloud, ProviderKind::yahoo,
                         ProviderKind::aol, ProviderKind::fastmail, ProviderKind::zoho, ProviderKind::other})
    symbols.insert(AccountStrip::providerSymbol(p));
  // Guards against a collection step that silently finds little, which would leave the loop below
  // with almost nothing to check.
  EXPECT_GT(symbols.size(), 30);
  for (const QString &s : symbols) EXPECT_FALSE(symbolGlyph(s).isEmpty()) << s.toStdString();
}

}  // namespace
