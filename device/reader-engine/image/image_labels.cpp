#include "image_labels.h"

#include <QImage>
#include <QImageReader>
#include <QString>
#include <ZXing/ReadBarcode.h>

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
  ZXing::DecodeHints hints;
  hints.setFormats(BarcodeFormat::Any);
  hints.setTryHarder(true);
  hints.setTryRotate(true);
  hints.setMaxNumberOfSymbols(255);
  const ZXing::ImageView view(pixels, width, height, ZXing::ImageFormat::Lum, stride);
  std::vector<ImageLabel> labels;
  for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints))
    if (result.isValid()) labels.push_back(labelOf(result));
  return labels;
}

ImageScan scanImageFile(const std::string& path) {
  ImageScan scan;
  QImageReader reader(QString::fromStdString(path));
  reader.setAutoTransform(true);
  QImage image = reader.read();
  if (image.isNull()) {
    scan.error = reader.errorString().toStdString();
    return scan;
  }
  scan.loaded = true;
  image = image.convertToFormat(QImage::Format_Grayscale8);
  scan.labels = scanGreyImage(image.constBits(), image.width(), image.height(),
                              static_cast<int>(image.bytesPerLine()));
  return scan;
}

}  // namespace kvx::reader
