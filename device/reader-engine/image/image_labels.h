// Bar codes in pictures: every symbol the decoder (zxing-cpp) finds in an
// image, as labels the reader delivers.
//
// Files are loaded with Qt's image reader (PNG, JPEG, PBM/PGM/PPM, BMP, GIF
// and what else its plugins read) and decoded in grey: matrix symbols
// (QR, Data Matrix, PDF417, Aztec ...) first, then linear ones, each group
// in the order the decoder finds them. Their bytes are the decoded text in
// the device's ANSI code page (a character the page lacks becomes '?'), or
// the raw bytes when the symbol holds binary data.
//
// The decoder is a library of the system, and the version Debian ships
// aborts on some pictures (assertions left on): scanImageFile() decodes in
// a child process, so such a picture fails alone. scanGreyImage() decodes
// in the caller's process, in a way that keeps clear of the abort known so
// far.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvx::reader {

struct ImageLabel {
  std::string bytes;  // device ANSI code page
  std::string text;   // UTF-8, for people
  uint32_t symbology = 0;
  uint32_t dataType = 0;
};

struct ImageScan {
  bool loaded = false;  // read and decoded
  std::string error;    // why not: the file could not be read, or the decoder failed
  std::vector<ImageLabel> labels;
};

ImageScan scanImageFile(const std::string& path);

// Decodes an 8-bit grey picture (rows `stride` bytes apart).
std::vector<ImageLabel> scanGreyImage(const uint8_t* pixels, int width, int height, int stride);

}  // namespace kvx::reader
