//! `QuorvexProvide` forwards a request to the source's own `provide`. Only compiled where the
//! build script found generic member access available (nightly, or `RUSTC_BOOTSTRAP=1`).
#![cfg(error_generic_member_access)]
#![feature(error_generic_member_access)]

use quorvex::__private::{Field, QuorvexProvide as _};
use std::error::{request_ref, Error, Request};
use std::fmt;

#[derive(Debug)]
struct Tagged(&'static str);

impl fmt::Display for Tagged {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("tagged")
    }
}

impl Error for Tagged {
    fn provide<'a>(&'a self, request: &mut Request<'a>) {
        request.provide_ref::<str>(self.0);
    }
}

/// Stands for a derived error whose `provide` forwards to its source field.
#[derive(Debug)]
struct Wrapper<S> {
    source: S,
}

impl<S> fmt::Display for Wrapper<S> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("wrapper")
    }
}

impl<S: fmt::Debug + QuorvexForward> Error for Wrapper<S> {
    fn provide<'a>(&'a self, request: &mut Request<'a>) {
        self.source.forward(request);
    }
}

/// The call the derive writes, `Field(&self.source).quorvex_provide(request)`, spelled out per
/// field type.
trait QuorvexForward {
    fn forward<'a>(&'a self, request: &mut Request<'a>);
}

impl QuorvexForward for Tagged {
    fn forward<'a>(&'a self, request: &mut Request<'a>) {
        Field(self).quorvex_provide(request);
    }
}

impl QuorvexForward for Box<dyn Error + Send + Sync> {
    fn forward<'a>(&'a self, request: &mut Request<'a>) {
        Field(self).quorvex_provide(request);
    }
}

#[test]
fn forwards_to_the_source_own_provide() {
    let direct = Wrapper {
        source: Tagged("direct"),
    };
    assert_eq!(request_ref::<str>(&direct), Some("direct"));
    let boxed = Wrapper {
        source: Box::new(Tagged("boxed")) as Box<dyn Error + Send + Sync>,
    };
    assert_eq!(request_ref::<str>(&boxed), Some("boxed"));
}
