#pragma once
// What the hand-run benchmarks print: a median and a 95th percentile of
// millisecond samples, and the machine's load average beside them; and what
// a thread did in a slow frame.

#include <QFile>
#include <QString>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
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

// The calling thread's own processor time (ns), the times it was made to
// give the processor up, and the times it waited of its own accord (a lock,
// a read). Taken at both ends of a slow frame: one whose processor time fits
// a frame was slowed by the machine or by waiting, not by its work.
struct ThreadTime {
  qint64 cpu = 0;
  long preempted = 0;
  long waited = 0;
  static ThreadTime now() {
    ThreadTime t;
    timespec ts{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) == 0) t.cpu = qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    rusage u{};
    if (getrusage(RUSAGE_THREAD, &u) == 0) {
      t.preempted = u.ru_nivcsw;
      t.waited = u.ru_nvcsw;
    }
    return t;
  }
  double cpuMsSince(const ThreadTime &start) const { return double(cpu - start.cpu) / 1e6; }
  long preemptedSince(const ThreadTime &start) const { return preempted - start.preempted; }
  long waitedSince(const ThreadTime &start) const { return waited - start.waited; }
};

inline QString loadAverage() {
  QFile f(QStringLiteral("/proc/loadavg"));
  return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(' ', 0, 2) : QStringLiteral("?");
}

}  // namespace quirn::bench
