//! Backtrace provision through the unstable member-access API. The build script enables this
//! only where the compiler accepts the feature; elsewhere this test crate is empty.

#![cfg(error_generic_member_access)]
#![feature(error_generic_member_access)]

use quorvex_consumer::traced::{
    Forwarding, FromWithOptionalTrace, FromWithTrace, MaybeTraced, OptionalSourceWithTrace, Traced,
    TracedEnum,
};
use std::backtrace::Backtrace;
use std::error::{request_ref, Error};
use std::io;

fn provided(error: &dyn Error) -> Option<&Backtrace> {
    request_ref::<Backtrace>(error)
}

/// Whether the backtrace the error provides is exactly the one stored at `expected`.
fn provides_exactly(error: &dyn Error, expected: &Backtrace) -> bool {
    provided(error).is_some_and(|found| std::ptr::eq(found, expected))
}

fn traced() -> Traced {
    Traced {
        backtrace: Backtrace::capture(),
    }
}

#[test]
fn own_backtraces_of_structs() {
    let plain = traced();
    assert!(provides_exactly(&plain, &plain.backtrace));

    let present = MaybeTraced {
        trace: Some(Backtrace::capture()),
    };
    assert!(provides_exactly(&present, present.trace.as_ref().unwrap()));
    assert!(provided(&MaybeTraced { trace: None }).is_none());
}

#[test]
fn sources_provide_before_the_outer_error() {
    let forwarding = Forwarding { source: traced() };
    assert!(provides_exactly(&forwarding, &forwarding.source.backtrace));

    let with_source = OptionalSourceWithTrace {
        cause: Some(traced()),
        backtrace: Backtrace::capture(),
    };
    let inner = &with_source.cause.as_ref().unwrap().backtrace;
    assert!(
        provides_exactly(&with_source, inner),
        "the source's backtrace comes first"
    );

    let without_source = OptionalSourceWithTrace {
        cause: None,
        backtrace: Backtrace::capture(),
    };
    assert!(provides_exactly(&without_source, &without_source.backtrace));
}

#[test]
fn enum_variants_provide_by_their_own_rules() {
    let both = TracedEnum::Both {
        cause: traced(),
        backtrace: Backtrace::capture(),
    };
    let TracedEnum::Both { cause, .. } = &both else {
        unreachable!()
    };
    assert!(
        provides_exactly(&both, &cause.backtrace),
        "a backtrace found by type lets the source go first"
    );

    let own = TracedEnum::Own {
        cause: traced(),
        trace: Backtrace::capture(),
    };
    let TracedEnum::Own { trace, .. } = &own else {
        unreachable!()
    };
    assert!(
        provides_exactly(&own, trace),
        "a marked backtrace does not ask the source"
    );

    let inner = MaybeTraced {
        trace: Some(Backtrace::capture()),
    };
    let forward = TracedEnum::from(inner);
    let TracedEnum::Forward(inner) = &forward else {
        unreachable!()
    };
    assert!(provides_exactly(&forward, inner.trace.as_ref().unwrap()));

    let optional = TracedEnum::Optional(Some(Backtrace::capture()));
    assert!(provided(&optional).is_some());
    assert!(provided(&TracedEnum::Optional(None)).is_none());
    assert!(provided(&TracedEnum::Untraced).is_none());
}

#[test]
fn from_captures_a_backtrace() {
    let plain = FromWithTrace::from(io::Error::other("x"));
    assert!(provides_exactly(&plain, &plain.backtrace));
    let optional = FromWithOptionalTrace::from(io::Error::other("y"));
    assert!(optional.trace.is_some());
    assert!(provides_exactly(
        &optional,
        optional.trace.as_ref().unwrap()
    ));
}
