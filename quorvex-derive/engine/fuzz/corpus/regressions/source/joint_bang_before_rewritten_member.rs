#[error("{}", match .0 { Some(v) if v > 1 => v as u8, _ => 01 } + if7!.1/{else { 2 }} .. .0.1)]
struct Scan(Option<u8>, bool);
