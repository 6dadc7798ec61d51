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
    ("derive/ast.cpp", 200),
    ("derive/attr.cpp", 479),
    ("derive/expand.cpp", 97),
    ("derive/expand_enum.cpp", 270),
    ("derive/expand_helpers.cpp", 230),
    ("derive/expand_struct.cpp", 153),
    ("derive/field.cpp", 79),
    ("derive/fmt.cpp", 468),
    ("derive/generics.cpp", 178),
    ("derive/lib.cpp", 52),
    ("derive/prop.cpp", 184),
    ("derive/scan_expr.cpp", 234),
    ("derive/span.cpp", 44),
    ("derive/valid.cpp", 231),
    ("lexer/lexer.cpp", 562),
    ("platform/arena.cpp", 79),
    ("platform/chars.cpp", 126),
    ("platform/keywords.cpp", 74),
    ("platform/literal.cpp", 219),
    ("platform/parse_stream.cpp", 337),
    ("platform/parser_generics.cpp", 320),
    ("platform/parser_items.cpp", 355),
    ("platform/parser_paths.cpp", 336),
    ("platform/parser_types.cpp", 405),
    ("platform/printer.cpp", 117),
    ("platform/quote.cpp", 182),
    ("platform/result.cpp", 51),
    ("platform/span_range.cpp", 52),
    ("platform/str.cpp", 136),
    ("platform/syntax.cpp", 99),
    ("platform/text_index.cpp", 105),
    ("platform/token.cpp", 146),
    ("platform/wire.cpp", 377),
    ("viewer/cfg.cpp", 852),
    ("viewer/configure.cpp", 669),
    ("viewer/items.cpp", 2339),
    ("viewer/pretty.cpp", 788),
    ("viewer/report.cpp", 433),
    ("viewer/viewer.cpp", 897),
    ("viewer/viewer_capi.cpp", 216),
];
/// The cost of a source not in the table, per KiB: the table's total over its sources' size.
pub const FALLBACK_PER_KIB: u32 = 53;

/// (library, level, units): for the proc macro's, the fewest units that keep each unit of more
/// than one source within compile-costs.py's budget, measured on the units planned (the script
/// counts them again with the costs); the viewer's, a tool's, are set by hand.
pub const UNIT_COUNTS: &[(&str, &str, usize)] = &[
    ("quorvex_engine", "O1", 1),
    ("quorvex_engine", "OG", 4),
    ("quorvex_viewer", "O1", 1),
    ("quorvex_viewer", "OG", 6),
];
