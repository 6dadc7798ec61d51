//! What each engine source adds to the compile of its unit, in milliseconds of CPU, to share the
//! sources out so that the units finish together. Written by `python3 scripts/compile-costs.py
//! --write` (g++ 12, the shipped flags): a source's cost is the compile of every header the
//! sources include plus the source, minus that of the headers alone, each the least of 5
//! compiles. Run it again when the sources change; a build-script test fails while a source has
//! no row. A source missing from the table is costed by its size. Every source is compiled at
//! -O1; why no unit gets a lower level is written, with its figures, beside the flags in
//! toolchain.rs.

pub const COMPILE_COSTS: &[(&str, u32)] = &[
    ("capi/capi.cpp", 49),
    ("derive/ast.cpp", 165),
    ("derive/attr.cpp", 216),
    ("derive/expand.cpp", 58),
    ("derive/expand_enum.cpp", 99),
    ("derive/expand_helpers.cpp", 128),
    ("derive/expand_struct.cpp", 63),
    ("derive/fmt.cpp", 215),
    ("derive/generics.cpp", 96),
    ("derive/lib.cpp", 20),
    ("derive/prop.cpp", 66),
    ("derive/scan_expr.cpp", 70),
    ("derive/span.cpp", 16),
    ("derive/valid.cpp", 97),
    ("lexer/lexer.cpp", 340),
    ("platform/arena.cpp", 27),
    ("platform/chars.cpp", 61),
    ("platform/keywords.cpp", 21),
    ("platform/literal.cpp", 39),
    ("platform/parse_stream.cpp", 164),
    ("platform/printer.cpp", 35),
    ("platform/quote.cpp", 67),
    ("platform/result.cpp", 40),
    ("platform/span_range.cpp", 7),
    ("platform/str.cpp", 66),
    ("platform/syntax.cpp", 376),
    ("platform/syntax_types.cpp", 320),
    ("platform/text_index.cpp", 76),
    ("platform/token.cpp", 65),
    ("platform/wire.cpp", 121),
    ("viewer/items.cpp", 232),
    ("viewer/pretty.cpp", 301),
    ("viewer/report.cpp", 191),
    ("viewer/viewer.cpp", 204),
    ("viewer/viewer_capi.cpp", 57),
];
/// The cost of a source not in the table, per KiB: the table's total over its sources' size.
pub const FALLBACK_MS_PER_KIB: u32 = 19;
