pub use quorvex::Error as Derive;
