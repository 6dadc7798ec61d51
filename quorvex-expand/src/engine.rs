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

/// What the viewer made of one item that derives `Error`.
#[derive(Debug)]
pub struct Item {
    /// `a::b::Name`.
    pub path: String,
    pub text: String,
    /// The text is the derive's diagnostic (readable form only).
    pub rejected: bool,
}

/// Every item of `source` that derives `Error`, or the one-line reason the file cannot be viewed.
pub fn expand_source(source: &[u8], file_name: &str, form: Form) -> Result<Vec<Item>, String> {
    let mut answer = Answer::empty();
    // SAFETY: both slices are valid for their lengths, `answer.out()` is a valid out-parameter,
    // and the engine catches every C++ exception before returning.
    let code = unsafe {
        quorvex_expand_source(
            source.as_ptr(),
            source.len(),
            file_name.as_ptr(),
            file_name.len(),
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

/// Entries of `u8 rejected, u32 length, path, u32 length, text`, little-endian.
fn decode(mut bytes: &[u8]) -> Option<Vec<Item>> {
    let mut items = Vec::new();
    while let Some((&rejected, rest)) = bytes.split_first() {
        bytes = rest;
        let path = take_text(&mut bytes)?;
        let text = take_text(&mut bytes)?;
        items.push(Item {
            path,
            text,
            rejected: rejected != 0,
        });
    }
    Some(items)
}

fn take_text(bytes: &mut &[u8]) -> Option<String> {
    let (length, rest) = bytes.split_first_chunk::<4>()?;
    let length = usize::try_from(u32::from_le_bytes(*length)).ok()?;
    let text = rest.get(..length)?;
    *bytes = &rest[length..];
    Some(String::from_utf8_lossy(text).into_owned())
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn decodes_entries_and_refuses_truncated_ones() {
        let mut bytes = vec![1u8];
        for text in ["a::E", "text"] {
            bytes.extend_from_slice(&(text.len() as u32).to_le_bytes());
            bytes.extend_from_slice(text.as_bytes());
        }
        let items = decode(&bytes).expect("a whole entry");
        assert_eq!(items.len(), 1);
        assert_eq!(
            (
                items[0].path.as_str(),
                items[0].text.as_str(),
                items[0].rejected
            ),
            ("a::E", "text", true)
        );
        for cut in 1..bytes.len() {
            assert!(decode(&bytes[..cut]).is_none(), "cut at {cut}");
        }
    }
}
