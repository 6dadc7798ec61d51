//! Messages: what `to_string()` gives for every kind of format string.

use quorvex::Error;
use quorvex_consumer::{enums, generic, module_allowances, structs};
use std::fmt::Display;
use std::path::{Path, PathBuf};

/// Compares every row and reports all mismatches at once, so one broken rewrite does not hide
/// the others.
fn assert_messages(rows: &[(&dyn Display, &str)]) {
    let mismatches: Vec<String> = rows
        .iter()
        .filter_map(|(value, expected)| {
            let actual = value.to_string();
            (actual != *expected).then(|| format!("expected {expected:?}, got {actual:?}"))
        })
        .collect();
    assert!(mismatches.is_empty(), "{}", mismatches.join("\n"));
}

extern "C" fn on_read(_: &u8) {}
unsafe fn on_write(_: &u8) {}

#[test]
fn field_references_in_struct_messages() {
    let callbacks = structs::Callbacks {
        name: "flush",
        on_read,
        on_write,
    };
    let named = structs::Named {
        id: 7,
        name: "x".into(),
        count: 3,
    };
    let dots = structs::DotArguments((4, 5), vec![1, 2, 3]);
    assert_messages(&[
        (&structs::Unit, "unit failure"),
        (&structs::NoFields {}, "braced struct, no fields"),
        (&named, r#"invalid 7 for "x" (   3)"#),
        (&structs::Positional(4, 255), "code 4: 0xff"),
        (
            &structs::PartlyUsed {
                first: 1,
                second: 2,
                third: 3,
            },
            "only the first: 1",
        ),
        (&dots, "5 of 3; 5"),
        (&structs::SelfMethod { raw: 404 }, "status 4"),
        (&structs::RawField { r#type: "kind" }, "type kind"),
        (&structs::Borrowed { text: "a\"b" }, r#"bad input "a\"b""#),
        (&structs::Limit::<4> { got: 9 }, "limit 4 exceeded: 9"),
        (&structs::Escapes('é'), r#"{literal} «é» — "ok" 🚀\n"#),
        (&callbacks, "no flush callback"),
    ]);
}

#[derive(Debug, Error)]
#[error("{x} and {x:?}")]
struct DisplayThenDebug {
    x: String,
}

#[derive(Debug, Error)]
#[error("{x:?} and {x}")]
struct DebugThenDisplay {
    x: String,
}

#[derive(Debug, Error)]
#[error("[{x:>8}] [{x:<4}] [{x:^5}]")]
struct Aligned {
    x: &'static str,
}

#[derive(Debug, Error)]
#[error("{0:.3} {0:+.1e} {0:10.2}")]
struct Precise(f64);

#[derive(Debug, Error)]
#[error("{0:#x} {0:#X} {0:#o} {0:#b} {0:08b} {1:p}")]
struct Radix(u32, &'static u8);

#[derive(Debug, Error)]
#[error("{{escaped}} {{{x}}} }}{{")]
struct Escaped {
    x: u8,
}

#[derive(Debug, Error)]
#[error("{x}", x = self.other())]
struct ShadowedByArgument {
    x: u8,
}

impl ShadowedByArgument {
    fn other(&self) -> String {
        format!("other than {}", self.x)
    }
}

#[derive(Debug, Error)]
#[error("{x:?} {y}", y = .x + 1)]
struct ArgumentUsesField {
    x: u8,
}

#[derive(Debug, Error)]
#[error("{:?}/{}/{x}", .0, 1 + 1, x = "named")]
struct PositionalWithExtras(Vec<u8>);

#[derive(Debug, Error)]
#[error("{} {a}", .b,)]
struct TrailingCommaThenShorthand {
    a: &'static str,
    b: &'static str,
}

#[derive(Debug, Error)]
#[error("{r#type} {r#type:?}")]
struct RawTwice {
    r#type: &'static str,
}

#[derive(Debug, Error)]
#[error("{_0} is the binding of the first field")]
struct UnderscoreBinding(u8);

#[derive(Debug, Error)]
#[error("{0:w$}|", w = *.1)]
struct WidthFromField(&'static str, usize);

#[derive(Debug, Error)]
#[error(r"raw \n {0} {{}}")]
struct RawString(u8);

#[derive(Debug, Error)]
#[error("ünïcödé {before}→{after} 😀{0}", before = 'a', after = 'b')]
struct NonAsciiAround(u8);

#[derive(Debug, Error)]
#[error("日本語{名前}")]
struct NonAsciiField {
    名前: &'static str,
}

/// The first and last characters of the last plane, U+100000 and U+10FFFF, written as
/// themselves rather than escaped.
#[derive(Debug, Error)]
#[error("􀀀 {0} 􏿿")]
struct LastPlane(u8);

#[test]
fn format_specifiers_and_arguments() {
    static BYTE: u8 = 0;
    let x = String::from("s");
    let radix_error = Radix(255, &BYTE);
    let radix = format!("0xff 0xFF 0o377 0b11111111 11111111 {:p}", radix_error.1);
    assert_messages(&[
        (&DisplayThenDebug { x: x.clone() }, r#"s and "s""#),
        (&DebugThenDisplay { x }, r#""s" and s"#),
        (&Aligned { x: "ab" }, "[      ab] [ab  ] [ ab  ]"),
        (&Precise(1.23456), "1.235 +1.2e0       1.23"),
        (&radix_error, &radix),
        (&Escaped { x: 1 }, "{escaped} {1} }{"),
        (&ShadowedByArgument { x: 2 }, "other than 2"),
        (&ArgumentUsesField { x: 2 }, "2 3"),
        (&PositionalWithExtras(vec![1, 2]), "[1, 2]/2/named"),
        (&TrailingCommaThenShorthand { a: "a", b: "b" }, "b a"),
        (&RawTwice { r#type: "t" }, r#"t "t""#),
        (&UnderscoreBinding(5), "5 is the binding of the first field"),
        (&WidthFromField("ab", 5), "ab   |"),
        (&RawString(1), r"raw \n 1 {}"),
        (&NonAsciiAround(3), "ünïcödé a→b 😀3"),
        (&NonAsciiField { 名前: "x" }, "日本語x"),
        (&LastPlane(7), "\u{100000} 7 \u{10FFFF}"),
    ]);
}

#[derive(Debug, Error)]
#[error("{0:>1$}|")]
struct WidthOfField(&'static str, usize);

#[derive(Debug, Error)]
#[error("{1:.0$}|")]
struct PrecisionOfField(usize, f64);

#[derive(Debug, Error)]
#[error("{:>1$}|", .0)]
struct NextArgumentWidthOfField(&'static str, usize);

/// The attribute's own positional arguments are read by the counts that they cover.
#[derive(Debug, Error)]
#[error("{:>1$}|", .0, .1)]
struct WidthOfArgument(&'static str, usize);

#[derive(Debug, Error)]
enum CountOfField {
    #[error("{0:>1$}|")]
    Width(&'static str, usize),
    #[error("{1:.0$}|")]
    Precision(usize, f64),
    #[error("{:>1$}|", .0)]
    NextArgumentWidth(&'static str, usize),
}

/// A width or precision read from a position reads the tuple field there, as `write!` does
/// with the fields passed in order.
#[test]
fn counts_read_from_tuple_fields() {
    let width = format!("{0:>1$}|", "ab", 6);
    let precision = format!("{1:.0$}|", 2, 1.23456);
    let next_argument = format!("{:>1$}|", "ab", 6);
    assert_eq!([&*width, &*precision], ["    ab|", "1.23|"]);
    assert_messages(&[
        (&WidthOfField("ab", 6), &width),
        (&PrecisionOfField(2, 1.23456), &precision),
        (&NextArgumentWidthOfField("ab", 6), &next_argument),
        (&WidthOfArgument("ab", 6), &next_argument),
        (&CountOfField::Width("ab", 6), &width),
        (&CountOfField::Precision(2, 1.23456), &precision),
        (&CountOfField::NextArgumentWidth("ab", 6), &next_argument),
    ]);
}

#[derive(Debug, Error)]
#[error("raw {0:p}")]
struct RawPointer(*const u8);

#[derive(Debug, Error)]
#[error("{0} at {0:p}")]
struct ReferenceShownFirst(&'static u8);

#[derive(Debug, Error)]
#[error("{0:?} at {0:p}")]
struct ReferenceDebugFirst(&'static u8);

#[derive(Debug, Error)]
#[error("generic {pointer:p}")]
struct GenericPointer<T: std::fmt::Pointer + std::fmt::Debug> {
    pointer: T,
}

/// `{:p}` prints the field's own pointer, as `write!(f, "{:p}", self.0)` does, however the
/// field's other placeholders come before it.
#[test]
fn pointer_placeholders_print_the_field_value() {
    static BYTE: u8 = 7;
    let raw = 0x1234 as *const u8;
    let boxed = Box::new(5u16);
    let expected = [
        format!("raw {raw:p}"),
        format!("7 at {:p}", &BYTE),
        format!("7 at {:p}", &BYTE),
        format!("generic {boxed:p}"),
    ];
    assert_eq!(expected[0], "raw 0x1234");
    let generic = GenericPointer { pointer: boxed };
    assert_messages(&[
        (&RawPointer(raw), &expected[0]),
        (&ReferenceShownFirst(&BYTE), &expected[1]),
        (&ReferenceDebugFirst(&BYTE), &expected[2]),
        (&generic, &expected[3]),
    ]);
}

#[derive(Debug, Error)]
#[error("cannot open {path}")]
struct BorrowedPath<'a> {
    path: &'a Path,
}

#[test]
fn paths_display_without_calling_display() {
    let owned = structs::OpenFailed {
        path: PathBuf::from("/tmp/a b.txt"),
    };
    let borrowed = BorrowedPath {
        path: Path::new("rel/x"),
    };
    assert_messages(&[
        (&owned, "cannot open /tmp/a b.txt"),
        (&borrowed, "cannot open rel/x"),
    ]);
}

#[test]
fn enum_messages_per_variant_and_shared() {
    let parse = "x".parse::<u8>().unwrap_err();
    let parse_text = format!("parse failed: {parse}");
    let io = std::io::Error::other("disk");
    assert_messages(&[
        (&enums::Mixed::Unit, "unit"),
        (&enums::Mixed::Tuple(1, "a".into()), r#"tuple 1 "a""#),
        (&enums::Mixed::Named { code: 2, line: 7 }, "named 2 at 007"),
        (&enums::Mixed::Parse(parse), &parse_text),
        (&enums::Mixed::Other("boxed".into()), "boxed"),
        (
            &enums::Shared::Timeout { after: 3 },
            "request failed (code 408)",
        ),
        (&enums::Shared::Status(503), "request failed (code 503)"),
        (&enums::Shared::Gone, "gone"),
        (&enums::PerVariant::Small(9), "value 9"),
        (&enums::PerVariant::Text("t".into(), true), "value t"),
        (&enums::AllTransparent::Io(io), "disk"),
        (
            &enums::AllTransparent::Fmt {
                inner: std::fmt::Error,
            },
            "an error occurred when formatting an argument",
        ),
        (&enums::HandWritten::Plain, "hand-written"),
        (&enums::Discriminants::Float(1), "float 1"),
        (&enums::Discriminants::Bool { code: 4 }, "bool 4"),
    ]);
}

#[test]
fn discriminants_survive_the_derive() {
    use enums::Discriminants;
    let discriminant = |value: &Discriminants| unsafe { *std::ptr::from_ref(value).cast::<u8>() };
    let rows = [
        (Discriminants::Decimal, 1),
        (Discriminants::Hex, 0x10),
        (Discriminants::Octal, 0o21),
        (Discriminants::Byte, b'b'),
        (Discriminants::Char, b'd'),
        (Discriminants::Strings, 10),
        (Discriminants::Float(0), 42),
        (Discriminants::Bool { code: 0 }, 101),
    ];
    for (value, expected) in rows {
        assert_eq!(discriminant(&value), expected, "{value:?}");
    }
}

#[test]
fn generic_messages() {
    #[derive(Debug)]
    struct OnlyDebug;
    let two = generic::TwoTraits { a: "a", b: 255u8 };
    let found = generic::MaybeFound {
        found: Some(OnlyDebug),
    };
    let raw = module_allowances::r#yield { r#type: 5u8 };
    assert_messages(&[
        (&generic::DebugOnly(OnlyDebug), "unexpected OnlyDebug"),
        (&generic::DisplayOnly { value: 1.5 }, "got 1.5"),
        (&two, r#"a / "a" / 0xff"#),
        (
            &generic::Unmentioned { payload: OnlyDebug },
            "opaque failure",
        ),
        (&found, "found Some(OnlyDebug)"),
        (
            &generic::Generic::<std::io::Error, OnlyDebug>::Value(OnlyDebug),
            "bad value OnlyDebug",
        ),
        (&generic::WithWhere { item: 'c' }, "c"),
        (&generic::Defaulted(2u8), "2"),
        (&raw, "raw 5"),
    ]);
}

/// Display is generated with only the bounds the message needs: a type that is Display but
/// not Debug can be displayed through a wrapper that formats it with `{}`.
#[test]
fn display_needs_no_debug_of_a_displayed_parameter() {
    struct OnlyDisplay;
    impl Display for OnlyDisplay {
        fn fmt(&self, formatter: &mut std::fmt::Formatter) -> std::fmt::Result {
            formatter.write_str("only display")
        }
    }
    assert_eq!(
        generic::DisplayOnly { value: OnlyDisplay }.to_string(),
        "got only display"
    );
}
