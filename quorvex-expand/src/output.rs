//! What the viewer prints: the expansions on standard output, one file's flat or a crate's in
//! its modules, and on standard error the diagnostics of rejected items and a warning for each
//! derive it cannot show.

use std::io::{self, Write};
use std::process::{Command, Stdio};

use crate::color;
use crate::engine::{Form, Item, Kind};

/// How the expansions are laid out.
#[derive(Clone, Copy, PartialEq)]
pub enum Layout {
    /// One file's items one after the other.
    Flat,
    /// A crate's items inside `mod name { .. }` blocks, as its modules nest.
    Modules,
}

/// The text of both streams, and the exit status they come with.
pub struct View {
    pub stdout: String,
    pub stderr: String,
    /// Whether the derive rejected an item, which the readable form shows as a diagnostic.
    pub rejected: bool,
}

/// `files` names each file by its index in `Item::file`.
pub fn view(items: &[Item], files: &[String], form: Form, layout: Layout) -> View {
    let mut stderr = String::new();
    let mut rejected = false;
    let mut expanded = Vec::new();
    for item in items {
        match item.kind {
            Kind::Skipped => stderr.push_str(&format!(
                "{}:{}:{}: warning: {}\n",
                files[item.file], item.line, item.column, item.text
            )),
            Kind::Rejected => {
                rejected = true;
                stderr.push_str(&item.text);
                stderr.push('\n');
            }
            Kind::Expanded => expanded.push(item),
        }
    }
    let stdout = match layout {
        Layout::Flat => flat(&expanded, files, form),
        Layout::Modules => in_modules(&expanded, files, form),
    };
    View {
        stdout,
        stderr,
        rejected,
    }
}

fn header(item: &Item, files: &[String]) -> String {
    format!(
        "// {} ({}:{}:{})",
        item.path, files[item.file], item.line, item.column
    )
}

/// `// cfg(PREDICATE)` above a branch that some configurations do not take.
fn condition(item: &Item) -> String {
    if item.condition.is_empty() {
        String::new()
    } else {
        format!("// cfg({})\n", item.condition)
    }
}

fn flat(items: &[&Item], files: &[String], form: Form) -> String {
    let mut out = String::new();
    if form == Form::Raw {
        for item in items {
            out.push_str(&condition(item));
            out.push_str(&item.text);
            out.push('\n');
        }
        return out;
    }
    let formatted = formatted_items(items, |item| header(item, files));
    for (index, item) in items.iter().enumerate() {
        if index > 0 {
            out.push('\n');
        }
        out.push_str(&header(item, files));
        out.push('\n');
        out.push_str(&condition(item));
        out.push_str(formatted.as_ref().map_or(&item.text, |code| &code[index]));
    }
    out
}

/// The crate's items in source order inside the modules they are among, each under its header,
/// one line an item in the raw form; the readable form formatted by one run of rustfmt when it
/// is on PATH, and indented by the viewer otherwise.
fn in_modules(items: &[&Item], files: &[String], form: Form) -> String {
    let mut out = String::new();
    let mut open: Vec<&str> = Vec::new();
    for item in items {
        let path: Vec<&str> = item.module.split("::").filter(|s| !s.is_empty()).collect();
        while !path.starts_with(&open) {
            open.pop();
            out.push_str(&format!("{}}}\n", indent(open.len())));
        }
        while open.len() < path.len() {
            let name = path[open.len()];
            let raw = if crate::color::is_keyword(name) {
                "r#"
            } else {
                ""
            };
            out.push_str(&format!("{}mod {raw}{name} {{\n", indent(open.len())));
            open.push(name);
        }
        let margin = indent(open.len());
        out.push_str(&format!("{margin}{}\n", header(item, files)));
        for line in condition(item).lines() {
            out.push_str(&format!("{margin}{line}\n"));
        }
        for line in item.text.lines() {
            if line.is_empty() || form == Form::Raw {
                out.push_str(line);
            } else {
                out.push_str(&format!("{margin}{line}"));
            }
            out.push('\n');
        }
    }
    while !open.is_empty() {
        open.pop();
        out.push_str(&format!("{}}}\n", indent(open.len())));
    }
    if form == Form::Readable {
        if let Some(formatted) = rustfmt(&out) {
            return formatted;
        }
    }
    out
}

fn indent(depth: usize) -> String {
    "    ".repeat(depth)
}

/// Writes the view, colours and all; a reader that stops reading (`| head`) is no failure.
pub fn write(view: &View, stdout_color: bool, stderr_color: bool) -> Result<(), String> {
    let errors = if stderr_color {
        color::highlight_messages(&view.stderr)
    } else {
        view.stderr.clone()
    };
    let code = if stdout_color {
        color::highlight(&view.stdout)
    } else {
        view.stdout.clone()
    };
    let _ = io::stderr().lock().write_all(errors.as_bytes());
    let mut stdout = io::stdout().lock();
    match stdout
        .write_all(code.as_bytes())
        .and_then(|_| stdout.flush())
    {
        Ok(()) => Ok(()),
        Err(e) if e.kind() == io::ErrorKind::BrokenPipe => Ok(()),
        Err(e) => Err(format!("cannot write the expansion: {e}")),
    }
}

/// The expanded items' code formatted by one run of rustfmt over all of them, indexed like
/// `items` (one process a file, not one an item: starting rustfmt is most of the viewer's time).
/// Nothing when rustfmt is not on PATH, refuses the code, or moves the header lines that
/// separate the items.
fn formatted_items(items: &[&Item], header: impl Fn(&Item) -> String) -> Option<Vec<String>> {
    let headers: Vec<String> = items.iter().map(|i| format!("{}\n", header(i))).collect();
    let mut input = String::new();
    for (item, header) in items.iter().zip(&headers) {
        input.push_str(header);
        input.push_str(&item.text);
        input.push('\n');
    }
    let output = rustfmt(&input)?;
    let mut code = Vec::new();
    let mut rest = output.strip_prefix(headers.first()?.as_str())?;
    for n in 0..items.len() {
        let end = match headers.get(n + 1) {
            Some(next) => rest.find(&format!("\n{next}"))? + 1,
            None => rest.len(),
        };
        code.push(format!("{}\n", rest[..end].trim_end()));
        rest = headers
            .get(n + 1)
            .map_or("", |next| &rest[end + next.len()..]);
    }
    Some(code)
}

/// `code` formatted by rustfmt, or nothing when rustfmt is not on PATH or refuses it.
fn rustfmt(code: &str) -> Option<String> {
    let mut child = Command::new("rustfmt")
        .args(["--edition", "2021"])
        .stdin(Stdio::piped())
        .stdout(Stdio::piped())
        .stderr(Stdio::null())
        .spawn()
        .ok()?;
    let mut stdin = child.stdin.take()?;
    // Written from a thread: rustfmt may start answering before it has read everything.
    let input = code.to_owned();
    let writer = std::thread::spawn(move || stdin.write_all(input.as_bytes()));
    let output = child.wait_with_output().ok()?;
    writer.join().ok()?.ok()?;
    if !output.status.success() {
        return None;
    }
    String::from_utf8(output.stdout).ok()
}

#[cfg(test)]
mod tests {
    use super::*;

    fn item(path: &str, module: &str, text: &str) -> Item {
        Item {
            kind: Kind::Expanded,
            file: 0,
            line: 1,
            column: 2,
            path: path.into(),
            text: text.into(),
            condition: String::new(),
            module: module.into(),
        }
    }

    #[test]
    fn nests_a_crates_items_in_their_modules() {
        let items = [
            item("A", "", "impl A {}"),
            item("a::B", "a", "impl B {}"),
            item("a::b::f::C", "a::b", "impl C {}"),
            item("D", "", "impl D {}"),
            item("r#match::E", "match", "impl E {}"),
        ];
        let view = view(&items, &["f.rs".into()], Form::Raw, Layout::Modules);
        assert_eq!(
            view.stdout,
            "// A (f.rs:1:2)\nimpl A {}\nmod a {\n    // a::B (f.rs:1:2)\nimpl B {}\n    mod b {\n        \
             // a::b::f::C (f.rs:1:2)\nimpl C {}\n    }\n}\n// D (f.rs:1:2)\nimpl D {}\nmod r#match {\n    \
             // r#match::E (f.rs:1:2)\nimpl E {}\n}\n"
        );
    }
}
