#!/usr/bin/env python3
"""Checks that the relative links of the crate page and of the derive's page resolve.

Rustdoc checks intra-doc links only. The derive's documentation (what an editor shows on hover)
links into the `quorvex` page with plain relative links, since `quorvex-derive` cannot name the
crate that depends on it; a renamed heading would break them silently. This reads the pages that
`cargo doc` wrote and requires every relative link to name an existing file and, with a
fragment, an element of that file with that id.

Usage: python3 quorvex/docs/check_links.py   (after `cargo doc --no-deps --workspace`)
"""

import json
import pathlib
import re
import subprocess
import sys
from urllib.parse import unquote, urlsplit

WORKSPACE = pathlib.Path(__file__).resolve().parent.parent.parent
PAGES = ["quorvex/index.html", "quorvex/derive.Error.html", "quorvex_derive/derive.Error.html"]
HREF = re.compile(r'href="([^"]+)"')
# Rustdoc's own page furniture: script templates and source views, whose line-range fragments
# the page resolves by script.
FURNITURE = ("../static.files/", "../src/")
ID = re.compile(r'id="([^"]+)"')


def doc_dir():
    metadata = subprocess.run(
        ["cargo", "metadata", "--offline", "--no-deps", "--format-version", "1"],
        cwd=WORKSPACE, check=True, capture_output=True, text=True,
    ).stdout
    return pathlib.Path(json.loads(metadata)["target_directory"]) / "doc"


def ids_of(path, cache):
    if path not in cache:
        cache[path] = set(ID.findall(path.read_text()))
    return cache[path]


def broken_links(page, cache):
    for href in HREF.findall(page.read_text()):
        link = urlsplit(href)
        if link.scheme or link.netloc or href.startswith(FURNITURE):
            continue
        target = (page.parent / unquote(link.path)).resolve() if link.path else page
        if not target.is_file():
            yield f"{href}: no file {target}"
        elif link.fragment and unquote(link.fragment) not in ids_of(target, cache):
            yield f"{href}: no element with that id in {target.name}"


def main():
    docs = doc_dir()
    cache = {}
    failures = 0
    for name in PAGES:
        page = docs / name
        if not page.is_file():
            sys.exit(f"check_links: {page} is missing; run `cargo doc --no-deps --workspace`")
        for fault in broken_links(page, cache):
            failures += 1
            print(f"FAIL {name}: {fault}")
    print(f"check_links: {len(PAGES)} pages, {failures} broken links")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
