#!/usr/bin/env python3
"""Checks that every example of the diagnostics page fails for the reason its heading names.

A `compile_fail` doctest passes whatever the error is, so a typo in an example would pass as well
as the diagnostic it is meant to show. This compiles each example against the built `quorvex`
and requires the compiler's only error to be the message written above it.

Usage: python3 quorvex/docs/check_diagnostics.py   (from anywhere; builds `quorvex` with cargo)
"""

import json
import pathlib
import re
import subprocess
import sys
import tempfile

DOCS = pathlib.Path(__file__).resolve().parent
WORKSPACE = DOCS.parent.parent

# A case is a bold heading holding the message in backticks, then its compile_fail block. The
# message may itself hold backticks, written with the double-backtick form.
CASE = re.compile(r"^\*\*`+ ?(.+?) ?`+\*\*.*?^```compile_fail\n(.*?)^```$", re.M | re.S)


def cases(page):
    for match in CASE.finditer(page):
        message = match.group(1)
        code = "".join(strip_hidden(line) for line in match.group(2).splitlines(keepends=True))
        yield message, code


def strip_hidden(line):
    """Rustdoc's hidden lines (`# ...`) are compiled like the others."""
    if line.startswith("# ") or line == "#\n":
        return line[2:]
    return line


def build_quorvex():
    """Builds `quorvex` and returns the compiler arguments that make it an extern crate."""
    out = subprocess.run(
        ["cargo", "build", "--offline", "-p", "quorvex", "--message-format=json"],
        cwd=WORKSPACE, check=True, capture_output=True, text=True,
    ).stdout
    for line in out.splitlines():
        message = json.loads(line)
        if message.get("reason") != "compiler-artifact" or message["target"]["name"] != "quorvex":
            continue
        rlib = next(f for f in message["filenames"] if f.endswith(".rlib"))
        deps = pathlib.Path(rlib).parent / "deps"
        return ["--extern", f"quorvex={rlib}", "-L", f"dependency={deps}"]
    sys.exit("check_diagnostics: cargo built no quorvex library")


def errors_of(code, extern, scratch):
    source = scratch / "case.rs"
    source.write_text(code)
    out = subprocess.run(
        ["rustc", "--edition", "2021", "--crate-type", "lib", "--emit", "metadata",
         "--error-format", "json", "--out-dir", str(scratch), *extern, str(source)],
        capture_output=True, text=True,
    ).stderr
    diagnostics = (json.loads(line) for line in out.splitlines() if line.startswith("{"))
    return [d["message"] for d in diagnostics if d["level"] == "error"
            and not d["message"].startswith("aborting due to")]


def main():
    extern = build_quorvex()
    page = (DOCS / "diagnostics.md").read_text()
    failures = 0
    checked = 0
    with tempfile.TemporaryDirectory() as scratch:
        for message, code in cases(page):
            checked += 1
            errors = errors_of(code, extern, pathlib.Path(scratch))
            if errors != [message]:
                failures += 1
                print(f"FAIL {message!r}\n  compiler said: {errors!r}")
    if checked == 0:
        sys.exit("check_diagnostics: no cases found on the page")
    print(f"check_diagnostics: {checked - failures} of {checked} examples give their message")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
