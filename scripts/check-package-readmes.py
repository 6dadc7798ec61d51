#!/usr/bin/env python3
"""Checks the README that each packaged crate ships: it is there, and none of its links breaks
outside the repository.

A registry shows a crate's README on the crate's page, and cargo unpacks it with the crate: a
relative link there names a file of the repository that neither has. So every link and image of
the README must be an absolute URL or a fragment of the page itself. Code blocks and code spans
are not read, as they hold no links.

Usage: python3 scripts/check-package-readmes.py CRATE...   (the .crate files of `cargo package`)
"""

import re
import sys
import tarfile
import tomllib

FENCE = re.compile(r"^ {0,3}(```|~~~).*?^ {0,3}\1[^\n]*$", re.M | re.S)
CODE_SPAN = re.compile(r"(`+).+?\1", re.S)
TARGETS = [
    re.compile(r"!?\[[^\]]*\]\(\s*<?([^)\s>]+)"),  # [text](target), ![alt](target)
    re.compile(r"^ {0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s|$)", re.M),  # [label]: target
    re.compile(r"""(?:href|src)\s*=\s*["']([^"']+)"""),  # HTML
]
ABSOLUTE = re.compile(r"^([a-z][a-z0-9+.-]*:|#)", re.I)


def relative_links(markdown):
    text = CODE_SPAN.sub("", FENCE.sub("", markdown))
    for pattern in TARGETS:
        for target in pattern.findall(text):
            if not ABSOLUTE.match(target):
                yield target


def readme_of(archive):
    """The package's README as its manifest names it, or None when it names none."""
    root = archive.getnames()[0].split("/")[0]
    manifest = tomllib.loads(archive.extractfile(f"{root}/Cargo.toml").read().decode())
    readme = manifest.get("package", {}).get("readme")
    if not isinstance(readme, str):
        return None, None
    member = f"{root}/{readme}"
    if member not in archive.getnames():
        return readme, None
    return readme, archive.extractfile(member).read().decode()


def faults(crate):
    with tarfile.open(crate) as archive:
        readme, text = readme_of(archive)
    if readme is None:
        return ["its manifest names no README"]
    if text is None:
        return [f"its manifest names {readme}, which the package does not hold"]
    return [f"{readme}: relative link {target}" for target in relative_links(text)]


def main():
    crates = sys.argv[1:]
    if not crates:
        sys.exit("check-package-readmes: no .crate files given")
    failed = 0
    for crate in crates:
        for fault in faults(crate):
            failed += 1
            print(f"{crate}: {fault}")
    print(f"check-package-readmes: {len(crates)} packages, {failed} faults")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
