#pragma once
// The list's pages of conversations, kept from their last read and brought up
// to date from the conversations written since: a revision that touched a
// few conversations re-reads only those, not the whole page.

#include "model/mail_records.h"
#include "model/mailbox.h"
#include "store/mailbox_queries.h"

#include <QDateTime>
#include <QList>

#include <list>
#include <optional>

namespace quirn {

class MailStore;

class KeptPages {
 public:
  // threadPage(filter of mailbox and account under ctx, limit), from a kept
  // page where one answers exactly, else read in full (and kept).
  QList<MailMessage> page(MailStore &store, const Mailbox &mailbox, const std::optional<QString> &account,
                          const MailboxQueryContext &ctx, int limit);

  // How the pages were answered, for the benchmarks and tests.
  qint64 spliced() const { return spliced_; }
  qint64 readInFull() const { return full_; }

  // The most conversations one update re-reads; a larger change is read in full.
  static constexpr qsizetype kMostTouched = 64;
  // Conversations kept beyond a page, so that some deletions can be taken
  // in without reading the whole page again.
  static int reserveFor(int limit) { return std::max(16, limit / 10); }

 private:
  struct Kept {
    quint64 journal = 0;
    Mailbox mailbox;
    std::optional<QString> account;
    int limit = 0;
    MailboxQueryContext ctx;
    SQLFilter filter;
    qint64 dataVersion = 0;
    qint64 mark = 0;
    // Newest first; every one newer than `bound`, when set. Every
    // conversation of the list not kept here is no newer than `bound`.
    QList<MailMessage> rows;
    std::optional<QDateTime> bound;
  };
  QList<MailMessage> readInFull(MailStore &store, Kept &k, const SQLFilter &filter, int limit);
  bool update(MailStore &store, Kept &k, const MailboxQueryContext &ctx, const SQLFilter &filter, int limit);

  std::list<Kept> pages_;  // most recently used first
  // The list, the sidebar, the menu bar and the dashboards each ask their own.
  static constexpr size_t kMostPages = 8;
  qint64 spliced_ = 0;
  qint64 full_ = 0;
};

}  // namespace quirn
