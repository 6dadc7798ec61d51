//! Which engine sources each translation unit compiles, and at which level, decided when the
//! package is made rather than in every build: the sources that run most of a derive at one
//! level and the others at a lower one, each in as few units as keep every unit within a budget,
//! balanced by measured compile cost. The build scripts do not compile this module; they read
//! the tables it writes into units.rs, and a build-script test fails while those differ from the
//! plan (`QUORVEX_WRITE_UNITS=1 cargo test -p quorvex-build-script` writes them again).

#[path = "costs.rs"]
pub mod costs;

use costs::{COMPILE_COSTS, FALLBACK_PER_KIB, UNIT_COUNTS};
use std::fs;
use std::ops::Range;
use std::path::Path;

/// The sources are compiled as a few translation units, each its share of the sources compiled
/// as one, in parallel as far as cargo's job count allows. Each unit parses its headers again,
/// so a unit more costs CPU; it saves wall time only while the units are larger than the
/// largest source, which bounds the wall at any count. So each level's sources go into as few
/// units as keep every unit within a budget (costs.rs's `UNIT_COUNTS`, measured on the units
/// themselves): what the costliest unit cost when every source was compiled at -O1, so that the
/// wall time on many cores stays where it was, and on two it follows the CPU. The count does not
/// follow the job count, so that the archive does not depend on `-j`. As a unit compiles its
/// sources as one, names in anonymous namespaces must be unique across the engine's sources.
/// The sources compiled at O1, which run most of a derive's instructions (callgrind at -O1, the
/// benchmark's small struct, enum of 200 variants and struct of 20 fields): the wire 11-18%,
/// quotes 11-22%, the parse stream 8-14%, tokens 8-13%, texts, characters, keywords, the text
/// index and the arena 13-17%, and the C library's copies they make 4-12%. Every other source is
/// compiled at OG (toolchain.rs says what that costs a derive).
const HOT: [&str; 9] = [
    "platform/base/arena.cpp",
    "platform/parse/parse_stream.cpp",
    "platform/quote/quote.cpp",
    "platform/text/chars.cpp",
    "platform/text/keywords.cpp",
    "platform/text/str.cpp",
    "platform/text/text_index.cpp",
    "platform/tokens/token.cpp",
    "platform/wire/wire.cpp",
];

/// An engine source, `dir/name.cpp`, and what it adds to its unit's compile.
pub struct Source {
    pub name: String,
    pub cost: u32,
}

/// A unit as the plan has it: its name, its level (the name of its const in toolchain.rs) and
/// its sources in order.
#[derive(Debug, PartialEq)]
pub struct Planned {
    pub name: String,
    pub level: &'static str,
    pub sources: Vec<String>,
}

/// The levels of toolchain.rs, each its const's name and its GNU flag.
pub const LEVELS: [(&str, &str); 2] = [("O1", "-O1"), ("OG", "-Og")];

/// The `.cpp` files of `dirs` under `engine` with their compile cost, sorted, so that the
/// units, and so the archive and the link, are reproducible.
pub fn sources(engine: &Path, dirs: &[&str]) -> Result<Vec<Source>, String> {
    let mut sources = Vec::new();
    for dir in dirs {
        let path = engine.join(dir);
        let entries = fs::read_dir(&path).map_err(|e| format!("{}: {e}", path.display()))?;
        for entry in entries {
            let entry = entry.map_err(|e| format!("{}: {e}", path.display()))?;
            let file_name = entry.file_name();
            let Some(file_name) = file_name.to_str() else {
                continue;
            };
            if !file_name.ends_with(".cpp") {
                continue;
            }
            let size = entry.metadata().map_err(|e| e.to_string())?.len();
            let name = format!("{dir}/{file_name}");
            let cost = compile_cost(&name, size);
            sources.push(Source { name, cost });
        }
    }
    sources.sort_by(|a, b| a.name.cmp(&b.name));
    Ok(sources)
}

/// The measured cost of `source` (`dir/name.cpp`), or one from its size in bytes.
pub fn compile_cost(source: &str, size: u64) -> u32 {
    for (known, cost) in COMPILE_COSTS {
        if *known == source {
            return *cost;
        }
    }
    let cost = size * u64::from(FALLBACK_PER_KIB) / 1024;
    u32::try_from(cost).unwrap_or(u32::MAX).max(1)
}

/// How many units `library`'s sources of `level` go into: as `UNIT_COUNTS` says, one for a
/// library or level it has no row for.
pub fn unit_count(library: &str, level: &str) -> usize {
    for (known, known_level, count) in UNIT_COUNTS {
        if *known == library && *known_level == level {
            return *count;
        }
    }
    1
}

/// Shares the sources out over at most `units` units, each a run of neighbours in the given
/// order, cut so that the costliest unit costs as little as it can. The sources are in name
/// order, so a unit holds sources of one folder, which include the same headers and call the
/// same inline functions: a unit compiles each of those once. (Measured on the proc macro's
/// engine: its cold units cost g++ 2% less in all than when each costliest source went to the
/// unit with the least so far, and the costliest of them is no dearer.)
pub fn balance(sources: &[Source], units: usize) -> Vec<Vec<String>> {
    let costs: Vec<u64> = sources
        .iter()
        .map(|source| u64::from(source.cost))
        .collect();
    let mut low = costs.iter().copied().max().unwrap_or(0);
    let mut high: u64 = costs.iter().sum();
    while low < high {
        let bound = low + (high - low) / 2;
        if runs_within(&costs, bound).len() <= units {
            high = bound;
        } else {
            low = bound + 1;
        }
    }
    let runs = runs_within(&costs, low).into_iter();
    runs.map(|run| {
        sources[run]
            .iter()
            .map(|source| source.name.clone())
            .collect()
    })
    .collect()
}

/// The runs of neighbours that `costs` cut into, each as long as it can be within `bound`.
fn runs_within(costs: &[u64], bound: u64) -> Vec<Range<usize>> {
    let mut runs = Vec::new();
    let mut start = 0;
    let mut load = 0;
    for (at, cost) in costs.iter().enumerate() {
        if at > start && load + cost > bound {
            runs.push(start..at);
            start = at;
            load = 0;
        }
        load += cost;
    }
    if start < costs.len() {
        runs.push(start..costs.len());
    }
    runs
}

/// The units of `library`, the sources of `dirs` under `engine`: those of `HOT` at O1 first, so
/// that the linker takes the header functions that both levels emit from them, then the others
/// at OG.
pub fn plan(engine: &Path, library: &str, dirs: &[&str]) -> Result<Vec<Planned>, String> {
    let (hot, cold): (Vec<Source>, Vec<Source>) = sources(engine, dirs)?
        .into_iter()
        .partition(|source| HOT.contains(&source.name.as_str()));
    let mut planned = Vec::new();
    for (sources, level) in [(hot, "O1"), (cold, "OG")] {
        for sources in balance(&sources, unit_count(library, level)) {
            let name = format!("unit{}", planned.len());
            planned.push(Planned {
                name,
                level,
                sources,
            });
        }
    }
    Ok(planned)
}

const UNITS_FILE_HEADER: &str = "\
//! The translation units of each library: the sources each compiles as one, in order, and its
//! optimisation level. Written from the measured costs by the build-script tests (plan.rs), not
//! by hand: `QUORVEX_WRITE_UNITS=1 cargo test -p quorvex-build-script` writes them again.

";

/// The text of units.rs for the `tables`: each a const's name, what it is for, and its units.
pub fn units_file(tables: &[(&str, &str, &[Planned])]) -> String {
    let mut levels: Vec<&str> = Vec::new();
    for (_, _, units) in tables {
        for unit in *units {
            if !levels.contains(&unit.level) {
                levels.push(unit.level);
            }
        }
    }
    levels.sort();
    let mut text = String::from(UNITS_FILE_HEADER);
    match levels.len() {
        1 => text += &format!("use super::toolchain::{};\n", levels[0]),
        _ => text += &format!("use super::toolchain::{{{}}};\n", levels.join(", ")),
    }
    text += "use super::Unit;\n";
    for (name, doc, units) in tables {
        text += &format!("\n/// {doc}\n#[rustfmt::skip]\npub const {name}: &[Unit] = &[\n");
        for unit in *units {
            text += &format!(
                "    Unit {{\n        name: \"{}\",\n        level: {},\n        sources: &[\n",
                unit.name, unit.level
            );
            for source in &unit.sources {
                text += &format!("            \"{source}\",\n");
            }
            text += "        ],\n    },\n";
        }
        text += "];\n";
    }
    text
}
