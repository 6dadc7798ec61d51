//! The viewer's C ABI (engine/viewer/viewer_capi.h).

use std::os::raw::c_int;

#[path = "../../quorvex-derive/src/engine/answer.rs"]
mod answer;

use answer::{Answer, QuorvexBuffer, Status};

extern "C" {
    fn quorvex_expand_source(
        source: *const u8,
        source_len: usize,
        file_name: *const u8,
        file_name_len: usize,
        cfg: *const u8,
        cfg_len: usize,
        all_cfg: c_int,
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
    /// 1-based line and column of the item's name (of the derive's, when skipped).
    pub line: u32,
    pub column: u32,
    /// `a::f::Name`; empty when skipped.
    pub path: String,
    pub text: String,
    /// With every branch shown: the predicate under which the item expands to `text` (empty when
    /// it does so in every configuration).
    pub condition: String,
}

/// Which configurations to expand in.
pub enum Configuration<'a> {
    /// One: `name` or `name="value"` a line, as `rustc --print cfg` prints it.
    Set(&'a str),
    /// Every branch of each item.
    AllBranches,
}

/// Every item of `source` that derives `Error` under the configuration, then the derives it
/// cannot follow; or the one-line reason the file cannot be viewed.
pub fn expand_source(
    source: &[u8],
    file_name: &str,
    configuration: Configuration,
    form: Form,
) -> Result<Vec<Item>, String> {
    let (cfg, all_cfg) = match configuration {
        Configuration::Set(cfg) => (cfg, 0),
        Configuration::AllBranches => ("", 1),
    };
    let mut answer = Answer::empty();
    // SAFETY: both slices are valid for their lengths, `answer.out()` is a valid out-parameter,
    // and the engine catches every C++ exception before returning.
    let code = unsafe {
        quorvex_expand_source(
            source.as_ptr(),
            source.len(),
            file_name.as_ptr(),
            file_name.len(),
            cfg.as_ptr(),
            cfg.len(),
            all_cfg,
            form as c_int,
            answer.out(),
        )
    };
    match Status::of(code) {
        Status::Ok => {
            decode(answer.bytes()).ok_or_else(|| "the engine's answer is malformed".to_string())
        }
        Status::Other(REFUSED) => Err(String::from_utf8_lossy(answer.bytes()).into_owned()),
        Status::InternalFault => Err("the engine ran out of memory or failed unexpectedly".into()),
        _ => Err(format!("the engine returned the unknown code {code}")),
    }
}

/// Entries of `u8 kind, u32 line, u32 column`, then the path, the text and the condition, each a
/// `u32` length and its bytes; little-endian.
fn decode(mut bytes: &[u8]) -> Option<Vec<Item>> {
    let mut items = Vec::new();
    while let Some((&kind, rest)) = bytes.split_first() {
        bytes = rest;
        let kind = *KINDS.get(usize::from(kind))?;
        let line = take_u32(&mut bytes)?;
        let column = take_u32(&mut bytes)?;
        let path = take_text(&mut bytes)?;
        let text = take_text(&mut bytes)?;
        let condition = take_text(&mut bytes)?;
        items.push(Item {
            kind,
            line,
            column,
            path,
            text,
            condition,
        });
    }
    Some(items)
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

    #[test]
    fn decodes_entries_and_refuses_truncated_ones() {
        let mut bytes = vec![1u8];
        for number in [3u32, 7] {
            bytes.extend_from_slice(&number.to_le_bytes());
        }
        for text in ["a::E", "text", "unix"] {
            bytes.extend_from_slice(&(text.len() as u32).to_le_bytes());
            bytes.extend_from_slice(text.as_bytes());
        }
        let items = decode(&bytes).expect("a whole entry");
        assert_eq!(items.len(), 1);
        let item = &items[0];
        assert_eq!(
            (item.kind, item.line, item.column, &*item.path, &*item.text),
            (Kind::Rejected, 3, 7, "a::E", "text")
        );
        assert_eq!(item.condition, "unix");
        for cut in 1..bytes.len() {
            assert!(decode(&bytes[..cut]).is_none(), "cut at {cut}");
        }
        bytes[0] = 3;
        assert!(decode(&bytes).is_none(), "an unknown kind");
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
