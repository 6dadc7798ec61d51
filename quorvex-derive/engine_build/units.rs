//! The translation units of each library: the sources each compiles as one, in order, and its
//! optimisation level. Written from the measured costs by the build-script tests (plan.rs), not
//! by hand: `QUORVEX_WRITE_UNITS=1 cargo test -p quorvex-build-script` writes them again.

use super::toolchain::{O1, OG};
use super::Unit;

/// quorvex-derive's: the proc macro's engine.
#[rustfmt::skip]
pub const PROC_MACRO: &[Unit] = &[
    Unit {
        name: "unit0",
        level: O1,
        sources: &[
            "platform/base/arena.cpp",
            "platform/parse/parse_stream.cpp",
            "platform/quote/quote.cpp",
            "platform/text/chars.cpp",
            "platform/text/keywords.cpp",
            "platform/text/str.cpp",
            "platform/text/text_index.cpp",
            "platform/tokens/token.cpp",
            "platform/wire/wire.cpp",
        ],
    },
    Unit {
        name: "unit1",
        level: OG,
        sources: &[
            "capi/capi.cpp",
            "derive/ast.cpp",
            "derive/attr.cpp",
            "derive/expand.cpp",
            "derive/expand_enum.cpp",
            "derive/expand_helpers.cpp",
            "derive/expand_struct.cpp",
        ],
    },
    Unit {
        name: "unit2",
        level: OG,
        sources: &[
            "derive/fmt.cpp",
            "derive/generics.cpp",
            "derive/lib.cpp",
            "derive/member.cpp",
            "derive/prop.cpp",
        ],
    },
    Unit {
        name: "unit3",
        level: OG,
        sources: &[
            "derive/scan_expr.cpp",
            "derive/span.cpp",
            "derive/valid.cpp",
            "platform/parse/parser_generics.cpp",
            "platform/parse/parser_items.cpp",
        ],
    },
    Unit {
        name: "unit4",
        level: OG,
        sources: &[
            "platform/parse/parser_paths.cpp",
            "platform/parse/parser_types.cpp",
            "platform/parse/span_range.cpp",
            "platform/parse/syntax.cpp",
            "platform/quote/printer.cpp",
            "platform/text/literal.cpp",
            "platform/tokens/result.cpp",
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
            "platform/base/arena.cpp",
            "platform/parse/parse_stream.cpp",
            "platform/quote/quote.cpp",
            "platform/text/chars.cpp",
            "platform/text/keywords.cpp",
            "platform/text/str.cpp",
            "platform/text/text_index.cpp",
            "platform/tokens/token.cpp",
            "platform/wire/wire.cpp",
        ],
    },
    Unit {
        name: "unit1",
        level: OG,
        sources: &[
            "capi/capi.cpp",
            "derive/ast.cpp",
            "derive/attr.cpp",
            "derive/expand.cpp",
            "derive/expand_enum.cpp",
            "derive/expand_helpers.cpp",
            "derive/expand_struct.cpp",
            "derive/fmt.cpp",
            "derive/generics.cpp",
            "derive/lib.cpp",
            "derive/member.cpp",
            "derive/prop.cpp",
            "derive/scan_expr.cpp",
            "derive/span.cpp",
            "derive/valid.cpp",
        ],
    },
    Unit {
        name: "unit2",
        level: OG,
        sources: &[
            "lexer/lexer.cpp",
            "platform/parse/parser_generics.cpp",
            "platform/parse/parser_items.cpp",
            "platform/parse/parser_paths.cpp",
            "platform/parse/parser_types.cpp",
            "platform/parse/span_range.cpp",
            "platform/parse/syntax.cpp",
            "platform/quote/printer.cpp",
            "platform/text/literal.cpp",
            "platform/tokens/result.cpp",
        ],
    },
    Unit {
        name: "unit3",
        level: OG,
        sources: &[
            "viewer/cfg.cpp",
        ],
    },
    Unit {
        name: "unit4",
        level: OG,
        sources: &[
            "viewer/configure.cpp",
            "viewer/items.cpp",
        ],
    },
    Unit {
        name: "unit5",
        level: OG,
        sources: &[
            "viewer/modules.cpp",
            "viewer/pretty.cpp",
        ],
    },
    Unit {
        name: "unit6",
        level: OG,
        sources: &[
            "viewer/report.cpp",
            "viewer/viewer.cpp",
            "viewer/viewer_capi.cpp",
        ],
    },
];
