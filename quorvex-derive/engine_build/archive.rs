//! Reads a static library's symbol index, to check that the archive defines the engine's entry
//! points in machine code before cargo links it.

use super::{add_part, decimal, message, text};

const ARCHIVE_MAGIC: &[u8] = b"!<arch>\n";
const MEMBER_HEADER: usize = 60;
const DAMAGED: &str = "has a damaged symbol index";
/// What `find` returns for a name the index lacks, and for an index it cannot read.
const MISSING: usize = usize::MAX;
const UNREADABLE: usize = usize::MAX - 1;

/// Checks that `archive` defines each of `entry_points` in machine code: a symbol the index
/// lacks, or one whose object holds only link-time-optimisation code, would leave the proc macro
/// unable to load, with an error that does not name the cause.
///
/// The index is the archive's first member, in one of two layouts, each with 32-bit or 64-bit
/// numbers (the latter in archives past 4 GiB). GNU and MSVC archives name it `/` or `/SYM64/`:
/// a big-endian count, the member offsets, then the names. BSD and macOS ones name it
/// `__.SYMDEF` or `__.SYMDEF_64`: the size of a table of little-endian pairs of name offset and
/// member offset, the table, the size of the names, the names.
pub fn check_entry_points(archive: &[u8], entry_points: &[&str]) -> Result<(), String> {
    const LAYOUTS: [(&[u8], usize, bool); 6] = [
        (b"/", 4, false),
        (b"/SYM64/", 8, false),
        (b"__.SYMDEF", 4, true),
        (b"__.SYMDEF SORTED", 4, true),
        (b"__.SYMDEF_64", 8, true),
        (b"__.SYMDEF_64 SORTED", 8, true),
    ];
    let (name, index) = match member(archive, ARCHIVE_MAGIC.len()) {
        Some(member) if archive.starts_with(ARCHIVE_MAGIC) => member,
        _ => (&b""[..], &b""[..]),
    };
    // The width of the index's numbers and whether it is BSD's, from the index's name.
    let mut layout = (0, false);
    each!(known in &LAYOUTS, {
        if name == known.0 {
            layout = (known.1, known.2);
        }
    });
    if layout.0 == 0 {
        return Err(message(&["has no symbol index"]));
    }
    let missing = text();
    let intermediate = text();
    each!(name in entry_points, {
        let offset = find(index, layout.0, layout.1, name.as_bytes());
        if offset == MISSING {
            add_part(missing, ", ", name);
            continue;
        }
        let object = match member(archive, offset) {
            Some((_, object)) if offset != UNREADABLE => object,
            _ => return Err(message(&[DAMAGED])),
        };
        // LLVM bitcode (plain or wrapped), or a GCC object without machine code ("slim" LTO).
        let mut lto = object.starts_with(b"BC\xC0\xDE") || object.starts_with(b"\xDE\xC0\x17\x0B");
        let mut at = 0;
        while !lto && at < object.len() {
            lto = object[at..].starts_with(b"__gnu_lto_slim");
            at += 1;
        }
        if lto {
            add_part(intermediate, ", ", name);
        }
    });
    if !missing.is_empty() {
        return Err(message(&["does not define ", missing]));
    }
    if !intermediate.is_empty() {
        let end = " only as link-time-optimisation code (-flto), not machine code";
        return Err(message(&["holds ", intermediate, end]));
    }
    Ok(())
}

/// The offset of the member defining `name`, `MISSING` if the index has no such symbol,
/// `UNREADABLE` if the index is damaged. Mach-O and 32-bit Windows symbols carry a leading
/// underscore.
fn find(index: &[u8], width: usize, bsd: bool, name: &[u8]) -> usize {
    let first = number(index, 0, width, bsd);
    if first > index.len() {
        return UNREADABLE;
    }
    // GNU: `first` offsets, then as many names one after another. BSD: a table of `first`
    // bytes of entries of two numbers, each naming where its name is.
    let (count, names_at) = match bsd {
        false => (first, width * (first + 1)),
        true => (first / (2 * width), width + first + width),
    };
    let mut name_at = names_at;
    let mut entry = 0;
    while entry < count {
        let mut offset = number(index, width + entry * width, width, bsd);
        if bsd {
            let at = width + entry * 2 * width;
            name_at = names_at.saturating_add(number(index, at, width, bsd));
            offset = number(index, at + width, width, bsd);
        }
        if name_at > index.len() || offset == UNREADABLE {
            return UNREADABLE;
        }
        let symbol = c_string(&index[name_at..]);
        name_at += symbol.len() + 1;
        let underscored = symbol.len() == name.len() + 1 && symbol[0] == b'_';
        if symbol == name || (underscored && symbol[1..] == *name) {
            return offset;
        }
        entry += 1;
    }
    MISSING
}

/// The number of `width` bytes at `at`, little-endian for BSD, big-endian for GNU;
/// `UNREADABLE` past the end of `data`.
fn number(data: &[u8], at: usize, width: usize, bsd: bool) -> usize {
    if at > data.len() || data.len() - at < width {
        return UNREADABLE;
    }
    let mut value: usize = 0;
    let mut i = 0;
    while i < width {
        let byte = data[if bsd { at + width - 1 - i } else { at + i }];
        value = (value << 8) | usize::from(byte);
        i += 1;
    }
    if value >= UNREADABLE {
        return UNREADABLE;
    }
    value
}

/// The name and the data of the member whose header is at `offset`.
fn member(archive: &[u8], offset: usize) -> Option<(&[u8], &[u8])> {
    if offset > archive.len() || archive.len() - offset < MEMBER_HEADER {
        return None;
    }
    let header = &archive[offset..offset + MEMBER_HEADER];
    let start = offset + MEMBER_HEADER;
    let Some(size) = decimal(&header[48..58]) else {
        return None;
    };
    if archive.len() - start < size {
        return None;
    }
    let data = &archive[start..start + size];
    // BSD writes a long name as `#1/LENGTH`, the name itself opening the data.
    if header.starts_with(b"#1/") {
        let Some(length) = decimal(&header[3..16]) else {
            return None;
        };
        if length > data.len() {
            return None;
        }
        return Some((c_string(&data[..length]), &data[length..]));
    }
    let mut end = 16;
    while end > 0 && header[end - 1] == b' ' {
        end -= 1;
    }
    Some((&header[..end], data))
}

/// `bytes` up to the first NUL.
fn c_string(bytes: &[u8]) -> &[u8] {
    let mut end = 0;
    while end < bytes.len() && bytes[end] != 0 {
        end += 1;
    }
    &bytes[..end]
}
