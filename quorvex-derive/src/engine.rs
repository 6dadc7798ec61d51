//! The engine's C ABI (engine/capi/capi.h). It is declared here, in the crate whose build script
//! links the engine, and not in the bridge: the calls are then in the objects the linker reads
//! before the engine's archive, which a linker that reads archives once (GNU ld) needs.

use std::os::raw::c_int;

mod answer;

pub(crate) use answer::Answer;
use answer::{QuorvexBuffer, Status};

extern "C" {
    fn quorvex_derive_error(
        input: *const u8,
        input_len: usize,
        output: *mut QuorvexBuffer,
    ) -> c_int;
}

/// Runs the engine on one encoded input.
pub(crate) fn derive_error(input: &[u8]) -> Result<Answer, String> {
    let mut answer = Answer::empty();
    // SAFETY: `input` is valid for its length, `answer.out()` is a valid out-parameter, and the
    // engine catches every C++ exception before returning.
    let code = unsafe { quorvex_derive_error(input.as_ptr(), input.len(), answer.out()) };
    match Status::of(code) {
        Status::Ok => Ok(answer),
        Status::MalformedInput => Err("it could not read the tokens the bridge sent".into()),
        Status::InternalFault => Err("it ran out of memory or failed unexpectedly".into()),
        Status::BadArgument => Err("it was called with bad arguments".into()),
        Status::Other(code) => Err(format!("it returned the unknown code {code}")),
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn answers_an_empty_input_with_a_bare_header() {
        let answer =
            derive_error(quorvex_bridge::HEADER).expect("the engine accepts an empty stream");
        assert_eq!(answer.bytes().get(..4), Some(&quorvex_bridge::HEADER[..]));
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
