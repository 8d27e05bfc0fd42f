#pragma once
// What the hand-run benchmarks print: a median and a 95th percentile of
// millisecond samples, and the machine's load average beside them.

#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace quirn::bench {

inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

inline void report(const char *name, const std::vector<double> &ms) {
  std::printf("%-12s n=%-5zu median %8.3f ms   p95 %8.3f ms\n", name, ms.size(), percentile(ms, 0.5),
              percentile(ms, 0.95));
}

inline QString loadAverage() {
  QFile f(QStringLiteral("/proc/loadavg"));
  return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(' ', 0, 2) : QStringLiteral("?");
}

}  // namespace quirn::bench
