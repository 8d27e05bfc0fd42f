"""Python's email package (policy default) reading the same messages as
bench_mime: parse, walk every part, decode bodies and attachments, read the
subject, addresses and date. Prints {"bytes": n, "seconds": s}."""
import email.parser
import email.policy
import json
import os
import sys
import time


def walk(part, st):
    if part.get_content_type() == "message/rfc822":
        st.append(len(part.get_payload(0).as_bytes()) if part.is_multipart() else 0)
        return
    if part.is_multipart():
        for child in part.iter_parts():
            walk(child, st)
        return
    ctype = part.get_content_type()
    if ctype.startswith("text/") and part.get_content_disposition() != "attachment":
        try:
            st.append(len(part.get_content()))
        except Exception:
            st.append(len(part.get_payload(decode=True) or b""))
    else:
        st.append(len(part.get_payload(decode=True) or b""))


def read(raw):
    msg = email.parser.BytesParser(policy=email.policy.default).parsebytes(raw)
    st = []
    walk(msg, st)
    str(msg["subject"])
    for name in ("from", "to", "cc"):
        h = msg[name]
        if h is not None:
            h.addresses
    d = msg["date"]
    if d is not None:
        d.datetime
    return st


def main():
    folder, seconds = sys.argv[1], float(sys.argv[2])
    raws = [open(os.path.join(folder, n), "rb").read() for n in sorted(os.listdir(folder))]
    total = 0
    start = time.perf_counter()
    while time.perf_counter() - start < seconds:
        for raw in raws:
            read(raw)
            total += len(raw)
    print(json.dumps({"bytes": total, "seconds": time.perf_counter() - start}))


if __name__ == "__main__":
    main()
