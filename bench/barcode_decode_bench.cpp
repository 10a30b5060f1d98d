// Bar codes in camera-like pictures: the engine's image path (zxing-cpp,
// with the settings `kvx scan --image` uses) beside zbar, the library of
// zbarimg, on the same grey pixels.
//
// Frames are 1280 x 960 and photo-like: uneven light, a textured
// background, the symbol drawn by zint, scaled and turned a little,
// smoothed, with its ink not quite black, and noise over everything.
//   - Decode1280x960Ean13: one frame with one EAN-13, decoded again and
//     again (time per frame).
//   - Decode20Frames: twenty frames of ten linear and matrix symbologies
//     zbar also reads; time for the set, and counters `found` (symbols
//     decoded with the right text) for each side, and for zxing
//     `missed_zbar_finds`, the frames zbar reads and zxing does not.
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <zbar.h>
#include <zint.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "image_labels.h"

namespace {

// zbar's C interface lives in namespace zbar when included from C++.
using namespace zbar;

struct Frame {
  std::vector<uint8_t> pixels;  // 8-bit grey, rows packed
  int width = 1280;
  int height = 960;
  std::string expected;
};

QImage symbolPicture(int symbology, const std::string& data) {
  zint_symbol* symbol = ZBarcode_Create();
  symbol->symbology = symbology;
  symbol->scale = 1.0f;
  symbol->show_hrt = 0;
  symbol->output_options |= BARCODE_QUIET_ZONES;
  QImage picture;
  if (ZBarcode_Encode_and_Buffer(symbol, reinterpret_cast<const unsigned char*>(data.data()),
                                 static_cast<int>(data.size()), 0) < ZINT_ERROR) {
    picture = QImage(symbol->bitmap_width, symbol->bitmap_height, QImage::Format_RGB888);
    for (int y = 0; y < symbol->bitmap_height; ++y)
      std::memcpy(picture.scanLine(y), symbol->bitmap + static_cast<size_t>(y) * symbol->bitmap_width * 3,
                  static_cast<size_t>(symbol->bitmap_width) * 3);
  }
  ZBarcode_Delete(symbol);
  return picture;
}

// A frame as a hand-held camera might take it.
Frame photoFrame(int symbology, const std::string& data, const std::string& expected, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Frame frame;
  frame.expected = expected;
  QImage canvas(frame.width, frame.height, QImage::Format_RGB32);

  // Light falling off from one side, and a background with some texture.
  const double lightX = unit(random) * frame.width, lightY = unit(random) * frame.height;
  const double f1 = 0.01 + 0.02 * unit(random), f2 = 0.013 + 0.02 * unit(random);
  for (int y = 0; y < frame.height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(canvas.scanLine(y));
    for (int x = 0; x < frame.width; ++x) {
      const double distance = std::hypot(x - lightX, y - lightY) / 1600.0;
      const double texture = 12.0 * std::sin(x * f1) * std::cos(y * f2) + 8.0 * std::sin((x + y) * 0.003);
      const int grey = std::clamp(static_cast<int>(170 - 70 * distance + texture), 0, 255);
      row[x] = qRgb(grey, grey, grey);
    }
  }

  // The symbol: on a white label, 2-3.5 pixels a module, turned by up to 12
  // degrees, ink at 20-25 % grey, smoothed by the scaling.
  const QImage symbol = symbolPicture(symbology, data);
  const double scale = 2.0 + 1.5 * unit(random);
  const double angle = -12.0 + 24.0 * unit(random);
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setRenderHint(QPainter::Antialiasing);
  const double w = symbol.width() * scale, h = symbol.height() * scale;
  const double cx = w / 2 + 80 + unit(random) * std::max(1.0, frame.width - w - 160);
  const double cy = h / 2 + 80 + unit(random) * std::max(1.0, frame.height - h - 160);
  painter.translate(cx, cy);
  painter.rotate(angle);
  painter.scale(scale, scale);
  painter.setOpacity(0.85);
  painter.drawImage(QPointF(-symbol.width() / 2.0, -symbol.height() / 2.0), symbol);
  painter.end();

  // Sensor noise.
  std::normal_distribution<double> noise(0.0, 6.0);
  frame.pixels.resize(static_cast<size_t>(frame.width) * frame.height);
  for (int y = 0; y < frame.height; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
    for (int x = 0; x < frame.width; ++x)
      frame.pixels[static_cast<size_t>(y) * frame.width + x] =
          static_cast<uint8_t>(std::clamp(static_cast<int>(qGray(row[x]) + noise(random)), 0, 255));
  }
  return frame;
}

// What each library reports for the symbology, in the form zint was given
// the data (zbar reports UPC-A as EAN-13 with a leading 0 unless told).
bool sameText(const std::string& found, const std::string& expected) {
  return found == expected || found == "0" + expected;
}

int zxingFinds(const Frame& frame) {
  int found = 0;
  for (const auto& label : kvx::reader::scanGreyImage(frame.pixels.data(), frame.width, frame.height, frame.width))
    if (sameText(label.text, frame.expected)) ++found;
  return found;
}

class Zbar {
public:
  Zbar() : scanner_(zbar_image_scanner_create()) { zbar_image_scanner_set_config(scanner_, ZBAR_NONE, ZBAR_CFG_ENABLE, 1); }
  ~Zbar() { zbar_image_scanner_destroy(scanner_); }
  int finds(const Frame& frame) {
    zbar_image_t* image = zbar_image_create();
    zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image, static_cast<unsigned>(frame.width), static_cast<unsigned>(frame.height));
    zbar_image_set_data(image, frame.pixels.data(), frame.pixels.size(), nullptr);
    int found = 0;
    if (zbar_scan_image(scanner_, image) > 0)
      for (const zbar_symbol_t* s = zbar_image_first_symbol(image); s; s = zbar_symbol_next(s))
        if (sameText(zbar_symbol_get_data(s), frame.expected)) ++found;
    zbar_image_destroy(image);
    return found;
  }

private:
  zbar_image_scanner_t* scanner_;
};

const Frame& ean13Frame() {
  static const Frame frame = photoFrame(BARCODE_EANX, "400638133393", "4006381333931", 7);
  return frame;
}

const std::vector<Frame>& twentyFrames() {
  static const std::vector<Frame> frames = [] {
    const struct {
      int symbology;
      const char* data;
      const char* expected;
    } symbols[] = {
        {BARCODE_EANX, "400638133393", "4006381333931"},
        {BARCODE_EANX, "9638507", "96385074"},
        {BARCODE_UPCA, "03600029145", "036000291452"},
        {BARCODE_UPCE, "0123456", "01234565"},
        {BARCODE_CODE128, "Velmora-0042", "Velmora-0042"},
        {BARCODE_CODE39, "PART 7781", "PART 7781"},
        {BARCODE_CODE93, "DOCK4", "DOCK4"},
        {BARCODE_C25INTER, "12345678", "12345678"},
        {BARCODE_CODABAR, "A40156B", "A40156B"},
        {BARCODE_QRCODE, "https://example.com/parcel/7", "https://example.com/parcel/7"},
    };
    std::vector<Frame> made;
    for (uint32_t i = 0; i < 20; ++i) {
      const auto& s = symbols[i % 10];
      Frame frame = photoFrame(s.symbology, s.data, s.expected, 100 + i);
      made.push_back(std::move(frame));
    }
    return made;
  }();
  return frames;
}

void BM_Zxing_Decode1280x960Ean13(benchmark::State& state) {
  const Frame& frame = ean13Frame();
  int found = 0;
  for (auto _ : state) found = zxingFinds(frame);
  state.counters["found"] = found;
}

void BM_Zbar_Decode1280x960Ean13(benchmark::State& state) {
  const Frame& frame = ean13Frame();
  Zbar zbar;
  int found = 0;
  for (auto _ : state) found = zbar.finds(frame);
  state.counters["found"] = found;
}

void BM_Zxing_Decode20Frames(benchmark::State& state) {
  const auto& frames = twentyFrames();
  int found = 0;
  for (auto _ : state) {
    found = 0;
    for (const Frame& frame : frames) found += zxingFinds(frame);
  }
  state.counters["found"] = found;
  // Frames whose symbol zbar finds and zxing does not (the goal is none).
  Zbar zbar;
  int missed = 0;
  for (const Frame& frame : frames) missed += zbar.finds(frame) > 0 && zxingFinds(frame) == 0;
  state.counters["missed_zbar_finds"] = missed;
}

void BM_Zbar_Decode20Frames(benchmark::State& state) {
  const auto& frames = twentyFrames();
  Zbar zbar;
  int found = 0;
  for (auto _ : state) {
    found = 0;
    for (const Frame& frame : frames) found += zbar.finds(frame);
  }
  state.counters["found"] = found;
}

BENCHMARK(BM_Zxing_Decode1280x960Ean13)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zbar_Decode1280x960Ean13)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zxing_Decode20Frames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zbar_Decode20Frames)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
