//! The engine's C ABI (engine/capi/capi.h).

use std::os::raw::c_int;

#[repr(C)]
struct QuorvexBuffer {
    data: *mut u8,
    len: usize,
}

extern "C" {
    fn quorvex_derive_error(
        input: *const u8,
        input_len: usize,
        output: *mut QuorvexBuffer,
    ) -> c_int;
    fn quorvex_buffer_free(buffer: QuorvexBuffer);
}

/// The engine's answer, in memory the engine owns until this is dropped.
pub(crate) struct Answer(QuorvexBuffer);

impl Answer {
    pub(crate) fn bytes(&self) -> &[u8] {
        if self.0.data.is_null() {
            return &[];
        }
        // SAFETY: on success the engine hands over `len` initialized bytes at `data`, untouched
        // until `quorvex_buffer_free`, which only `drop` calls.
        unsafe { std::slice::from_raw_parts(self.0.data, self.0.len) }
    }
}

impl Drop for Answer {
    fn drop(&mut self) {
        let buffer = QuorvexBuffer {
            data: self.0.data,
            len: self.0.len,
        };
        // SAFETY: the buffer came from `quorvex_derive_error` and is freed exactly once.
        unsafe { quorvex_buffer_free(buffer) }
    }
}

/// Runs the engine on one encoded input.
pub(crate) fn derive_error(input: &[u8]) -> Result<Answer, String> {
    let mut answer = Answer(QuorvexBuffer {
        data: std::ptr::null_mut(),
        len: 0,
    });
    // SAFETY: `input` is valid for its length, `answer.0` is a valid out-parameter, and the engine
    // catches every C++ exception before returning.
    let code = unsafe { quorvex_derive_error(input.as_ptr(), input.len(), &mut answer.0) };
    match code {
        0 => Ok(answer),
        1 => Err("it could not read the tokens the bridge sent".into()),
        2 => Err("it ran out of memory or failed unexpectedly".into()),
        3 => Err("it was called with bad arguments".into()),
        code => Err(format!("it returned the unknown code {code}")),
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn answers_an_empty_input_with_a_bare_header() {
        let answer = derive_error(b"QVX1").expect("the engine accepts an empty stream");
        assert_eq!(answer.bytes().get(..4), Some(&b"QVX1"[..]));
    }

    #[test]
    fn reports_malformed_input_as_a_fault() {
        for input in [&b""[..], b"QVX2", b"QVX1\x05", b"QVX1\x01\x00\x00"] {
            let fault = derive_error(input)
                .err()
                .expect("malformed input is refused");
            assert!(fault.contains("could not read"), "{input:?}: {fault}");
        }
    }
}
