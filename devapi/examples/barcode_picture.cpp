// barcode-picture: draws one bar code as a PNG picture, for trying a
// reader device without a printer or a camera (`kvx scan DEVICE --image`).
//
//   barcode-picture [--format NAME] TEXT FILE.png
//
// NAME is a format of the drawing library (EAN-13, EAN-8, UPC-A, Code128,
// Code39, QRCode, DataMatrix, PDF417, Aztec, ...; '-' optional, any case),
// Code128 by default. Exit code 0, or 1 with the reason on stderr.
#include <QImage>
#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <cstring>
#include <exception>
#include <iostream>
#include <string>

namespace {

// Wide enough that each bar is several pixels, as a camera frame would be.
constexpr int kLinearWidth = 480;
constexpr int kLinearHeight = 160;
constexpr int kMatrixSide = 320;
constexpr int kQuietZone = 24;

bool isMatrix(ZXing::BarcodeFormat format) {
  using F = ZXing::BarcodeFormat;
  return format == F::QRCode || format == F::DataMatrix || format == F::Aztec || format == F::PDF417;
}

int usage() {
  std::cerr << "usage: barcode-picture [--format NAME] TEXT FILE.png\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string formatName = "Code128";
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--format") == 0) {
    formatName = argv[2];
    first = 3;
  }
  if (argc - first != 2) return usage();
  const std::string text = argv[first];
  const std::string file = argv[first + 1];

  const ZXing::BarcodeFormat format = ZXing::BarcodeFormatFromString(formatName);
  if (format == ZXing::BarcodeFormat::None) {
    std::cerr << "barcode-picture: unknown format " << formatName << "\n";
    return 1;
  }
  try {
    ZXing::MultiFormatWriter writer(format);
    writer.setMargin(kQuietZone);
    const bool matrix = isMatrix(format);
    const ZXing::BitMatrix bits =
        writer.encode(text, matrix ? kMatrixSide : kLinearWidth, matrix ? kMatrixSide : kLinearHeight);
    QImage picture(bits.width(), bits.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < bits.height(); ++y) {
      uchar* line = picture.scanLine(y);
      for (int x = 0; x < bits.width(); ++x) line[x] = bits.get(x, y) ? 0 : 255;
    }
    if (!picture.save(QString::fromStdString(file), "PNG")) {
      std::cerr << "barcode-picture: can't write " << file << "\n";
      return 1;
    }
  } catch (const std::exception& e) {
    // The writer refuses text its format can't hold (a wrong check digit).
    std::cerr << "barcode-picture: " << formatName << " can't hold \"" << text << "\": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
