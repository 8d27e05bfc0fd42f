"""Second opinion for the MIME differential test.

Reads every .eml file in a folder with Python's email package (policy
default) and prints one JSON object: file name -> the same fields mime-dump
prints. The walk over the part tree uses the same rules as our reader (which
parts are bodies, which are attachments); everything below that -- splitting
the multiparts, transfer decoding, charsets, header words, addresses, dates,
RFC 2231 parameters -- is Python's own.
"""
import email
import email.policy
import hashlib
import json
import os
import sys


def header_param(part, header, name):
    h = part[header]
    if h is None:
        return None
    params = getattr(h, "params", None)
    if params is None:
        return None
    return params.get(name)


def disposition(part):
    return part.get_content_disposition()


def is_attachment(part, ctype):
    if disposition(part) == "attachment":
        return True
    if ctype.startswith("multipart/") or ctype in ("text/plain", "text/html"):
        return False
    if header_param(part, "content-disposition", "filename") is not None or \
            header_param(part, "content-type", "name") is not None:
        return True
    return not ctype.startswith("text/")


def text_of(part):
    try:
        return part.get_content()
    except Exception:
        data = part.get_payload(decode=True) or b""
        return data.decode("utf-8", "replace")


def payload_bytes(part):
    data = part.get_payload(decode=True)
    if data is None:
        payload = part.get_payload()
        if isinstance(payload, str):
            return payload.encode("utf-8", "surrogateescape")
        return b""
    return data


def addresses(msg, name):
    out = []
    for h in msg.get_all(name) or []:
        for a in getattr(h, "addresses", ()):
            out.append({"name": a.display_name or None, "email": a.addr_spec})
    return out


def walk(part, in_alt, st):
    ctype = part.get_content_type()
    if ctype == "message/rfc822":
        inner = part.get_payload(0) if part.is_multipart() else None
        st["counter"] += 1
        subj = inner["subject"] if inner is not None else None
        data = inner.as_bytes() if inner is not None else b""
        st["attachments"].append(attachment_record(
            st["counter"], (str(subj) if subj is not None else "message") + ".eml",
            ctype, data, None, False))
        return
    if part.is_multipart():
        for child in part.iter_parts():
            walk(child, ctype == "multipart/alternative", st)
        return
    if ctype == "text/calendar":
        st["invite"] = text_of(part)
        if not is_attachment(part, ctype):
            return
    if ctype in ("text/html", "text/plain") and disposition(part) != "attachment":
        text = text_of(part)
        if ctype == "text/html":
            st["html"] = text if not st["html"] else st["html"] + "<br>" + text
        elif in_alt:
            if st["text"] is None:
                st["text"] = text
        else:
            st["text"] = text if not st["text"] else st["text"] + "\n\n" + text
        return
    st["counter"] += 1
    filename = header_param(part, "content-disposition", "filename")
    if filename is None:
        filename = header_param(part, "content-type", "name")
    if filename is None:
        filename = "attachment"
    cid = part["content-id"]
    if cid is not None:
        cid = str(cid).strip("<> ")
    data = payload_bytes(part)
    st["attachments"].append(attachment_record(
        st["counter"], str(filename), ctype, data, cid,
        cid is not None and disposition(part) != "attachment"))


def attachment_record(index, filename, mime_type, data, cid, inline):
    return {"index": index, "filename": filename, "mimeType": mime_type, "size": len(data),
            "contentID": cid, "inline": inline, "sha256": hashlib.sha256(data).hexdigest()}


def dump(path):
    with open(path, "rb") as f:
        msg = email.message_from_binary_file(f, policy=email.policy.default)
    st = {"counter": 0, "text": None, "html": None, "invite": None, "attachments": []}
    walk(msg, False, st)
    subject = msg["subject"]
    date = None
    dh = msg["date"]
    if dh is not None and getattr(dh, "datetime", None) is not None:
        dt = dh.datetime
        if dt.tzinfo is None:
            dt = dt.replace(tzinfo=__import__("datetime").timezone.utc)
        date = int(dt.timestamp())
    return {
        "subject": str(subject) if subject is not None else None,
        "from": addresses(msg, "from"),
        "to": addresses(msg, "to"),
        "cc": addresses(msg, "cc"),
        "date": date,
        "text": st["text"],
        "html": st["html"],
        "invite": st["invite"],
        "attachments": st["attachments"],
    }


def main():
    folder = sys.argv[1]
    result = {}
    for name in sorted(os.listdir(folder)):
        if name.endswith(".eml"):
            result[name] = dump(os.path.join(folder, name))
    json.dump(result, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
