#!/usr/bin/python3
"""Times notmuch2's in-process search for bench_search.

Reads a JSON object {"database": path, "rounds": n, "queries": [...]} on
stdin; for every round and query opens the first 50 threads newest first and
reads what a result list shows of each (subject, authors, newest date).
Prints {"ms": [[per round of query 0], ...], "threads": [count per query]}.
"""

import json
import sys
import time

import notmuch2


def main():
    job = json.load(sys.stdin)
    db = notmuch2.Database(job["database"], mode=notmuch2.Database.MODE.READ_ONLY,
                           config=notmuch2.Database.CONFIG.EMPTY)
    queries = job["queries"]
    ms = [[] for _ in queries]
    counts = [0 for _ in queries]
    for _ in range(job["rounds"]):
        for i, q in enumerate(queries):
            start = time.perf_counter()
            n = 0
            for thread in db.threads(q, sort=notmuch2.Database.SORT.NEWEST_FIRST):
                _ = (thread.subject, thread.authors, thread.last)
                n += 1
                if n == 50:
                    break
            ms[i].append((time.perf_counter() - start) * 1000.0)
            counts[i] = n
    db.close()
    json.dump({"ms": ms, "threads": counts}, sys.stdout)


if __name__ == "__main__":
    main()
