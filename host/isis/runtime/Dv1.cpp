// Runtime stand-in; filled in by its own change.
