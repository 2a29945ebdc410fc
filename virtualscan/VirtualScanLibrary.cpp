// The virtual scanner library's own translation unit.
