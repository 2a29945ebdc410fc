// The property page's own translation unit.
