//! What each engine source adds to the compile of its unit, in millions of instructions of g++,
//! for plan.rs to share the sources out so that the units finish together, and how many units
//! each library's sources of each level go into (the build scripts read only the units made of
//! them). Written by `python3 scripts/compile-costs.py --write` (g++ 12, each source at its level
//! with the flags g++ gets, counted by callgrind), which plans the units again from it: a
//! source's cost is the compile of every header the sources include plus the source, minus that
//! of the headers alone. Run it again when the sources change; a build-script test fails while a
//! source has no row. A source missing from the table is costed by its size.

pub const COMPILE_COSTS: &[(&str, u32)] = &[
    // Measured with scripts/compile-costs.py (g++ (Debian 12.2.0-14+deb12u1) 12.2.0).
    ("capi/capi.cpp", 63),
    ("derive/ast.cpp", 219),
    ("derive/attr.cpp", 335),
    ("derive/expand.cpp", 98),
    ("derive/expand_enum.cpp", 274),
    ("derive/expand_helpers.cpp", 251),
    ("derive/expand_struct.cpp", 155),
    ("derive/fmt.cpp", 683),
    ("derive/generics.cpp", 179),
    ("derive/lib.cpp", 53),
    ("derive/member.cpp", 108),
    ("derive/prop.cpp", 219),
    ("derive/scan_expr.cpp", 235),
    ("derive/span.cpp", 44),
    ("derive/valid.cpp", 319),
    ("lexer/lexer.cpp", 562),
    ("platform/base/arena.cpp", 78),
    ("platform/parse/parse_stream.cpp", 327),
    ("platform/parse/parser_generics.cpp", 319),
    ("platform/parse/parser_items.cpp", 354),
    ("platform/parse/parser_paths.cpp", 335),
    ("platform/parse/parser_types.cpp", 403),
    ("platform/parse/span_range.cpp", 52),
    ("platform/parse/syntax.cpp", 99),
    ("platform/quote/printer.cpp", 117),
    ("platform/quote/quote.cpp", 182),
    ("platform/text/chars.cpp", 126),
    ("platform/text/keywords.cpp", 74),
    ("platform/text/literal.cpp", 219),
    ("platform/text/str.cpp", 136),
    ("platform/text/text_index.cpp", 105),
    ("platform/tokens/result.cpp", 51),
    ("platform/tokens/token.cpp", 145),
    ("platform/wire/wire.cpp", 376),
    ("viewer/cfg.cpp", 2883),
    ("viewer/configure.cpp", 702),
    ("viewer/items.cpp", 2101),
    ("viewer/modules.cpp", 2737),
    ("viewer/pretty.cpp", 785),
    ("viewer/report.cpp", 510),
    ("viewer/viewer.cpp", 2141),
    ("viewer/viewer_capi.cpp", 589),
];
/// The cost of a source not in the table, per KiB: the table's total over its sources' size.
pub const FALLBACK_PER_KIB: u32 = 64;

/// (library, level, units): for the proc macro's, the fewest units that keep each unit of more
/// than one source within compile-costs.py's budget, measured on the units planned (the script
/// counts them again with the costs); the viewer's, a tool's, are set by hand.
pub const UNIT_COUNTS: &[(&str, &str, usize)] = &[
    ("quorvex_engine", "O1", 1),
    ("quorvex_engine", "OG", 4),
    ("quorvex_viewer", "O1", 1),
    ("quorvex_viewer", "OG", 6),
];
