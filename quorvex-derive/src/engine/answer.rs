//! The buffer in which the engine hands back an answer (engine/capi/capi.h), its release, and
//! the codes an engine call returns.
//!
//! Both crates that call the engine, the proc macro and the expansion viewer, include this file,
//! so that the one rule for that memory (the engine owns it until `quorvex_buffer_free`) and the
//! meaning of each code are kept in one place.

use std::os::raw::c_int;

/// What an engine call returned, by the names `capi.h` gives its codes.
#[derive(Clone, Copy, Debug, PartialEq)]
pub(crate) enum Status {
    Ok,
    /// The input is not well-formed wire input.
    MalformedInput,
    /// Out of memory, or a failure the engine does not report as a diagnostic.
    InternalFault,
    BadArgument,
    /// A code of the call's own (the viewer's refusal) or one unknown here.
    Other(c_int),
}

impl Status {
    pub(crate) fn of(code: c_int) -> Status {
        match code {
            0 => Status::Ok,
            1 => Status::MalformedInput,
            2 => Status::InternalFault,
            3 => Status::BadArgument,
            code => Status::Other(code),
        }
    }
}

#[repr(C)]
pub(crate) struct QuorvexBuffer {
    data: *mut u8,
    len: usize,
}

extern "C" {
    fn quorvex_buffer_free(buffer: QuorvexBuffer);
}

/// The engine's answer, in memory the engine owns until this is dropped.
pub(crate) struct Answer(QuorvexBuffer);

impl Answer {
    /// No answer yet: what an engine call is given to fill.
    pub(crate) fn empty() -> Self {
        Answer(QuorvexBuffer {
            data: std::ptr::null_mut(),
            len: 0,
        })
    }

    /// The out-parameter an engine call writes the answer through.
    pub(crate) fn out(&mut self) -> *mut QuorvexBuffer {
        &mut self.0
    }

    pub(crate) fn bytes(&self) -> &[u8] {
        if self.0.data.is_null() {
            return &[];
        }
        // SAFETY: the engine hands over `len` initialized bytes at `data`, untouched until
        // `quorvex_buffer_free`, which only `drop` calls.
        unsafe { std::slice::from_raw_parts(self.0.data, self.0.len) }
    }
}

impl Drop for Answer {
    fn drop(&mut self) {
        let buffer = QuorvexBuffer {
            data: self.0.data,
            len: self.0.len,
        };
        // SAFETY: the buffer is empty or came from the engine call it was handed to, and is freed
        // exactly once.
        unsafe { quorvex_buffer_free(buffer) }
    }
}

/// Every code a header of the engine declares, `QUORVEX_NAME = value`, with its value: what the
/// callers' tests check their names against.
#[cfg(test)]
pub(crate) fn declared_codes(header: &str) -> Vec<(&str, c_int)> {
    let mut codes = Vec::new();
    let mut rest = header;
    while let Some(at) = rest.find("QUORVEX_") {
        let name_end = rest[at..]
            .find(|c: char| !(c.is_ascii_uppercase() || c.is_ascii_digit() || c == '_'))
            .map_or(rest.len(), |end| at + end);
        let name = &rest[at..name_end];
        rest = &rest[name_end..];
        let Some(value) = rest.trim_start().strip_prefix('=') else {
            continue;
        };
        let value = value.trim_start();
        let digits = value
            .find(|c: char| !c.is_ascii_digit())
            .unwrap_or(value.len());
        codes.push((name, value[..digits].parse().expect("a decimal code")));
    }
    codes
}

#[cfg(test)]
mod tests {
    use super::*;

    /// The name `capi.h` gives each status: a match, so that a status added here needs one.
    fn declared_name(status: Status) -> Option<&'static str> {
        match status {
            Status::Ok => Some("QUORVEX_OK"),
            Status::MalformedInput => Some("QUORVEX_MALFORMED_INPUT"),
            Status::InternalFault => Some("QUORVEX_INTERNAL_FAULT"),
            Status::BadArgument => Some("QUORVEX_BAD_ARGUMENT"),
            Status::Other(_) => None,
        }
    }

    /// Each code `capi.h` declares is read as the status of its name, and every other code as
    /// one unknown here: a code added, renumbered or renamed on either side fails.
    #[test]
    fn names_the_codes_as_the_header_does() {
        let declared = declared_codes(include_str!("../../engine/capi/capi.h"));
        assert!(!declared.is_empty(), "capi.h declares no code");
        for &(name, code) in &declared {
            assert_eq!(
                declared_name(Status::of(code)),
                Some(name),
                "{name} = {code}"
            );
        }
        for code in -1..=256 {
            if declared.iter().all(|&(_, declared)| declared != code) {
                assert_eq!(Status::of(code), Status::Other(code), "code {code}");
            }
        }
    }
}
