#pragma once
// The special chains' last step: an image's lines packed to their least whole-byte length.

class COxaImageRaster;

// Lines of (Bps × Width × k + 7) / 8 bytes, k 3 for pixel-ordered colour, else 1 (each plane of a
// LINE_ORDER line on its own); the new length becomes Sync. An empty image succeeds unchanged.
bool Packing1(COxaImageRaster& image);
