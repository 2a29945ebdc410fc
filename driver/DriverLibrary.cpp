// The driver library's own translation unit; the framework supplies DivOrod.
