//! Which engine sources each translation unit compiles: as many units as the costliest source
//! allows, balanced by measured compile cost.

use super::cannot;
use super::costs::{COMPILE_COSTS, FALLBACK_MS_PER_KIB};
use std::fs;
use std::path::Path;

/// The sources are compiled as a few translation units, each a generated file that includes a
/// share of them, compiled in parallel as far as cargo's job count allows. Each unit parses its
/// headers again, so a unit more costs CPU; it saves wall time only while the units are larger
/// than the largest source, which bounds the wall at any count. So the count is as many units
/// as it takes to bring them down to that source (`unit_count`), up to this many. Measured on
/// the sources of the cost table (the proc macro's, medians of 5 parallel compiles of all
/// units, g++ 12 on an idle machine): 1, 2, 4, 6, 7 and 8 units took 2.46, 1.31, 0.74, 0.57,
/// 0.51 and 0.53 s of wall time and 2.43, 2.38, 2.51, 2.62, 2.66 and 2.71 s of CPU; the table
/// asks for 8. The engine's headers cost next to nothing, so a unit more costs little. The count
/// does not follow the job count, so that the archive does not depend on `-j`. It follows from
/// unity units that names in anonymous namespaces must be unique across the engine's sources.
const MAX_UNITS: usize = 8;

/// An engine source, `dir/name.cpp`, and what it adds to its unit's compile.
pub struct Source {
    pub name: String,
    pub cost: u32,
}

/// The `.cpp` files of `dirs` under `engine` with their compile cost, sorted, so that the
/// archive, and so the link, is reproducible.
pub fn sources(engine: &Path, dirs: &[&str]) -> Result<Vec<Source>, String> {
    let mut sources: Vec<Source> = Vec::new();
    for dir in dirs {
        let path = engine.join(dir);
        let entries = match fs::read_dir(&path) {
            Ok(entries) => entries,
            Err(error) => return Err(cannot("read", &path, error)),
        };
        for entry in entries {
            let metadata = match entry {
                Ok(entry) => entry
                    .metadata()
                    .map(|metadata| (entry.file_name(), metadata)),
                Err(error) => Err(error),
            };
            let (name, size) = match metadata {
                Ok((name, metadata)) => (name, metadata.len()),
                Err(error) => return Err(cannot("read", &path, error)),
            };
            let Some(name) = name.to_str() else { continue };
            if !name.ends_with(".cpp") {
                continue;
            }
            let name = format!("{dir}/{name}");
            let cost = compile_cost(&name, size);
            // Sorted as they come: a handful of names needs no sort routine compiled.
            sources.push(Source { name, cost });
            let mut at = sources.len() - 1;
            while at > 0 && sources[at - 1].name > sources[at].name {
                sources.swap(at - 1, at);
                at -= 1;
            }
        }
    }
    Ok(sources)
}

/// The measured cost of `source` (`dir/name.cpp`), or one from its size in bytes.
pub fn compile_cost(source: &str, size: u64) -> u32 {
    for (known, cost) in COMPILE_COSTS {
        if *known == source {
            return *cost;
        }
    }
    let cost = size * u64::from(FALLBACK_MS_PER_KIB) / 1024;
    u32::try_from(cost).unwrap_or(u32::MAX).max(1)
}

/// How many units to share the sources out over: enough for the costliest source to be a unit's
/// whole share, as it bounds the wall time anyway, and at most `MAX_UNITS`.
pub fn unit_count(sources: &[Source]) -> usize {
    let mut total: u64 = 0;
    let mut largest: u64 = 1;
    for source in sources {
        total += u64::from(source.cost);
        largest = largest.max(u64::from(source.cost));
    }
    let count = usize::try_from(total.div_ceil(largest)).unwrap_or(MAX_UNITS);
    count.clamp(1, MAX_UNITS)
}

/// Shares the sources out over at most `units` units, as the text of each unit: each in turn,
/// the most costly source left goes to the unit with the least so far. Each unit keeps its
/// sources in the given order.
pub fn balance(sources: &[Source], units: usize) -> Vec<String> {
    let count = units.min(sources.len());
    let mut load = filled(count, 0);
    let mut unit_of = filled(sources.len(), usize::MAX);
    for _ in 0..sources.len() {
        let mut next = usize::MAX;
        for index in 0..sources.len() {
            let costlier = next == usize::MAX || sources[index].cost > sources[next].cost;
            if unit_of[index] == usize::MAX && costlier {
                next = index;
            }
        }
        let mut lightest = 0;
        for unit in 1..count {
            if load[unit] < load[lightest] {
                lightest = unit;
            }
        }
        load[lightest] += sources[next].cost as usize;
        unit_of[next] = lightest;
    }
    let mut texts = Vec::new();
    for unit in 0..count {
        let mut text = String::new();
        for index in 0..sources.len() {
            if unit_of[index] == unit {
                include(&mut text, &sources[index].name);
            }
        }
        texts.push(text);
    }
    texts
}

fn filled(count: usize, value: usize) -> Vec<usize> {
    let mut filled = Vec::new();
    for _ in 0..count {
        filled.push(value);
    }
    filled
}

/// Adds to a unit's text the line that includes `source` (`dir/name.cpp`) through the engine's
/// include directory, which is given to the compiler as an argument: the unit holds no part of
/// the checkout's path, so no character of that path can break an `#include` line, and the
/// text is the same wherever the sources are, which a compiler cache needs to find its copy.
fn include(text: &mut String, source: &str) {
    text.push_str("#include \"");
    text.push_str(source);
    text.push_str("\"\n");
}
