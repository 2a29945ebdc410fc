// Keeps a folder library valid while the folder holds headers only.
