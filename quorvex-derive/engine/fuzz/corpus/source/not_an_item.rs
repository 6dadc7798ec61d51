fn main() { let x = "unterminated
