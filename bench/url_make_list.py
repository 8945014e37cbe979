#!/usr/bin/env python3
"""Writes the URL list of the URL benchmark: the hosts and paths of the "||" rules of the
filter lists made into URLs (half of them given a query, as page requests carry), and the
absolute inputs of the WPT URL data. Deterministic, so runs compare."""
import json
import re
import sys
from pathlib import Path

RULE = re.compile(r"^@@?\|\|([A-Za-z0-9.-]+\.[A-Za-z]{2,})([/?][^$^*|]*)?")


def filter_urls(path):
    out = []
    for n, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines()):
        m = RULE.match(line if line.startswith("@@") else "@" + line)
        if not m:
            continue
        url = ("https://" if n % 4 else "http://") + m.group(1) + (m.group(2) or "/")
        if n % 2:
            url += ("&" if "?" in url else "?") + f"utm_source=qovi&id={n}&q=mot+cl%C3%A9"
        out.append(url)
    return out


def wpt_urls(path):
    data = json.loads(path.read_text(encoding="utf-8"))
    return [t["input"] for t in data
            if isinstance(t, dict) and t.get("base") is None and "\n" not in t["input"]
            and "\r" not in t["input"]]


def main():
    fixtures, target = Path(sys.argv[1]), Path(sys.argv[2])
    urls = []
    for name in ("easylist.txt", "easyprivacy.txt"):
        urls += filter_urls(fixtures / "filterlists" / name)
    urls += wpt_urls(fixtures / "wpt-url" / "urltestdata.json")
    target.write_text("\n".join(urls) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
