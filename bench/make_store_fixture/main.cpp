// make-store-fixture --messages N --accounts K --out DIR [--seed S]
// Writes a realistic DIR/mail.sqlite and a matching DIR/accounts.json.
#include "bench/store_fixture/fixture_gen.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

// Reads option and value pairs, has the generator fill the output folder, then prints the count,
// the time and the speed. The exit status is 2 for bad arguments, 1 when generation fails and 0 on
// success.
int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  quirn::fixture::Options o;
  QString out;
  const QStringList args = app.arguments();
  auto usage = [] {
    std::fprintf(stderr, "usage: make-store-fixture --messages N --accounts K --out DIR [--seed S]\n");
    return 2;
  };
  for (int i = 1; i < args.size(); ++i) {
    const QString &k = args[i];
    // Each option takes a value, so a name in last place ends in the usage text before args is
    // read past its end.
    if (i + 1 >= args.size()) return usage();
    const QString v = args[++i];
    bool ok = true;
    if (k == "--messages") o.messages = v.toInt(&ok);
    else if (k == "--accounts") o.accounts = v.toInt(&ok);
    else if (k == "--seed") o.seed = v.toUInt(&ok);
    else if (k == "--out") out = v;
    else return usage();
    if (!ok) return usage();
  }
  // Zero messages is accepted and gives a store with folders and labels but no mail.
  if (out.isEmpty() || o.messages < 0 || o.accounts < 1) return usage();
  const auto r = quirn::fixture::generate(out, o);
  if (!r.ok) {
    std::fprintf(stderr, "make-store-fixture: could not write %s (an existing mail.sqlite is never overwritten)\n",
                 qPrintable(out + "/mail.sqlite"));
    return 1;
  }
  std::printf("wrote %d messages for %d accounts to %s in %.1f s (%.0f messages/s)\n", o.messages, o.accounts,
              qPrintable(r.databasePath), r.seconds, r.seconds > 0 ? o.messages / r.seconds : 0.0);
  return 0;
}
