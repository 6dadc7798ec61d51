//! The viewer's C ABI (engine/viewer/viewer_capi.h).

use std::os::raw::c_int;

#[path = "../../quorvex-derive/src/engine/answer.rs"]
mod answer;

use answer::{Answer, QuorvexBuffer, Status};

extern "C" {
    fn quorvex_view_modules(
        source: *const u8,
        source_len: usize,
        file_name: *const u8,
        file_name_len: usize,
        cfg: *const u8,
        cfg_len: usize,
        all_cfg: c_int,
        output: *mut QuorvexBuffer,
    ) -> c_int;
    fn quorvex_view_crate(
        files: *const u8,
        files_len: usize,
        cfg: *const u8,
        cfg_len: usize,
        all_cfg: c_int,
        edition: c_int,
        form: c_int,
        output: *mut QuorvexBuffer,
    ) -> c_int;
}

/// `QUORVEX_VIEW_REFUSED`: the source is not one the viewer can show, and the answer says why.
const REFUSED: c_int = 16;

#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum Form {
    /// The derive's tokens as canonical text, one line per item.
    Raw = 0,
    /// Laid out for reading; diagnostics rendered as the compiler renders them.
    Readable = 1,
}

#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum Kind {
    /// The text is the derive's output.
    Expanded,
    /// The text is the derive's diagnostic (readable form only).
    Rejected,
    /// A derive the viewer cannot follow (inside a macro) or an `include!`; the text says why.
    Skipped,
}

/// The kinds by the code an entry gives them (`QUORVEX_VIEW_EXPANDED` and after).
const KINDS: [Kind; 3] = [Kind::Expanded, Kind::Rejected, Kind::Skipped];

/// What the viewer made of one item that derives `Error`.
#[derive(Debug)]
pub struct Item {
    pub kind: Kind,
    /// Of the crate's files, the index of the one the item is in.
    pub file: usize,
    /// 1-based line and column of the item's name (of the derive's, when skipped).
    pub line: u32,
    pub column: u32,
    /// `a::f::Name`; empty when skipped.
    pub path: String,
    pub text: String,
    /// With every branch shown: the predicate under which the item expands to `text` (empty when
    /// it does so in every configuration).
    pub condition: String,
    /// `a::b`: the module the item is among, empty at the crate root.
    pub module: String,
}

/// Which configurations to expand in.
#[derive(Clone, Copy)]
pub enum Configuration<'a> {
    /// One: `name` or `name="value"` a line, as `rustc --print cfg` prints it.
    Set(&'a str),
    /// Every branch of each item, the names of the text set in every one.
    AllBranches(&'a str),
}

impl Configuration<'_> {
    fn parts(&self) -> (&str, c_int) {
        match self {
            Configuration::Set(cfg) => (cfg, 0),
            Configuration::AllBranches(cfg) => (cfg, 1),
        }
    }
}

/// A `mod name;` whose contents are in a file of its own, with its `path` attribute, and the
/// inline modules around it, outermost first.
#[derive(Debug, PartialEq)]
pub struct ModuleDeclaration {
    pub name: String,
    pub path: String,
    pub inline_modules: Vec<(String, String)>,
}

/// One file of a crate: the root, or the contents of the module declaration numbered
/// `declaration` (in `declared_modules` order) of the file numbered `parent`.
pub struct CrateFile<'a> {
    pub name: &'a str,
    pub source: &'a [u8],
    pub parent: Option<(usize, usize)>,
}

/// The `mod name;` declarations of `source` under the configuration, in source order.
pub fn declared_modules(
    source: &[u8],
    file_name: &str,
    configuration: Configuration,
) -> Result<Vec<ModuleDeclaration>, String> {
    let (cfg, all_cfg) = configuration.parts();
    let mut answer = Answer::empty();
    // SAFETY: the slices are valid for their lengths, `answer.out()` is a valid out-parameter,
    // and the engine catches every C++ exception before returning.
    let code = unsafe {
        quorvex_view_modules(
            source.as_ptr(),
            source.len(),
            file_name.as_ptr(),
            file_name.len(),
            cfg.as_ptr(),
            cfg.len(),
            all_cfg,
            answer.out(),
        )
    };
    read_answer(code, &answer, decode_modules)
}

/// Every item of the crate that derives `Error` under the configuration, then the derives it
/// cannot follow; or the one-line reason the crate cannot be viewed.
pub fn view_crate(
    files: &[CrateFile],
    configuration: Configuration,
    edition: u32,
    form: Form,
) -> Result<Vec<Item>, String> {
    let mut entries = Vec::new();
    for file in files {
        let (parent, declaration) = file.parent.unwrap_or((u32::MAX as usize, 0));
        put_u32(&mut entries, parent);
        put_u32(&mut entries, declaration);
        put_text(&mut entries, file.name.as_bytes());
        put_text(&mut entries, file.source);
    }
    let (cfg, all_cfg) = configuration.parts();
    let mut answer = Answer::empty();
    // SAFETY: as in `declared_modules`.
    let code = unsafe {
        quorvex_view_crate(
            entries.as_ptr(),
            entries.len(),
            cfg.as_ptr(),
            cfg.len(),
            all_cfg,
            edition as c_int,
            form as c_int,
            answer.out(),
        )
    };
    read_answer(code, &answer, decode_items)
}

fn read_answer<T>(
    code: c_int,
    answer: &Answer,
    decode: impl Fn(&[u8]) -> Option<T>,
) -> Result<T, String> {
    match Status::of(code) {
        Status::Ok => {
            decode(answer.bytes()).ok_or_else(|| "the engine's answer is malformed".to_string())
        }
        Status::Other(REFUSED) => Err(String::from_utf8_lossy(answer.bytes()).into_owned()),
        Status::InternalFault => Err("the engine ran out of memory or failed unexpectedly".into()),
        _ => Err(format!("the engine returned the unknown code {code}")),
    }
}

fn put_u32(out: &mut Vec<u8>, value: usize) {
    out.extend_from_slice(&(value as u32).to_le_bytes());
}

fn put_text(out: &mut Vec<u8>, text: &[u8]) {
    put_u32(out, text.len());
    out.extend_from_slice(text);
}

/// Entries of `u8 kind, u32 file, u32 line, u32 column`, then the path, the text, the condition
/// and the module, each a `u32` length and its bytes; little-endian.
fn decode_items(mut bytes: &[u8]) -> Option<Vec<Item>> {
    let mut items = Vec::new();
    while let Some((&kind, rest)) = bytes.split_first() {
        bytes = rest;
        let kind = *KINDS.get(usize::from(kind))?;
        items.push(Item {
            kind,
            file: take_u32(&mut bytes)? as usize,
            line: take_u32(&mut bytes)?,
            column: take_u32(&mut bytes)?,
            path: take_text(&mut bytes)?,
            text: take_text(&mut bytes)?,
            condition: take_text(&mut bytes)?,
            module: take_text(&mut bytes)?,
        });
    }
    Some(items)
}

/// Entries of the name, the path, a `u32` count and that many names and paths.
fn decode_modules(mut bytes: &[u8]) -> Option<Vec<ModuleDeclaration>> {
    let mut modules = Vec::new();
    while !bytes.is_empty() {
        let name = take_text(&mut bytes)?;
        let path = take_text(&mut bytes)?;
        let count = take_u32(&mut bytes)?;
        let mut inline_modules = Vec::new();
        for _ in 0..count {
            inline_modules.push((take_text(&mut bytes)?, take_text(&mut bytes)?));
        }
        modules.push(ModuleDeclaration {
            name,
            path,
            inline_modules,
        });
    }
    Some(modules)
}

fn take_u32(bytes: &mut &[u8]) -> Option<u32> {
    let (value, rest) = bytes.split_first_chunk::<4>()?;
    *bytes = rest;
    Some(u32::from_le_bytes(*value))
}

fn take_text(bytes: &mut &[u8]) -> Option<String> {
    let length = usize::try_from(take_u32(bytes)?).ok()?;
    let text = bytes.get(..length)?;
    *bytes = &bytes[length..];
    Some(String::from_utf8_lossy(text).into_owned())
}

#[cfg(test)]
mod tests {
    use super::*;

    fn text(out: &mut Vec<u8>, text: &str) {
        put_text(out, text.as_bytes());
    }

    #[test]
    fn decodes_entries_and_refuses_truncated_ones() {
        let mut bytes = vec![1u8];
        for number in [2usize, 3, 7] {
            put_u32(&mut bytes, number);
        }
        for field in ["a::E", "text", "unix", "a"] {
            text(&mut bytes, field);
        }
        let items = decode_items(&bytes).expect("a whole entry");
        assert_eq!(items.len(), 1);
        let item = &items[0];
        assert_eq!(
            (item.kind, item.file, item.line, item.column, &*item.path),
            (Kind::Rejected, 2, 3, 7, "a::E")
        );
        assert_eq!(
            (&*item.text, &*item.condition, &*item.module),
            ("text", "unix", "a")
        );
        for cut in 1..bytes.len() {
            assert!(decode_items(&bytes[..cut]).is_none(), "cut at {cut}");
        }
        bytes[0] = 3;
        assert!(decode_items(&bytes).is_none(), "an unknown kind");

        let mut modules = Vec::new();
        text(&mut modules, "errors");
        text(&mut modules, "");
        put_u32(&mut modules, 1);
        text(&mut modules, "outer");
        text(&mut modules, "o.rs");
        assert_eq!(
            decode_modules(&modules),
            Some(vec![ModuleDeclaration {
                name: "errors".into(),
                path: String::new(),
                inline_modules: vec![("outer".into(), "o.rs".into())],
            }])
        );
        for cut in 1..modules.len() {
            assert!(decode_modules(&modules[..cut]).is_none(), "cut at {cut}");
        }
    }

    /// The names `viewer_capi.h` gives the values: matches, so that a value added here needs one.
    fn form_name(form: Form) -> &'static str {
        match form {
            Form::Raw => "QUORVEX_VIEW_RAW",
            Form::Readable => "QUORVEX_VIEW_READABLE",
        }
    }
    fn kind_name(kind: Kind) -> &'static str {
        match kind {
            Kind::Expanded => "QUORVEX_VIEW_EXPANDED",
            Kind::Rejected => "QUORVEX_VIEW_REJECTED",
            Kind::Skipped => "QUORVEX_VIEW_SKIPPED",
        }
    }

    /// Every code `viewer_capi.h` declares is the one given here to the value of its name, and it
    /// declares no other: a form, kind or code added, renumbered or renamed on either side fails.
    #[test]
    fn names_the_codes_as_the_header_does() {
        let header = include_str!("../../quorvex-derive/engine/viewer/viewer_capi.h");
        let mut declared = answer::declared_codes(header);
        let mut ours = vec![("QUORVEX_VIEW_REFUSED", REFUSED)];
        for form in [Form::Raw, Form::Readable] {
            ours.push((form_name(form), form as c_int));
        }
        for (code, &kind) in KINDS.iter().enumerate() {
            ours.push((kind_name(kind), code as c_int));
        }
        declared.sort_unstable();
        ours.sort_unstable();
        assert_eq!(declared, ours);
    }
}
