// htmlToPlainText on a 1 MB newsletter (target: under 50 ms) and on 10,000
// unclosed <style tags (target: under 200 ms), plus the other text helpers.
#include "protocols/text_utils.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

// Rows are appended whole and the closing tags come last, so the result runs slightly past the
// requested length, which counts QChars. A length of zero or less gives the head and closing tags
// with no rows.
QString newsletter(qsizetype bytes) {
  QString html = QStringLiteral(
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Weekly digest</title>"
      "<style>body{margin:0}.card{padding:12px;border:1px solid #ddd}</style></head>"
      "<body><!-- preheader --><table width=\"100%\" cellpadding=\"0\">");
  int n = 0;
  while (html.size() < bytes) {
    // arg replaces every %1, so the heading, link and image of a row share one number: the first
    // row has Story 0, s/0 and 0.png.
    html += QStringLiteral(
                "<tr><td class=\"card\" style=\"font-family:Helvetica,Arial;color:#333\">"
                "<h2>Story %1 &mdash; what&rsquo;s new</h2><p>Lorem ipsum dolor sit amet, "
                "consectetur&nbsp;adipiscing elit &amp; more. <a href=\"https://news.example/s/%1"
                "?utm_source=mail&amp;utm_medium=email\">Read more&hellip;</a></p>"
                "<img src=\"https://img.example/%1.png\" alt=\"\" width=\"600\"><br/>"
                "<div style=\"font-size:11px\">&copy; 2026 Example &#8203;&zwnj;</div></td></tr>\n")
                .arg(n++);
  }
  html += QStringLiteral("</table></body></html>");
  return html;
}

void BM_HtmlToPlainText_Newsletter1MB(benchmark::State &state) {
  const QString html = newsletter(1 << 20);
  // DoNotOptimize keeps the unused result from letting the compiler drop the call.
  for (auto _ : state) benchmark::DoNotOptimize(quirn::htmlToPlainText(html));
  state.SetBytesProcessed(state.iterations() * html.size());
}
BENCHMARK(BM_HtmlToPlainText_Newsletter1MB)->Unit(benchmark::kMillisecond);

void BM_HtmlToPlainText_UnclosedStyle(benchmark::State &state) {
  QString html;
  // Each tag ends with > but no closing style tag ever follows, so a search for one from any tag
  // runs to the end of the 160,000 characters.
  for (int i = 0; i < 10000; ++i) html += QStringLiteral("<style a=1>text ");
  for (auto _ : state) benchmark::DoNotOptimize(quirn::htmlToPlainText(html));
}
BENCHMARK(BM_HtmlToPlainText_UnclosedStyle)->Unit(benchmark::kMillisecond);

void BM_HtmlToPlainText_UnclosedStyleNoTagEnd(benchmark::State &state) {
  QString html;
  // Here no > exists either, so even the first opening tag never ends.
  for (int i = 0; i < 10000; ++i) html += QStringLiteral("<style text ");
  for (auto _ : state) benchmark::DoNotOptimize(quirn::htmlToPlainText(html));
}
BENCHMARK(BM_HtmlToPlainText_UnclosedStyleNoTagEnd)->Unit(benchmark::kMillisecond);

void BM_CollapseWhitespace_Newsletter1MB(benchmark::State &state) {
  // Converted once outside the loop, so only the collapsing is timed.
  const QString text = quirn::htmlToPlainText(newsletter(1 << 20));
  for (auto _ : state) benchmark::DoNotOptimize(quirn::collapseWhitespace(text));
}
BENCHMARK(BM_CollapseWhitespace_Newsletter1MB)->Unit(benchmark::kMillisecond);

void BM_ExtractOneTimeCode_LongBody(benchmark::State &state) {
  const QString body = quirn::htmlToPlainText(newsletter(1 << 20));
  // QStringLiteral builds its data at compile time, so the subject adds almost nothing to the
  // timing.
  for (auto _ : state)
    benchmark::DoNotOptimize(quirn::extractOneTimeCode(QStringLiteral("Your verification code"), body));
}
BENCHMARK(BM_ExtractOneTimeCode_LongBody)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
