//! The translation units of each library: the sources each compiles as one, in order, and its
//! optimisation level. Written from the measured costs by the build-script tests (plan.rs), not
//! by hand: `QUORVEX_WRITE_UNITS=1 cargo test -p quorvex-build-script` writes them again.

use super::toolchain::O1;
use super::Unit;

/// quorvex-derive's: the proc macro's engine.
#[rustfmt::skip]
pub const PROC_MACRO: &[Unit] = &[
    Unit {
        name: "unit0",
        level: O1,
        sources: &[
            "derive/attr.cpp",
            "platform/quote.cpp",
            "platform/token.cpp",
        ],
    },
    Unit {
        name: "unit1",
        level: O1,
        sources: &[
            "derive/expand_struct.cpp",
            "derive/generics.cpp",
            "derive/span.cpp",
            "platform/parse_stream.cpp",
            "platform/result.cpp",
        ],
    },
    Unit {
        name: "unit2",
        level: O1,
        sources: &[
            "derive/expand_enum.cpp",
            "platform/printer.cpp",
            "platform/text_index.cpp",
        ],
    },
    Unit {
        name: "unit3",
        level: O1,
        sources: &[
            "capi/capi.cpp",
            "derive/field.cpp",
            "derive/fmt.cpp",
            "platform/wire.cpp",
        ],
    },
    Unit {
        name: "unit4",
        level: O1,
        sources: &[
            "derive/ast.cpp",
            "derive/prop.cpp",
            "platform/keywords.cpp",
            "platform/literal.cpp",
        ],
    },
    Unit {
        name: "unit5",
        level: O1,
        sources: &[
            "derive/expand_helpers.cpp",
            "derive/scan_expr.cpp",
            "platform/parser_items.cpp",
            "platform/syntax.cpp",
        ],
    },
    Unit {
        name: "unit6",
        level: O1,
        sources: &[
            "platform/arena.cpp",
            "platform/parser_generics.cpp",
            "platform/parser_types.cpp",
            "platform/str.cpp",
        ],
    },
    Unit {
        name: "unit7",
        level: O1,
        sources: &[
            "derive/expand.cpp",
            "derive/lib.cpp",
            "derive/valid.cpp",
            "platform/chars.cpp",
            "platform/parser_paths.cpp",
            "platform/span_range.cpp",
        ],
    },
];

/// quorvex-expand's: the engine and the viewer.
#[rustfmt::skip]
pub const VIEWER: &[Unit] = &[
    Unit {
        name: "unit0",
        level: O1,
        sources: &[
            "viewer/items.cpp",
        ],
    },
    Unit {
        name: "unit1",
        level: O1,
        sources: &[
            "derive/field.cpp",
            "derive/generics.cpp",
            "platform/chars.cpp",
            "platform/parser_generics.cpp",
            "platform/parser_types.cpp",
            "platform/str.cpp",
            "viewer/configure.cpp",
            "viewer/viewer.cpp",
        ],
    },
    Unit {
        name: "unit2",
        level: O1,
        sources: &[
            "capi/capi.cpp",
            "derive/expand.cpp",
            "derive/expand_struct.cpp",
            "derive/lib.cpp",
            "derive/prop.cpp",
            "derive/span.cpp",
            "lexer/lexer.cpp",
            "platform/keywords.cpp",
            "platform/literal.cpp",
            "platform/parse_stream.cpp",
            "platform/parser_paths.cpp",
            "platform/text_index.cpp",
            "platform/wire.cpp",
        ],
    },
    Unit {
        name: "unit3",
        level: O1,
        sources: &[
            "derive/expand_helpers.cpp",
            "derive/fmt.cpp",
            "derive/valid.cpp",
            "platform/printer.cpp",
            "platform/quote.cpp",
            "platform/span_range.cpp",
            "platform/syntax.cpp",
            "viewer/cfg.cpp",
            "viewer/pretty.cpp",
            "viewer/viewer_capi.cpp",
        ],
    },
    Unit {
        name: "unit4",
        level: O1,
        sources: &[
            "derive/ast.cpp",
            "derive/attr.cpp",
            "derive/expand_enum.cpp",
            "derive/scan_expr.cpp",
            "platform/arena.cpp",
            "platform/parser_items.cpp",
            "platform/result.cpp",
            "platform/token.cpp",
            "viewer/report.cpp",
        ],
    },
];
