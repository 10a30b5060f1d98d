#include "image_labels.h"

#include <QImage>
#include <QImageReader>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>
#include <ZXing/ReadBarcode.h>

#include "kvx/platform/isolated_call.h"
#include "kvx/platform/text.h"
#include "kvx/reader/symbologies.h"

namespace kvx::reader {

namespace {

namespace s = symbology;
using ZXing::BarcodeFormat;

uint32_t symbologyOf(BarcodeFormat format) {
  switch (format) {
    case BarcodeFormat::Aztec: return s::kAztec;
    case BarcodeFormat::Codabar: return s::kCodabar;
    case BarcodeFormat::Code39: return s::kCode39;
    case BarcodeFormat::Code93: return s::kCode93;
    case BarcodeFormat::Code128: return s::kCode128;
    case BarcodeFormat::DataBar: return s::kDataBar;
    case BarcodeFormat::DataBarExpanded: return s::kDataBarExpanded;
    case BarcodeFormat::DataMatrix: return s::kDataMatrix;
    case BarcodeFormat::EAN8: return s::kEan8;
    case BarcodeFormat::EAN13: return s::kEan13;
    case BarcodeFormat::ITF: return s::kInterleaved2of5;
    case BarcodeFormat::MaxiCode: return s::kMaxiCode;
    case BarcodeFormat::PDF417: return s::kPdf417;
    case BarcodeFormat::QRCode: return s::kQrCode;
    case BarcodeFormat::UPCA: return s::kUpcA;
    case BarcodeFormat::UPCE: return s::kUpcE;
    case BarcodeFormat::MicroQRCode: return s::kMicroQrCode;
    default: return s::kUnknown;
  }
}

constexpr int kMaxLinearSymbols = 64;

ZXing::DecodeHints hints(BarcodeFormat formats, uint8_t maxSymbols) {
  ZXing::DecodeHints h;
  h.setFormats(formats);
  h.setTryHarder(true);
  h.setTryRotate(true);
  h.setMaxNumberOfSymbols(maxSymbols);
  return h;
}

// Paints white over a linear symbol and its quiet zones: a rectangle along
// the symbol's direction, as long as the symbol and a margin, and at least
// 0.7 of its length high (the decoder may report just the rows it read),
// all of it times `grow`.
void paintOver(std::vector<uint8_t>& pixels, int width, int height, const ZXing::Position& at, double grow) {
  const double cx = (at.topLeft().x + at.topRight().x + at.bottomRight().x + at.bottomLeft().x) / 4.0;
  const double cy = (at.topLeft().y + at.topRight().y + at.bottomRight().y + at.bottomLeft().y) / 4.0;
  double ux = ((at.topRight().x + at.bottomRight().x) - (at.topLeft().x + at.bottomLeft().x)) / 2.0;
  double uy = ((at.topRight().y + at.bottomRight().y) - (at.topLeft().y + at.bottomLeft().y)) / 2.0;
  const double length = std::hypot(ux, uy);
  if (length < 1.0) {
    ux = 1.0, uy = 0.0;
  } else {
    ux /= length, uy /= length;
  }
  const double across = std::hypot(at.bottomLeft().x - at.topLeft().x, at.bottomLeft().y - at.topLeft().y);
  const double halfLength = (length / 2.0 + 0.15 * length + 10.0) * grow;
  const double halfHeight = (std::max(across / 2.0, 0.35 * length) + 10.0) * grow;
  const double reach = std::hypot(halfLength, halfHeight);
  const int x0 = std::max(0, static_cast<int>(cx - reach)), x1 = std::min(width - 1, static_cast<int>(cx + reach));
  const int y0 = std::max(0, static_cast<int>(cy - reach)), y1 = std::min(height - 1, static_cast<int>(cy + reach));
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const double dx = x - cx, dy = y - cy;
      if (std::abs(dx * ux + dy * uy) <= halfLength && std::abs(-dx * uy + dy * ux) <= halfHeight)
        pixels[static_cast<size_t>(y) * width + x] = 255;
    }
  }
}

ImageLabel labelOf(const ZXing::Result& result) {
  ImageLabel label;
  label.symbology = symbologyOf(result.format());
  switch (result.contentType()) {
    case ZXing::ContentType::GS1: label.dataType = data_type::kGs1; break;
    case ZXing::ContentType::ISO15434: label.dataType = data_type::kIso15434; break;
    case ZXing::ContentType::Binary:
    case ZXing::ContentType::UnknownECI: label.dataType = data_type::kBinary; break;
    default: label.dataType = data_type::kText; break;
  }
  if (label.dataType == data_type::kBinary) {
    const auto& bytes = result.bytes();
    label.bytes.assign(bytes.begin(), bytes.end());
    label.text = result.text();
  } else {
    label.text = result.text();
    label.bytes = kvx::platform::CodePage::ansi().encode(kvx::platform::utf8ToUtf16(label.text));
  }
  return label;
}

}  // namespace

std::vector<ImageLabel> scanGreyImage(const uint8_t* pixels, int width, int height, int stride) {
  std::vector<ImageLabel> labels;
  if (!pixels || width <= 0 || height <= 0 || stride < width) return labels;
  // Matrix symbols: all of them in one pass.
  ZXing::DecodeHints matrix = hints(BarcodeFormat::MatrixCodes, 255);
  for (const ZXing::Result& result :
       ZXing::ReadBarcodes(ZXing::ImageView(pixels, width, height, ZXing::ImageFormat::Lum, stride), matrix))
    if (result.isValid()) labels.push_back(labelOf(result));

  // Linear symbols one at a time, each painted over once found, on a copy.
  // The decoder's own search for several linear symbols merges the rows
  // it finds them on, and in the library version the system ships that
  // merge aborts on symbols that are turned a little (an assertion left
  // on); asking for one symbol at a time never merges.
  std::vector<uint8_t> work(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    std::memcpy(work.data() + static_cast<size_t>(y) * width, pixels + static_cast<size_t>(y) * stride,
                static_cast<size_t>(width));
  const ZXing::DecodeHints linear = hints(BarcodeFormat::LinearCodes, 1);
  // How much wider each symbol found so far was painted over. A symbol
  // found again was not covered: it is painted over wider, and not
  // delivered twice (so two copies of one label in a picture count once).
  std::map<std::pair<BarcodeFormat, std::string>, double> painted;
  for (int round = 0; round < 4 * kMaxLinearSymbols && painted.size() < kMaxLinearSymbols; ++round) {
    const ZXing::Result result =
        ZXing::ReadBarcode(ZXing::ImageView(work.data(), width, height, ZXing::ImageFormat::Lum), linear);
    if (!result.isValid()) break;
    auto [seen, isNew] = painted.try_emplace({result.format(), result.text()}, 1.0);
    if (isNew) {
      labels.push_back(labelOf(result));
    } else {
      if (seen->second >= 8.0) break;
      seen->second *= 2.0;
    }
    paintOver(work, width, height, result.position(), seen->second);
  }
  return labels;
}

namespace {

// Labels through the pipe of an isolated decoding: for each, symbology,
// data type and the two lengths, then the bytes and the text.
void putNumber(std::string& out, uint32_t value) { out.append(reinterpret_cast<const char*>(&value), sizeof value); }

bool takeNumber(std::string_view& in, uint32_t* value) {
  if (in.size() < sizeof *value) return false;
  std::memcpy(value, in.data(), sizeof *value);
  in.remove_prefix(sizeof *value);
  return true;
}

std::string packLabels(const std::vector<ImageLabel>& labels) {
  std::string out;
  for (const ImageLabel& label : labels) {
    putNumber(out, label.symbology);
    putNumber(out, label.dataType);
    putNumber(out, static_cast<uint32_t>(label.bytes.size()));
    putNumber(out, static_cast<uint32_t>(label.text.size()));
    out += label.bytes;
    out += label.text;
  }
  return out;
}

bool unpackLabels(std::string_view in, std::vector<ImageLabel>* labels) {
  while (!in.empty()) {
    ImageLabel label;
    uint32_t bytes = 0, text = 0;
    if (!takeNumber(in, &label.symbology) || !takeNumber(in, &label.dataType) || !takeNumber(in, &bytes) ||
        !takeNumber(in, &text) || in.size() < static_cast<size_t>(bytes) + text)
      return false;
    label.bytes.assign(in.substr(0, bytes));
    label.text.assign(in.substr(bytes, text));
    in.remove_prefix(static_cast<size_t>(bytes) + text);
    labels->push_back(std::move(label));
  }
  return true;
}

}  // namespace

ImageScan scanImageFile(const std::string& path) {
  ImageScan scan;
  QImageReader reader(QString::fromStdString(path));
  reader.setAutoTransform(true);
  QImage image = reader.read();
  if (image.isNull()) {
    scan.error = "cannot read the image: " + reader.errorString().toStdString();
    return scan;
  }
  image = image.convertToFormat(QImage::Format_Grayscale8);
  // The decoder runs in a child process: a picture it chokes on costs
  // that picture, not the caller.
  const auto decoded = kvx::platform::runIsolated([&] {
    return packLabels(scanGreyImage(image.constBits(), image.width(), image.height(),
                                    static_cast<int>(image.bytesPerLine())));
  });
  if (decoded.outcome == kvx::platform::IsolatedResult::Outcome::Failed) {
    scan.error = "cannot start the decoder (error " + std::to_string(decoded.error) + ")";
    return scan;
  }
  if (decoded.outcome == kvx::platform::IsolatedResult::Outcome::Crashed ||
      !unpackLabels(decoded.output, &scan.labels)) {
    scan.labels.clear();
    scan.error = "the bar-code decoder failed on the image" +
                 (decoded.signal ? " (signal " + std::to_string(decoded.signal) + ")" : std::string());
    return scan;
  }
  scan.loaded = true;
  return scan;
}

}  // namespace kvx::reader
