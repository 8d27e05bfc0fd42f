/*
 * Judges mail by fixed word lists: isNoReplyAddress tells whether an address looks automated, and
 * isListDomain picks a tab from sender, List-ID and subject. Both lower-case their input first, so
 * the table entries must be lower case to match. The two are independent, keep no state and share
 * tokensOf, which splits the part before the @ into words. In isListDomain the first matching rule
 * wins, so the order of its checks is part of the result.
 */
#include "model/classification.h"

#include <QStringList>

namespace quirn {

namespace {

// These count only at the start of the local part. Common words such as "team" belong here and not
// in kNoReplyWords, so "team-berlin" matches but "sales-team" does not.
const QStringList kNoReplyPrefixes = {
    "noreply", "no-reply", "no_reply", "donotreply", "do-not-reply", "notifications", "notification",
    "newsletter", "news", "marketing", "mailer-daemon", "bounce", "alerts", "alert", "updates", "digest",
    "promo", "offers", "deals", "billing", "receipts", "info", "team", "support", "hello", "notify", "mailer",
    "postmaster", "automated", "system"};

const QStringList kNoReplyWords = {
    "noreply", "no-reply", "no_reply", "donotreply", "do-not-reply", "do_not_reply", "notreply", "alerts",
    "alert", "notification", "notifications", "newsletter", "recommendations", "communications", "marketing",
    "mailer", "promotions", "statement", "jobmessenger", "digest"};

const QStringList kPromotionSenders = {"promo", "promotions", "offers", "offer", "deals", "deal", "marketing",
                                       "sales", "sale", "shop", "store", "newsletter", "news"};

// Matched anywhere in the subject, even inside words. The blank at the end of "buy " keeps "buyer"
// from counting.
const QStringList kPromotionPhrases = {
    "% off", "sale", "deal", "offer", "discount", "coupon", "save ", "saving", "free shipping", "limited time",
    "black friday", "cyber monday", "new arrivals", "last chance", "exclusive", "flash", "buy ", "shop ",
    "only today", "ends tonight", "cashback", "cash back", "voucher", "bogo", "clearance", "% cashback"};

// Social networks and their notification mail.
const QStringList kSocialDomains = {
    "facebook.com", "facebookmail.com", "instagram.com", "twitter.com", "x.com", "threads.net",
    "linkedin.com", "pinterest.com", "flickr.com", "tiktok.com", "youtube.com", "snapchat.com",
    "tumblr.com", "reddit.com", "redditmail.com", "quora.com", "discord.com", "meetup.com",
    "nextdoor.com", "whatsapp.com", "goodreads.com", "strava.com", "mastodon.social", "bsky.app"};

// Mailing-list hosts as they appear inside List-ID values.
const QStringList kListHostFragments = {"discourse", "lists.", "mailman", "googlegroups.com",
                                        "groups.google.com", "groups.io", "freelists.org", "simplelists.com"};

QString localPartOf(const QString &address) {
  // Text without an @ counts as the local part in full; an empty address gives an empty string,
  // which matches no rule.
  const QStringList pieces = address.split(QLatin1Char('@'), Qt::SkipEmptyParts);
  return pieces.isEmpty() ? QString() : pieces.first().toLower();
}

QStringList tokensOf(const QString &local) {
  QStringList out;
  QString cur;
  for (QChar c : local) {
    if (c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char('+')) {
      // Skips the empty pieces between neighbouring separators: "a--b.c" gives a, b and c.
      if (!cur.isEmpty()) out << cur;
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.isEmpty()) out << cur;
  return out;
}

}  // namespace

bool isNoReplyAddress(const QString &address) {
  const QString local = localPartOf(address);
  for (const QString &p : kNoReplyPrefixes) {
    if (local == p) return true;
    // The prefix must end at a separator: "news.daily" matches "news", "newsroom" does not.
    if (local.startsWith(p) && local.size() > p.size()) {
      const QChar next = local.at(p.size());
      if (next == QLatin1Char('-') || next == QLatin1Char('.') || next == QLatin1Char('+') ||
          next == QLatin1Char('_'))
        return true;
    }
  }
  // Needed for entries that contain separators: "do_not_reply" is no prefix above and would fall
  // into do, not and reply below.
  if (kNoReplyWords.contains(local)) return true;
  for (const QString &t : tokensOf(local))
    if (kNoReplyWords.contains(t)) return true;
  // Catches the words when run together with others, as in "mynoreply2".
  return local.contains(QLatin1String("noreply")) || local.contains(QLatin1String("donotreply"));
}

MailTab isListDomain(const QString &address, const QString &subject, const std::optional<QString> &listID,
                     bool hasListUnsubscribe) {
  const QStringList parts = address.toLower().split(QLatin1Char('@'));
  const QString local = parts.value(0);
  const QString domain = parts.value(1);
  // The added dot admits subdomains such as "mail.x.com" but keeps "max.com" from matching
  // "x.com".
  for (const QString &d : kSocialDomains)
    if (domain == d || domain.endsWith(QLatin1Char('.') + d)) return MailTab::social;
  // A List-ID without a known fragment decides nothing, and the sender and subject checks still
  // follow.
  if (listID) {
    const QString id = listID->toLower();
    for (const QString &f : kListHostFragments)
      if (id.contains(f)) return MailTab::forums;
  }
  if (kPromotionSenders.contains(local)) return MailTab::promotions;
  for (const QString &t : tokensOf(local))
    if (kPromotionSenders.contains(t)) return MailTab::promotions;
  const QString subj = subject.toLower();
  int hits = 0;
  // Each phrase counts once, but phrases may overlap: "20% cashback" scores two, for "cashback"
  // and "% cashback".
  for (const QString &p : kPromotionPhrases)
    if (subj.contains(p)) ++hits;
  // With an unsubscribe header one hit is enough; without it two are needed. "Sale ends Friday"
  // scores one, so it is a promotion with the header and an update without.
  if (hasListUnsubscribe && hits > 0) return MailTab::promotions;
  return hits >= 2 ? MailTab::promotions : MailTab::updates;
}

}  // namespace quirn
