//! What each engine source adds to the compile of its unit, in milliseconds of CPU, for plan.rs
//! to share the sources out so that the units finish together (the build scripts read only the
//! units made of it). Written by `python3 scripts/compile-costs.py --write` (g++ 12, the shipped
//! flags), which plans the units again from it: a source's cost is the compile of every header
//! the sources include plus the source, minus that of the headers alone, each the least of 5
//! compiles. Run it again when the sources change; a build-script test fails while a source has
//! no row. A source missing from the table is costed by its size. Every source is compiled at
//! -O1; why no unit gets a lower level is written, with its figures, beside the level `O1` in
//! toolchain.rs.

pub const COMPILE_COSTS: &[(&str, u32)] = &[
    // Measured with scripts/compile-costs.py --runs 5 (g++ (Debian 12.2.0-14+deb12u1) 12.2.0).
    ("capi/capi.cpp", 47),
    ("derive/ast.cpp", 118),
    ("derive/attr.cpp", 251),
    ("derive/expand.cpp", 1),
    ("derive/expand_enum.cpp", 193),
    ("derive/expand_helpers.cpp", 110),
    ("derive/expand_struct.cpp", 1),
    ("derive/field.cpp", 30),
    ("derive/fmt.cpp", 190),
    ("derive/generics.cpp", 89),
    ("derive/lib.cpp", 1),
    ("derive/prop.cpp", 173),
    ("derive/scan_expr.cpp", 53),
    ("derive/span.cpp", 1),
    ("derive/valid.cpp", 148),
    ("lexer/lexer.cpp", 406),
    ("platform/arena.cpp", 19),
    ("platform/chars.cpp", 40),
    ("platform/keywords.cpp", 9),
    ("platform/literal.cpp", 44),
    ("platform/parse_stream.cpp", 209),
    ("platform/parser_generics.cpp", 156),
    ("platform/parser_items.cpp", 173),
    ("platform/parser_paths.cpp", 152),
    ("platform/parser_types.cpp", 131),
    ("platform/printer.cpp", 69),
    ("platform/quote.cpp", 32),
    ("platform/result.cpp", 43),
    ("platform/span_range.cpp", 1),
    ("platform/str.cpp", 46),
    ("platform/syntax.cpp", 9),
    ("platform/text_index.cpp", 90),
    ("platform/token.cpp", 76),
    ("platform/wire.cpp", 96),
    ("viewer/cfg.cpp", 358),
    ("viewer/configure.cpp", 198),
    ("viewer/items.cpp", 1382),
    ("viewer/pretty.cpp", 243),
    ("viewer/report.cpp", 309),
    ("viewer/viewer.cpp", 556),
    ("viewer/viewer_capi.cpp", 70),
];
/// The cost of a source not in the table, per KiB: the table's total over its sources' size.
pub const FALLBACK_MS_PER_KIB: u32 = 25;
