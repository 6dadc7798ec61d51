//! Sources: `source()` returns the right field, chains walk to the root, transparent errors
//! forward both their message and their source.

use quorvex::Error;
use quorvex_consumer::{enums, generic, structs};
use std::error::Error as _;
use std::io;

/// The messages of an error and of every source below it, outermost first.
fn chain(error: &dyn std::error::Error) -> Vec<String> {
    std::iter::successors(Some(error), |&error| error.source())
        .map(ToString::to_string)
        .collect()
}

fn io_error(kind: io::ErrorKind, text: &str) -> io::Error {
    io::Error::new(kind, text.to_owned())
}

fn nested() -> structs::NamedSource {
    let cause = io_error(io::ErrorKind::NotFound, "missing");
    structs::NamedSource {
        source: structs::MarkedSource { cause },
    }
}

#[test]
fn chains_walk_from_outer_to_root() {
    let nested = nested();
    assert_eq!(
        chain(&nested),
        ["wrapped: read failed", "read failed", "missing"]
    );
    let root = nested
        .source()
        .and_then(|s| s.source())
        .expect("two levels of source");
    let io = root
        .downcast_ref::<io::Error>()
        .expect("the root is the io::Error itself");
    assert_eq!(io.kind(), io::ErrorKind::NotFound);
    let middle = nested
        .source()
        .and_then(|s| s.downcast_ref::<structs::MarkedSource>());
    assert!(
        middle.is_some(),
        "the middle source keeps its concrete type"
    );
}

#[test]
fn errors_without_a_source_field_have_none() {
    let rows: [&dyn std::error::Error; 5] = [
        &structs::Unit,
        &structs::Named {
            id: 1,
            name: String::new(),
            count: 0,
        },
        &structs::HandWritten { code: 1 },
        &enums::Mixed::Tuple(1, String::new()),
        &generic::Unmentioned { payload: 1 },
    ];
    for error in rows {
        assert!(error.source().is_none(), "{error} has no source");
    }
}

#[test]
fn optional_sources_present_and_absent() {
    let present = structs::OptionalSource {
        cause: Some(io::Error::other("here")),
    };
    let absent = structs::OptionalSource { cause: None };
    assert_eq!(chain(&present), ["maybe failed", "here"]);
    assert_eq!(chain(&absent), ["maybe failed"]);

    let generic_present = generic::MaybeWrapped {
        source: Some(structs::Unit),
    };
    let generic_absent = generic::MaybeWrapped::<structs::Unit> { source: None };
    assert_eq!(chain(&generic_present), ["maybe wrapped", "unit failure"]);
    assert_eq!(chain(&generic_absent), ["maybe wrapped"]);

    let variant_present = enums::Mixed::Maybe {
        source: Some(std::fmt::Error),
    };
    let variant_absent = enums::Mixed::Maybe { source: None };
    assert_eq!(chain(&variant_present).len(), 2);
    assert_eq!(chain(&variant_absent).len(), 1);
}

#[test]
fn boxed_trait_object_sources() {
    let boxed = structs::BoxedSource(Box::new(nested()));
    assert_eq!(
        chain(&boxed),
        ["boxed", "wrapped: read failed", "read failed", "missing"]
    );
    let inner = boxed.source().expect("the box is the source");
    assert!(
        inner.downcast_ref::<structs::NamedSource>().is_some(),
        "downcast sees through the box"
    );
}

#[test]
fn transparent_forwards_message_and_source() {
    let transparent = structs::Transparent(nested());
    assert_eq!(
        chain(&transparent),
        ["wrapped: read failed", "read failed", "missing"]
    );
    let skipped = transparent
        .source()
        .and_then(|s| s.downcast_ref::<structs::MarkedSource>());
    assert!(
        skipped.is_some(),
        "the source is the wrapped error's source, not the wrapped error"
    );

    let io = io::Error::other(nested());
    let named = structs::TransparentNamed { inner: io };
    assert_eq!(
        chain(&named),
        ["wrapped: read failed", "read failed", "missing"]
    );

    let generic = generic::Forward(nested());
    assert_eq!(
        chain(&generic),
        ["wrapped: read failed", "read failed", "missing"]
    );
}

#[test]
fn enum_sources_per_variant() {
    let io = enums::Mixed::Io(io::Error::other("io"));
    let other = enums::Mixed::Other(Box::new(nested()));
    let unit = enums::Mixed::Unit;
    assert_eq!(chain(&io), ["io failed", "io"]);
    assert_eq!(
        chain(&other),
        ["wrapped: read failed", "read failed", "missing"]
    );
    assert_eq!(chain(&unit), ["unit"]);
    let transparent = enums::AllTransparent::Io(io::Error::other(nested()));
    assert_eq!(
        chain(&transparent),
        ["wrapped: read failed", "read failed", "missing"]
    );
    assert_eq!(
        chain(&enums::HandWritten::Io(io::Error::other("x"))).len(),
        2
    );
}

/// A source attribute wins over a field that is merely named `source`.
#[derive(Debug, Error)]
#[error("outer")]
struct AttributeBeatsName {
    source: io::Error,
    #[source]
    chosen: structs::Unit,
}

/// A tuple struct has no source by name; its `source`-less fields stay plain data.
#[derive(Debug, Error)]
#[error("tuple {0}")]
struct TupleWithoutSource(io::Error);

#[test]
fn which_field_is_the_source() {
    let chosen = AttributeBeatsName {
        source: io::Error::other("not me"),
        chosen: structs::Unit,
    };
    assert_eq!(chain(&chosen), ["outer", "unit failure"]);
    assert_eq!(chosen.source.to_string(), "not me");
    let tuple = TupleWithoutSource(io::Error::other("data"));
    assert_eq!(chain(&tuple), ["tuple data"]);
}

#[test]
fn generic_errors_with_an_error_parameter() {
    let wrapped = generic::Wrapped { cause: nested() };
    assert_eq!(
        chain(&wrapped),
        ["wrapped", "wrapped: read failed", "read failed", "missing"]
    );
    let inner: generic::Generic<io::Error, u8> =
        generic::Generic::Inner(io::Error::other(nested()));
    assert_eq!(
        chain(&inner),
        ["wrapped: read failed", "read failed", "missing"]
    );
    let context: generic::Generic<structs::Unit, u8> =
        generic::Generic::Context(structs::Unit, "ctx");
    assert_eq!(chain(&context), ["context ctx", "unit failure"]);
}

fn assert_error<E: std::error::Error + Send + Sync + 'static>() {}

/// Parameters that the message and the source do not use need no bound at all.
#[test]
fn generic_errors_without_needless_bounds() {
    #[derive(Debug)]
    struct OnlyDebug;
    assert_error::<generic::DebugOnly<OnlyDebug>>();
    assert_error::<generic::Unmentioned<OnlyDebug>>();
    assert_error::<generic::MaybeFound<OnlyDebug>>();
    assert_error::<generic::Generic<io::Error, OnlyDebug>>();
    assert_error::<generic::Wrapped<structs::Unit>>();
}
