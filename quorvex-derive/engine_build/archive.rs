//! Reads a static library's symbol index, to check that the archive defines the engine's entry
//! points in machine code before cargo links it.

use super::decimal;

/// Checks that `archive` defines each of `entry_points` in machine code: a symbol the index
/// lacks, or one whose object holds only link-time-optimisation code, would leave the proc macro
/// unable to load, with an error that does not name the cause.
pub fn check_entry_points(archive: &[u8], entry_points: &[&str]) -> Result<(), String> {
    let Some(index) = symbol_index(archive) else {
        return Err("has no symbol index".to_string());
    };
    let mut missing = String::new();
    let mut intermediate = String::new();
    for name in entry_points {
        let list = match index.find(name.as_bytes()) {
            Found::Nothing => &mut missing,
            Found::Damaged => return Err("has a damaged symbol index".to_string()),
            Found::At(offset) => match member(archive, offset) {
                None => return Err("has a damaged symbol index".to_string()),
                Some(object) if is_intermediate_code(object.data) => &mut intermediate,
                Some(_) => continue,
            },
        };
        if !list.is_empty() {
            list.push_str(", ");
        }
        list.push_str(name);
    }
    if !missing.is_empty() {
        return Err(format!("does not define {missing}"));
    }
    if !intermediate.is_empty() {
        return Err(format!(
            "holds {intermediate} only as link-time-optimisation code (-flto), not machine code"
        ));
    }
    Ok(())
}

/// LLVM bitcode (plain or wrapped), or a GCC object without machine code ("slim" LTO).
fn is_intermediate_code(object: &[u8]) -> bool {
    object.starts_with(b"BC\xC0\xDE")
        || object.starts_with(b"\xDE\xC0\x17\x0B")
        || contains(object, b"__gnu_lto_slim")
}

fn contains(bytes: &[u8], part: &[u8]) -> bool {
    let mut at = 0;
    while at + part.len() <= bytes.len() {
        if bytes[at..at + part.len()] == *part {
            return true;
        }
        at += 1;
    }
    false
}

const ARCHIVE_MAGIC: &[u8] = b"!<arch>\n";
const MEMBER_HEADER: usize = 60;

/// The two layouts of an archive's symbol index, each with 32-bit or 64-bit numbers (the latter
/// in archives past 4 GiB). GNU and MSVC archives open with a member named `/` or `/SYM64/`: a
/// big-endian count, the member offsets, then the names. BSD and macOS ones open with
/// `__.SYMDEF` or `__.SYMDEF_64`: the size of a table of little-endian pairs of name offset and
/// member offset, the table, the size of the names, the names.
struct SymbolIndex<'a> {
    data: &'a [u8],
    width: usize,
    bsd: bool,
}

enum Found {
    Nothing,
    At(usize),
    Damaged,
}

fn symbol_index(archive: &[u8]) -> Option<SymbolIndex<'_>> {
    if !archive.starts_with(ARCHIVE_MAGIC) {
        return None;
    }
    let first = member(archive, ARCHIVE_MAGIC.len())?;
    let name = first.name;
    let is = |known: &[u8]| name == known;
    let (width, bsd) = if is(b"/") {
        (4, false)
    } else if is(b"/SYM64/") {
        (8, false)
    } else if is(b"__.SYMDEF") || is(b"__.SYMDEF SORTED") {
        (4, true)
    } else if is(b"__.SYMDEF_64") || is(b"__.SYMDEF_64 SORTED") {
        (8, true)
    } else {
        return None;
    };
    Some(SymbolIndex {
        data: first.data,
        width,
        bsd,
    })
}

impl SymbolIndex<'_> {
    /// The offset of the member defining `name`. Mach-O and 32-bit Windows symbols carry a
    /// leading underscore.
    fn find(&self, name: &[u8]) -> Found {
        let found = if self.bsd {
            self.find_bsd(name)
        } else {
            self.find_gnu(name)
        };
        match found {
            Some(found) => found,
            None => Found::Damaged,
        }
    }

    fn find_gnu(&self, name: &[u8]) -> Option<Found> {
        let width = self.width;
        let count = self.number(0)?;
        let mut names = self.data.get(width.checked_mul(count.checked_add(1)?)?..)?;
        for entry in 0..count {
            let symbol = c_string(names);
            names = names.get(symbol.len() + 1..)?;
            if names_symbol(symbol, name) {
                return Some(Found::At(self.number(width + entry * width)?));
            }
        }
        Some(Found::Nothing)
    }

    fn find_bsd(&self, name: &[u8]) -> Option<Found> {
        let width = self.width;
        let entries_end = width.checked_add(self.number(0)?)?;
        let names_start = entries_end.checked_add(width)?;
        let names_size = self.number(entries_end)?;
        let names = self
            .data
            .get(names_start..names_start.checked_add(names_size)?)?;
        let mut at = width;
        while at + 2 * width <= entries_end {
            let symbol = c_string(names.get(self.number(at)?..)?);
            if names_symbol(symbol, name) {
                return Some(Found::At(self.number(at + width)?));
            }
            at += 2 * width;
        }
        Some(Found::Nothing)
    }

    /// The number of the index's width at `at`, in the layout's byte order.
    fn number(&self, at: usize) -> Option<usize> {
        let bytes = self.data.get(at..at.checked_add(self.width)?)?;
        let mut value: usize = 0;
        for i in 0..bytes.len() {
            let byte = if self.bsd {
                bytes[bytes.len() - 1 - i]
            } else {
                bytes[i]
            };
            value = value.wrapping_shl(8) | usize::from(byte);
        }
        Some(value)
    }
}

fn names_symbol(symbol: &[u8], name: &[u8]) -> bool {
    symbol == name || (symbol.len() == name.len() + 1 && symbol[0] == b'_' && symbol[1..] == *name)
}

struct Member<'a> {
    name: &'a [u8],
    data: &'a [u8],
}

/// The member whose header is at `offset`.
fn member(archive: &[u8], offset: usize) -> Option<Member<'_>> {
    let header = archive.get(offset..offset.checked_add(MEMBER_HEADER)?)?;
    let size = decimal(&header[48..58])?;
    let start = offset + MEMBER_HEADER;
    let data = archive.get(start..start.checked_add(size)?)?;
    let name = &header[..16];
    // BSD writes a long name as `#1/LENGTH`, the name itself opening the data.
    if let Some(length) = name.strip_prefix(b"#1/") {
        let length = decimal(length)?;
        let long_name = data.get(..length)?;
        let name = c_string(long_name);
        let data = &data[length..];
        return Some(Member { name, data });
    }
    let mut end = name.len();
    while end > 0 && name[end - 1] == b' ' {
        end -= 1;
    }
    let name = &name[..end];
    Some(Member { name, data })
}

/// `bytes` up to the first NUL.
fn c_string(bytes: &[u8]) -> &[u8] {
    let mut end = 0;
    while end < bytes.len() && bytes[end] != 0 {
        end += 1;
    }
    &bytes[..end]
}
