// Bar codes shown in pictures: images drawn by an independent encoder
// (zint) in several symbologies and file formats, read by `kvx scan
// --image` in one process and delivered to a Read in another.
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <set>
#include <filesystem>
#include <zint.h>

#include "image_labels.h"
#include "reader_test_support.h"

namespace kvx::reader::test {
namespace {

using namespace kvx::barcode;
using kvx::test::ProgramRun;

// Runs the kvx program as a separate process and returns its exit code and output. The arguments
// travel as one string, so callers put single quotes around each path themselves.
ProgramRun kvx(const std::string& arguments) { return kvx::test::runProgram(KVX_PROGRAM, arguments); }

// The symbol zint draws for `data`, as a picture with quiet zones.
QImage draw(int symbology, const std::string& data, float scale = 3.0f) {
  // Every path below must reach ZBarcode_Delete, so the function has a single return and reports a
  // failed encoding through a null image, which callers can test with isNull.
  zint_symbol* symbol = ZBarcode_Create();
  symbol->symbology = symbology;
  symbol->scale = scale;
  // No readable text under the bars, so a reader can only get the label from the symbol itself.
  symbol->show_hrt = 0;
  symbol->output_options |= BARCODE_QUIET_ZONES;
  QImage image;
  // zint's warnings are numbered below ZINT_ERROR and still leave a usable bitmap, so only real
  // errors are turned away. The explicit length, rather than a terminator, tells zint where the
  // data ends.
  if (ZBarcode_Encode_and_Buffer(symbol, reinterpret_cast<const unsigned char*>(data.data()),
                                 static_cast<int>(data.size()), 0) < ZINT_ERROR) {
    image = QImage(symbol->bitmap_width, symbol->bitmap_height, QImage::Format_RGB888);
    // Rows are copied one by one because QImage pads each scan line to a multiple of four bytes
    // while zint packs its rows at three bytes a pixel. A symbol 101 pixels wide takes 303 bytes a
    // row in zint and 304 in the image, so one big copy would shear the picture.
    for (int y = 0; y < symbol->bitmap_height; ++y)
      std::memcpy(image.scanLine(y), symbol->bitmap + static_cast<size_t>(y) * symbol->bitmap_width * 3,
                  static_cast<size_t>(symbol->bitmap_width) * 3);
  }
  // The image owns its own copy of the pixels by now, so the symbol and its bitmap can go.
  ZBarcode_Delete(symbol);
  return image;
}

struct Symbol {
  const char* name;
  int zint;
  std::string data;      // what zint is given
  std::string expected;  // what the reader delivers
  uint32_t symbology;
  const char* format;    // file format to save the picture in
};

// The two text columns differ where the encoder or the reader changes the data. zint appends the
// check digit, so 400638133393 comes back as 4006381333931, and BARCODE_EANX picks EAN-8 or EAN-13
// from the number of digits. Codabar's start and stop letters are not delivered: A123456B reads as
// 123456. The formats vary so that a lossy one (JPEG) and a two-colour one (PBM) are read too.
const Symbol kSymbols[] = {
    {"EAN-13", BARCODE_EANX, "400638133393", "4006381333931", symbology::kEan13, "PNG"},
    {"EAN-8", BARCODE_EANX, "9638507", "96385074", symbology::kEan8, "PNG"},
    {"UPC-A", BARCODE_UPCA, "03600029145", "036000291452", symbology::kUpcA, "PNG"},
    {"UPC-E", BARCODE_UPCE, "0123456", "01234565", symbology::kUpcE, "PNG"},
    {"Code 128", BARCODE_CODE128, "Velmora-0042", "Velmora-0042", symbology::kCode128, "PNG"},
    {"Code 39", BARCODE_CODE39, "CODE39 TEST", "CODE39 TEST", symbology::kCode39, "JPEG"},
    {"Code 93", BARCODE_CODE93, "CODE93", "CODE93", symbology::kCode93, "PNG"},
    {"Interleaved 2 of 5", BARCODE_C25INTER, "12345678", "12345678", symbology::kInterleaved2of5, "PBM"},
    {"Codabar", BARCODE_CODABAR, "A123456B", "123456", symbology::kCodabar, "PNG"},
    {"QR Code", BARCODE_QRCODE, "https://example.com/parcel/7", "https://example.com/parcel/7", symbology::kQrCode, "PNG"},
    {"Data Matrix", BARCODE_DATAMATRIX, "LOT 4711 / 2026", "LOT 4711 / 2026", symbology::kDataMatrix, "PBM"},
    {"PDF417", BARCODE_PDF417, "Shipment 00815 to dock 4", "Shipment 00815 to dock 4", symbology::kPdf417, "PNG"},
    {"Aztec", BARCODE_AZTEC, "Aztec label", "Aztec label", symbology::kAztec, "JPEG"},
};

class ImageScanTest : public ReaderEngineTest {
protected:
  // Writes the picture into the test instance's home directory and returns its path for the
  // command line. A second save under the same name replaces the first. A failed save is recorded,
  // but the test runs on.
  std::string save(const QImage& image, const std::string& name, const char* format) {
    const std::string path = (instance_.home() / name).string();
    EXPECT_TRUE(image.save(QString::fromStdString(path), format)) << path;
    return path;
  }
};

TEST_F(ImageScanTest, EverySymbologyReachesAReadWithItsTextAndSymbology) {
  auto engine = openEngine(u"SCANNER1");
  ASSERT_TRUE(engine);
  for (const Symbol& symbol : kSymbols) {
    const QImage image = draw(symbol.zint, symbol.data);
    ASSERT_FALSE(image.isNull()) << symbol.name;
    // Symbols with the same format reuse one file name. That works because each scan has finished
    // before the next picture is written.
    const std::string path = save(image, std::string("label.") + symbol.format, symbol.format);
    const ProgramRun scanned = kvx("scan SCANNER1 --image '" + path + "'");
    EXPECT_EQ(scanned.exitCode, 0) << symbol.name << "\n" << scanned.output;
    // The engine is open with read-ahead, so the label is already queued when kvx exits and a Read
    // with timeout 0 gets it. Reading inside the loop also keeps one symbol's label from being
    // taken for the next one's.
    const Read read = readLabel(engine.get(), 0);
    EXPECT_EQ(read.hr, 0) << symbol.name;
    EXPECT_EQ(read.bytes, symbol.expected) << symbol.name;
    EXPECT_EQ(read.info.symbology, symbol.symbology) << symbol.name << ": got " << symbologyName(read.info.symbology);
  }
}

TEST_F(ImageScanTest, SeveralBarCodesInOneImageAndSeveralImagesInOneScan) {
  auto engine = openEngine(u"SCANNER1");
  ASSERT_TRUE(engine);
  const QImage qr = draw(BARCODE_QRCODE, "left");
  const QImage ean = draw(BARCODE_EANX, "590123412345");
  // The extra 60 pixels of width are 20 at the left, 20 between the symbols and 20 at the right;
  // the extra 40 of height are 20 above and 20 below. The second symbol therefore starts at
  // qr.width() + 40.
  QImage both(qr.width() + ean.width() + 60, std::max(qr.height(), ean.height()) + 40, QImage::Format_RGB888);
  both.fill(Qt::white);
  for (int y = 0; y < qr.height(); ++y)
    for (int x = 0; x < qr.width(); ++x) both.setPixel(x + 20, y + 20, qr.pixel(x, y));
  for (int y = 0; y < ean.height(); ++y)
    for (int x = 0; x < ean.width(); ++x) both.setPixel(x + qr.width() + 40, y + 20, ean.pixel(x, y));
  const std::string twoCodes = save(both, "two.png", "PNG");
  const std::string third = save(draw(BARCODE_CODE128, "third"), "third.png", "PNG");

  const ProgramRun scanned = kvx("scan SCANNER1 --image '" + twoCodes + "' '" + third + "'");
  ASSERT_EQ(scanned.exitCode, 0) << scanned.output;
  // A multiset leaves open the order in which the labels arrive, yet still counts them: one label
  // delivered twice in place of another would not compare equal.
  std::multiset<std::pair<std::string, uint32_t>> got;
  for (int i = 0; i < 3; ++i) {
    const Read read = readLabel(engine.get(), 0);
    ASSERT_EQ(read.hr, 0);
    got.insert({read.bytes, read.info.symbology});
  }
  const std::multiset<std::pair<std::string, uint32_t>> expected = {
      {"left", symbology::kQrCode}, {"5901234123457", symbology::kEan13}, {"third", symbology::kCode128}};
  EXPECT_EQ(got, expected);
}

TEST_F(ImageScanTest, AnImageWithoutABarCodeHasItsOwnExitCode) {
  auto engine = openEngine(u"SCANNER1");
  ASSERT_TRUE(engine);
  QImage blank(320, 200, QImage::Format_RGB888);
  blank.fill(Qt::white);
  const std::string path = save(blank, "blank.png", "PNG");
  const std::string good = save(draw(BARCODE_CODE128, "beside"), "good.png", "PNG");
  // The blank picture comes first, so the good one is delivered only if the scan goes on after a
  // picture without a symbol. The exit code still reports the blank one.
  const ProgramRun scanned = kvx("scan SCANNER1 --image '" + path + "' '" + good + "'");
  EXPECT_EQ(scanned.exitCode, 7) << scanned.output;
  EXPECT_NE(scanned.output.find("blank.png: no bar code found in the image"), std::string::npos) << scanned.output;
  // The other picture's label still went through.
  EXPECT_EQ(readLabel(engine.get(), 0).bytes, "beside");
}

// Symbols turned a little, as a hand-held camera sees them, on a grey,
// noisy frame. Two linear symbols in one picture, turned: the decoder's own
// search for several linear symbols aborts on such pictures in the library
// version the system ships.
TEST_F(ImageScanTest, TurnedSymbolsInAPhotoLikeFrameAreAllFound) {
  auto engine = openEngine(u"SCANNER1");
  ASSERT_TRUE(engine);
  QImage frame(1280, 960, QImage::Format_RGB32);
  frame.fill(QColor(150, 150, 150));
  QPainter painter(&frame);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const struct {
    QImage symbol;
    QPointF centre;
    double angle;
  } placed[] = {{draw(BARCODE_EANX, "400638133393", 1.0f), {350, 300}, 7.0},
                {draw(BARCODE_CODE128, "TURNED-128", 1.0f), {850, 650}, -9.0},
                {draw(BARCODE_QRCODE, "turned qr", 1.0f), {950, 250}, 15.0}};
  for (const auto& p : placed) {
    painter.save();
    // The painter applies these to the symbol in reverse: it is enlarged, turned about the origin,
    // then moved to its centre. Drawing it half its size up and left of the origin makes it turn
    // about its own middle.
    painter.translate(p.centre);
    painter.rotate(p.angle);
    painter.scale(2.5, 2.5);
    painter.drawImage(QPointF(-p.symbol.width() / 2.0, -p.symbol.height() / 2.0), p.symbol);
    painter.restore();
  }
  // Painting has to end before the frame's pixels are read and replaced directly below.
  painter.end();
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x) {
      // The remainder runs from 0 to 10, so the noise lies between -5 and +5 and is the same on
      // every run. At x = 1, y = 1 it is 20 % 11 - 5 = 4, which turns the background's 150 into
      // 154.
      const int grey = qGray(frame.pixel(x, y)) + ((x * 7 + y * 13) % 11) - 5;
      // qRgb keeps only the low eight bits of each part, so without the clamp a white pixel at 260
      // would wrap round to 4, nearly black.
      frame.setPixel(x, y, qRgb(std::clamp(grey, 0, 255), std::clamp(grey, 0, 255), std::clamp(grey, 0, 255)));
    }
  const std::string path = save(frame, "turned.png", "PNG");
  const ProgramRun scanned = kvx("scan SCANNER1 --image '" + path + "'");
  ASSERT_EQ(scanned.exitCode, 0) << scanned.output;
  std::multiset<std::pair<std::string, uint32_t>> got;
  for (int i = 0; i < 3; ++i) {
    const Read read = readLabel(engine.get(), 0);
    ASSERT_EQ(read.hr, 0) << i;
    got.insert({read.bytes, read.info.symbology});
  }
  const std::multiset<std::pair<std::string, uint32_t>> expected = {
      {"4006381333931", symbology::kEan13}, {"TURNED-128", symbology::kCode128}, {"turned qr", symbology::kQrCode}};
  EXPECT_EQ(got, expected);
  // A fourth Read finds nothing, so no symbol was delivered twice.
  EXPECT_EQ(readLabel(engine.get(), 0).hr, engineCode(codes::kTimedOut)) << scanned.output;
}

// Calls the scanner function directly, with no engine or second process. GS1-128 is reported as
// plain Code 128, and only the data type tells that the content is GS1.
TEST(ImageLabels, BinaryAndGs1ContentKeepTheirDataType) {
  // The square brackets mark the application identifiers for zint and are not encoded, so the
  // label comes back without them.
  const QImage gs1 = draw(BARCODE_GS1_128, "[01]09501101530003[10]ABC");
  ASSERT_FALSE(gs1.isNull());
  const QImage grey = gs1.convertToFormat(QImage::Format_Grayscale8);
  // The line stride is passed separately from the width because Qt pads greyscale rows as well.
  const auto labels = scanGreyImage(grey.constBits(), grey.width(), grey.height(),
                                    static_cast<int>(grey.bytesPerLine()));
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0].symbology, symbology::kCode128);
  EXPECT_EQ(labels[0].dataType, data_type::kGs1);
  EXPECT_EQ(labels[0].bytes, "0109501101530003" "10ABC");
}

}  // namespace
}  // namespace kvx::reader::test
