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

#[cfg(test)]
mod tests {
    use super::*;

    /// The value `capi.h` gives `name` in its enum of return codes.
    fn declared(header: &str, name: &str) -> c_int {
        let line = header
            .lines()
            .find_map(|line| line.trim().strip_prefix(name)?.trim().strip_prefix('='))
            .unwrap_or_else(|| panic!("capi.h declares no {name}"));
        line.trim()
            .trim_end_matches(',')
            .parse()
            .expect("a decimal code")
    }

    #[test]
    fn names_the_codes_as_the_header_does() {
        let header = include_str!("../../engine/capi/capi.h");
        for (name, status) in [
            ("QUORVEX_OK", Status::Ok),
            ("QUORVEX_MALFORMED_INPUT", Status::MalformedInput),
            ("QUORVEX_INTERNAL_FAULT", Status::InternalFault),
            ("QUORVEX_BAD_ARGUMENT", Status::BadArgument),
        ] {
            assert_eq!(Status::of(declared(header, name)), status, "{name}");
        }
        assert_eq!(Status::of(4), Status::Other(4));
    }
}
