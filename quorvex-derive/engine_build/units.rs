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
            "derive/fmt.cpp",
            "derive/prop.cpp",
            "derive/scan_expr.cpp",
            "platform/parse/span_range.cpp",
            "platform/parse/syntax.cpp",
        ],
    },
    Unit {
        name: "unit2",
        level: OG,
        sources: &[
            "derive/ast.cpp",
            "derive/generics.cpp",
            "derive/lib.cpp",
            "derive/member.cpp",
            "platform/parse/parser_generics.cpp",
            "platform/parse/parser_types.cpp",
        ],
    },
    Unit {
        name: "unit3",
        level: OG,
        sources: &[
            "derive/expand.cpp",
            "derive/expand_helpers.cpp",
            "derive/valid.cpp",
            "platform/parse/parser_items.cpp",
            "platform/text/literal.cpp",
            "platform/tokens/result.cpp",
        ],
    },
    Unit {
        name: "unit4",
        level: OG,
        sources: &[
            "capi/capi.cpp",
            "derive/attr.cpp",
            "derive/expand_enum.cpp",
            "derive/expand_struct.cpp",
            "derive/span.cpp",
            "platform/parse/parser_paths.cpp",
            "platform/quote/printer.cpp",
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
            "derive/member.cpp",
            "platform/parse/span_range.cpp",
            "viewer/cfg.cpp",
        ],
    },
    Unit {
        name: "unit2",
        level: OG,
        sources: &[
            "derive/generics.cpp",
            "platform/parse/syntax.cpp",
            "viewer/modules.cpp",
        ],
    },
    Unit {
        name: "unit3",
        level: OG,
        sources: &[
            "capi/capi.cpp",
            "derive/expand_helpers.cpp",
            "derive/span.cpp",
            "platform/parse/parser_paths.cpp",
            "platform/text/literal.cpp",
            "viewer/viewer.cpp",
        ],
    },
    Unit {
        name: "unit4",
        level: OG,
        sources: &[
            "derive/attr.cpp",
            "derive/expand.cpp",
            "derive/expand_enum.cpp",
            "derive/prop.cpp",
            "viewer/items.cpp",
        ],
    },
    Unit {
        name: "unit5",
        level: OG,
        sources: &[
            "derive/lib.cpp",
            "derive/scan_expr.cpp",
            "derive/valid.cpp",
            "lexer/lexer.cpp",
            "platform/parse/parser_items.cpp",
            "platform/quote/printer.cpp",
            "viewer/pretty.cpp",
            "viewer/viewer_capi.cpp",
        ],
    },
    Unit {
        name: "unit6",
        level: OG,
        sources: &[
            "derive/ast.cpp",
            "derive/expand_struct.cpp",
            "derive/fmt.cpp",
            "platform/parse/parser_generics.cpp",
            "platform/parse/parser_types.cpp",
            "platform/tokens/result.cpp",
            "viewer/configure.cpp",
            "viewer/report.cpp",
        ],
    },
];
