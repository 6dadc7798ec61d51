#!/usr/bin/env python3
"""Loads the derive in rust-analyzer's proc-macro server, the way an editor loads it, and checks
that the server expands items exactly as the compiler does.

What is checked:
  - the server speaks the protocol version this script encodes for (ApiVersionCheck);
  - ListMacros finds the one derive, `Error`, in the built proc-macro library;
  - for each item below, ExpandMacro answers with a token tree (not an error) whose canonical
    text is the derive's output for that item as `quorvex-expand --raw` prints it. An item the
    derive rejects must come back as its `compile_error!` and the stand-by implementations, as
    the compiler would receive them, not as a failure of the server.

Usage: python3 scripts/ra-proc-macro-srv-check.py   (from anywhere; needs cargo and rustc)
Exit status 0 when every check passes.
"""

import json
import os
import pathlib
import subprocess
import sys
import tempfile

WORKSPACE = pathlib.Path(__file__).resolve().parent.parent
PROTOCOL_VERSION = 6
SERVER_ENV = {"RUST_ANALYZER_INTERNALS_DO_NOT_USE": "this is unstable"}

# Items as an editor would send them: without the `#[derive(...)]` line. Between them they use
# every kind of token the tree format distinguishes: raw identifiers, lifetimes, joined
# punctuation, each delimiter, string, raw string, char, byte, integer and float literals with
# and without suffixes, and a doc comment. Each comes with the diagnostic its expansion must
# begin with, or None when it must have none: the comparison with the viewer alone would pass
# if both went wrong the same way.
ITEMS = [
    # The whole road of an ordinary error: message shorthand, a `#[from]` source.
    ("""
    #[error("read failed: {source}")]
    pub struct ReadError {
        #[from]
        source: std::io::Error,
    }
    """, None),
    # Generic and transparent: inferred bounds, the `Self` predicate.
    ("""
    #[error(transparent)]
    pub struct Opaque<T>(T) where T: Send;
    """, None),
    # Variants of every shape, inherited and own messages, raw identifiers, lifetimes.
    (r'''
    /// Everything that can go wrong.
    #[error("loader failed")]
    pub enum LoadError<'a, E: std::fmt::Debug + 'static> {
        #[error("{0:?} at {1:#06x}")]
        Position(&'a str, u32),
        #[error(r#"bad "{r#type}" in {path}"#)]
        Kind { r#type: String, path: std::path::PathBuf },
        #[error("{}{} x{} {:.1}", 'c', b'b', 3u8, 1.5)]
        Literals,
        #[error("{n} left", n = .items.len() - 1)]
        Remaining { items: Vec<u8> },
        Inner(#[source] Option<Box<dyn std::error::Error + Send + Sync + 'static>>),
        Generic { source: E },
        #[error("formatting failed")]
        Formatting(#[from] std::fmt::Error),
        Unit,
    }
    ''', None),
    # Transparent variants beside ordinary ones.
    ("""
    pub enum Wrapper {
        #[error(transparent)]
        Io(#[from] std::io::Error),
        #[error("code {0}")]
        Code(i32),
    }
    """, None),
    # A backtrace next to a `#[from]` source: the provide method and the captured backtrace.
    ("""
    #[error("cannot connect")]
    pub struct Connect {
        #[from]
        source: std::io::Error,
        backtrace: std::backtrace::Backtrace,
    }
    """, None),
    # Rejected: From has nothing to fill `path` with.
    ("""
    #[error("cannot read {path}")]
    pub struct Rejected {
        #[from]
        source: std::io::Error,
        path: String,
    }
    """, "deriving From requires no fields other than source and backtrace"),
    # Rejected before any attribute is read.
    ("""
    pub union NotAnError {
        code: u32,
    }
    """, "union as errors are not supported"),
]


# ---------------------------------------------------------------------------------------------
# A tokenizer for the items above: enough Rust to turn them into token trees the way the
# compiler's lexer does (joined punctuation, lifetimes as a joined `'` and an identifier, doc
# comments as `#[doc = "..."]`).

PUNCTUATION = "!#$%&*+,-./:;<=>?@^|~"
OPENERS = {"(": ("(", ")", 1), "{": ("{", "}", 2), "[": ("[", "]", 3)}
CLOSERS = {")", "}", "]"}


class Token:
    def __init__(self, kind, text, **extra):
        self.kind = kind  # "ident", "punct", "literal" or "group"
        self.text = text
        self.__dict__.update(extra)


def tokenize(source):
    root = Token("group", "", delimiter=0, children=[])
    stack = [root]
    i = 0
    while i < len(source):
        c = source[i]
        nxt = source[i + 1] if i + 1 < len(source) else ""
        if c.isspace():
            i += 1
        elif source.startswith("///", i) and not source.startswith("////", i):
            end = source.find("\n", i)
            end = len(source) if end < 0 else end
            stack[-1].children.extend(doc_attribute(source[i + 3:end]))
            i = end
        elif source.startswith("//", i):
            end = source.find("\n", i)
            i = len(source) if end < 0 else end
        elif c in OPENERS:
            group = Token("group", "", delimiter=OPENERS[c][2], children=[])
            stack[-1].children.append(group)
            stack.append(group)
            i += 1
        elif c in CLOSERS:
            stack.pop()
            i += 1
        elif c == "'" and is_ident_start(nxt) and source[i + 2:i + 3] != "'":
            stack[-1].children.append(Token("punct", "'", joint=True))
            i += 1
        elif literal_prefix(source, i) is not None:
            token, i = read_literal(source, i)
            stack[-1].children.append(token)
        elif c.isdigit():
            token, i = read_number(source, i)
            stack[-1].children.append(token)
        elif c in PUNCTUATION:
            joint = nxt != "" and nxt in PUNCTUATION and not source.startswith("//", i + 1)
            stack[-1].children.append(Token("punct", c, joint=joint))
            i += 1
        elif is_ident_start(c):
            raw = source.startswith("r#", i) and is_ident_start(source[i + 2:i + 3])
            start = i + 2 if raw else i
            end = word_end(source, start)
            stack[-1].children.append(Token("ident", source[start:end], raw=raw))
            i = end
        else:
            raise ValueError(f"cannot tokenize {source[i:i + 20]!r}")
    return root


def is_ident_start(c):
    return c != "" and (c.isalpha() or c == "_")


def doc_attribute(text):
    escaped = text.replace("\\", "\\\\").replace('"', '\\"')
    group = Token("group", "", delimiter=3, children=[
        Token("ident", "doc", raw=False),
        Token("punct", "=", joint=False),
        Token("literal", escaped, literal_kind=5, suffix=None),
    ])
    return [Token("punct", "#", joint=False), group]


def literal_prefix(source, i):
    """The prefix and kind of the literal starting at `i` (a raw string's hashes excluded), or
    None. A quote after `'x` is what tells a char literal from a lifetime."""
    for prefix, kind in (("br", 8), ("cr", 10), ("r", 6)):
        if source.startswith(prefix, i) and source[i + len(prefix):].lstrip("#").startswith('"'):
            return prefix, kind
    for prefix, kind in (('b"', 7), ('c"', 9), ('"', 5), ("b'", 1)):
        if source.startswith(prefix, i):
            return prefix, kind
    if source.startswith("'", i) and (source[i + 1] == "\\" or source[i + 2:i + 3] == "'"):
        return "'", 2
    return None


def read_literal(source, i):
    prefix, kind = literal_prefix(source, i)
    if kind in (6, 8, 10):
        start = i + len(prefix)
        hashes = len(source[start:]) - len(source[start:].lstrip("#"))
        body = start + hashes + 1
        end = source.index('"' + "#" * hashes, body)
        token = Token("literal", source[body:end], literal_kind=kind + 256 * hashes, suffix=None)
        return token, end + 1 + hashes
    quote = prefix[-1]
    end = body = i + len(prefix)
    while source[end] != quote:
        end += 2 if source[end] == "\\" else 1
    return Token("literal", source[body:end], literal_kind=kind, suffix=None), end + 1


NUMBER_SUFFIXES = ("u8", "u16", "u32", "u64", "u128", "usize", "i8", "i16", "i32", "i64", "i128",
                   "isize", "f32", "f64")


def read_number(source, i):
    """A decimal or hexadecimal integer, or a float with a fraction, and its type suffix."""
    end = word_end(source, i)
    is_float = source[end:end + 1] == "." and source[end + 1:end + 2].isdigit()
    if is_float:
        end = word_end(source, end + 1)
    text = source[i:end]
    suffix = next((s for s in NUMBER_SUFFIXES if text.endswith(s) and not text.startswith("0x")),
                  "")
    token = Token("literal", text[:len(text) - len(suffix)], literal_kind=4 if is_float else 3,
                  suffix=suffix or None)
    return token, end


def word_end(source, i):
    while i < len(source) and (source[i].isalnum() or source[i] == "_"):
        i += 1
    return i


# ---------------------------------------------------------------------------------------------
# The server's flat tree format, in both directions.

NO_SUFFIX = 4294967295


class TreeEncoder:
    def __init__(self):
        self.arrays = {name: [] for name in ("subtree", "literal", "punct", "ident", "token_tree")}
        self.texts = []
        self.text_index = {}
        self.next_span = 1  # 0 is the call site

    def span(self):
        self.next_span += 1
        return self.next_span - 1

    def text(self, text):
        if text not in self.text_index:
            self.text_index[text] = len(self.texts)
            self.texts.append(text)
        return self.text_index[text]

    def encode(self, root):
        """Groups breadth-first, each after its parent; every group's children consecutive."""
        self.arrays["subtree"].extend([0, 0, 0, 0, 0])
        queue = [(0, root)]
        while queue:
            index, group = queue.pop(0)
            first = len(self.arrays["token_tree"])
            self.arrays["token_tree"].extend([0] * len(group.children))
            for offset, child in enumerate(group.children):
                if child.kind == "group":
                    child_index = len(self.arrays["subtree"]) // 5
                    self.arrays["subtree"].extend([self.span(), self.span(), child.delimiter, 0, 0])
                    queue.append((child_index, child))
                    entry = child_index * 4
                else:
                    entry = self.leaf(child)
                self.arrays["token_tree"][first + offset] = entry
            record = self.arrays["subtree"]
            record[index * 5 + 3], record[index * 5 + 4] = first, first + len(group.children)
        return {**self.arrays, "text": self.texts}

    def leaf(self, token):
        if token.kind == "literal":
            records = self.arrays["literal"]
            suffix = NO_SUFFIX if token.suffix is None else self.text(token.suffix)
            records.extend([self.span(), self.text(token.text), token.literal_kind, suffix])
            return (len(records) // 4 - 1) * 4 + 1
        if token.kind == "punct":
            records = self.arrays["punct"]
            records.extend([self.span(), ord(token.text), 1 if token.joint else 0])
            return (len(records) // 3 - 1) * 4 + 2
        records = self.arrays["ident"]
        records.extend([self.span(), self.text(token.text), 1 if token.raw else 0])
        return (len(records) // 3 - 1) * 4 + 3


DELIMITERS = {0: ("", ""), 1: ("(", ")"), 2: ("{", "}"), 3: ("[", "]")}


def literal_spelling(text, kind, suffix):
    hashes, kind = divmod(kind, 256)
    fence = "#" * hashes
    spelled = {
        1: f"b'{text}'", 2: f"'{text}'", 3: text, 4: text, 5: f'"{text}"',
        6: f'r{fence}"{text}"{fence}', 7: f'b"{text}"', 8: f'br{fence}"{text}"{fence}',
        9: f'c"{text}"', 10: f'cr{fence}"{text}"{fence}',
    }.get(kind, text)
    return spelled + (suffix or "")


def canonical_text(tree):
    """The engine's canonical text: pieces one space apart, none after joined punctuation."""
    pieces = []
    joined = [False]

    def write(text):
        if pieces and not joined[0]:
            pieces.append(" ")
        pieces.append(text)
        joined[0] = False

    def walk(subtree):
        first, last = tree["subtree"][subtree * 5 + 3], tree["subtree"][subtree * 5 + 4]
        for entry in tree["token_tree"][first:last]:
            index, tag = divmod(entry, 4)
            if tag == 0:
                open_, close = DELIMITERS[tree["subtree"][index * 5 + 2]]
                if open_:
                    write(open_)
                walk(index)
                if close:
                    write(close)
            elif tag == 1:
                _, text, kind, suffix = tree["literal"][index * 4:index * 4 + 4]
                write(literal_spelling(tree["text"][text], kind,
                                       None if suffix == NO_SUFFIX else tree["text"][suffix]))
            elif tag == 2:
                _, code, spacing = tree["punct"][index * 3:index * 3 + 3]
                write(chr(code))
                joined[0] = spacing == 1
            else:
                _, text, raw = tree["ident"][index * 3:index * 3 + 3]
                write(("r#" if raw else "") + tree["text"][text])

    walk(0)
    return "".join(pieces)


# ---------------------------------------------------------------------------------------------
# The pieces under test.


def build_proc_macro():
    """Builds the derive and returns the path of its proc-macro library."""
    out = subprocess.run(
        ["cargo", "build", "--offline", "-p", "quorvex-derive", "--message-format=json"],
        cwd=WORKSPACE, check=True, capture_output=True, text=True,
    ).stdout
    for line in out.splitlines():
        message = json.loads(line)
        if message.get("reason") != "compiler-artifact":
            continue
        if "proc-macro" in message["target"]["kind"]:
            return message["filenames"][0]
    sys.exit("ra-proc-macro-srv-check: cargo built no proc-macro library")


def compiler_expansions():
    """`quorvex-expand --raw` over the items, each under the derive attribute: one line each."""
    with tempfile.NamedTemporaryFile("w", suffix=".rs", delete=False) as file:
        file.write("\n".join("#[derive(Error)]\n" + item.strip() for item, _ in ITEMS))
    try:
        out = subprocess.run(
            ["cargo", "run", "--offline", "-q", "-p", "quorvex-expand", "--", "--raw", file.name],
            cwd=WORKSPACE, check=True, capture_output=True, text=True,
        ).stdout
    finally:
        os.unlink(file.name)
    return out.splitlines()


class Server:
    def __init__(self):
        sysroot = subprocess.run(["rustc", "--print", "sysroot"], check=True,
                                 capture_output=True, text=True).stdout.strip()
        binary = pathlib.Path(sysroot) / "libexec" / "rust-analyzer-proc-macro-srv"
        self.process = subprocess.Popen(
            [str(binary)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
            env={**os.environ, **SERVER_ENV},
        )

    def ask(self, request):
        self.process.stdin.write(json.dumps(request) + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline()
        if not answer:
            raise RuntimeError("the server closed its output")
        return json.loads(answer)

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)


def expand_request(lib, item):
    return {"ExpandMacro": {
        "lib": lib, "env": [], "current_dir": None,
        "macro_body": TreeEncoder().encode(tokenize(item)),
        "macro_name": "Error", "attributes": None,
        "has_global_spans": {"def_site": 0, "call_site": 0, "mixed_site": 0},
        "span_data_table": [],
    }}


def expansion_problems(answer, want, diagnostic):
    if "Ok" not in answer:
        return [f"the server failed: {answer}"]
    got = canonical_text(answer["Ok"])
    problems = []
    if got != want:
        problems.append(f"differs from the compiler's expansion:\n  server:   {got}\n"
                        f"  compiler: {want}")
    if diagnostic is None and "compile_error" in got:
        problems.append(f"reports a diagnostic where none is due:\n  {got}")
    rendering = f':: core :: compile_error ! {{ "{diagnostic}" }}'
    if diagnostic is not None and not got.startswith(rendering):
        problems.append(f"does not begin with the diagnostic {diagnostic!r}:\n  {got}")
    return problems


def item_name(item):
    words = item.replace("<", " ").replace("{", " ").replace("(", " ").split()
    keyword = next(i for i, word in enumerate(words) if word in ("struct", "enum", "union"))
    return words[keyword + 1]


def main():
    lib = build_proc_macro()
    expected = compiler_expansions()
    if len(expected) != len(ITEMS):
        sys.exit(f"ra-proc-macro-srv-check: quorvex-expand gave {len(expected)} expansions "
                 f"for {len(ITEMS)} items")
    failures = []
    server = Server()
    try:
        version = server.ask({"ApiVersionCheck": {}})
        if version != {"ApiVersionCheck": PROTOCOL_VERSION}:
            failures.append(f"ApiVersionCheck answered {version}")
        macros = server.ask({"ListMacros": {"dylib_path": lib}})
        if macros != {"ListMacros": {"Ok": [["Error", "CustomDerive"]]}}:
            failures.append(f"ListMacros answered {macros}")
        for (item, diagnostic), want in zip(ITEMS, expected):
            answer = server.ask(expand_request(lib, item))["ExpandMacro"]
            failures.extend(f"ExpandMacro of {item_name(item)}: {problem}"
                            for problem in expansion_problems(answer, want, diagnostic))
    finally:
        server.close()
    for failure in failures:
        print("FAIL", failure)
    print(f"ra-proc-macro-srv-check: {'failed' if failures else 'ok'} "
          f"(protocol {PROTOCOL_VERSION}, {len(ITEMS)} items)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
