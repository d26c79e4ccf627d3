/*
 * Tests picture-blob loading. pictureBlobFormat names a format from the leading bytes;
 * loadPictureBlob decodes while keeping the stored bytes as given; loadPictureShown decodes at the
 * size a callback picks; decodePcx is tested on hand-built files. Each parameterised suite holds
 * its cases in structs whose PrintTo and name generator use the case name, so test names stay
 * readable. PCX files are assembled from pcxHeader, rleEncode and endPalette, so each case can
 * state its expected pixels directly. Every test that goes through loadPictureBlob or
 * loadPictureShown first calls ensureApplication.
 */
#include "app/records/PictureBlob.h"

#include "app/core/PictureSignatures.h"
#include "tests/support/TestPictures.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include <vector>

// Readable failure messages for QString comparisons.
static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Image plugins (JPEG, GIF, ICO) need an application; never deleted, a static one crashes at exit.
void ensureApplication()
{
    // Only the first call creates the application; later calls find it and skip creation, but they
    // still call registerPictureSignatures.
    if (!QGuiApplication::instance()) {
        // argc and argv are static because Qt requires them to stay valid for the whole life of
        // the application object.
        static int argc = 1;
        static char name[] = "PictureBlobTest";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);
    }
    registerPictureSignatures();
}

// Each int becomes one byte, so byte tables can be written as numbers, including zeros and values
// above 0x7F.
QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// --- Recognition -------------------------------------------------------------------------------------

struct FormatCase {
    const char* name;
    QByteArray bytes;
    const char* format;
};
// Stable test names: print the case by its name, not its bytes.
void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.name;
}

class PictureBlobFormatTest : public ::testing::TestWithParam<FormatCase> {
protected:
    void SetUp() override { ensureApplication(); }
};

TEST_P(PictureBlobFormatTest, RecognisesByFirstBytes)
{
    // The expected name is Latin-1, and an empty string means the bytes were not recognised.
    EXPECT_EQ(pictureBlobFormat(GetParam().bytes), QString::fromLatin1(GetParam().format));
}

// The rows fix where each mark is looked for. JFIF and Exif count at byte 6 whatever comes before
// them, so "GIF" followed by JFIF gives JPEG, and FF D8 without either mark gives nothing. PNG
// counts at byte 1 after any first byte, so "xPNG" matches but "PNG" at byte 0 does not. GIF
// counts only from byte 0. Case names must be unique identifiers, or gtest rejects the suite.
INSTANTIATE_TEST_SUITE_P(
    Table, PictureBlobFormatTest,
    ::testing::Values(
        FormatCase{"bitmap", QByteArrayLiteral("BM\x36\x00\x00\x00"), "BMP"},
        FormatCase{"bitmapOnlyTwoBytes", QByteArrayLiteral("BM"), "BMP"},
        FormatCase{"icon", bytesOf({0, 0, 1, 0, 1, 0}), "ICO"},
        FormatCase{"placeableWmf", bytesOf({0xD7, 0xCD, 0xC6, 0x9A, 0, 0}), "WMF"},
        FormatCase{"enhancedMetafile", bytesOf({1, 0, 0, 0, 0x6C, 0}), "EMF"},
        FormatCase{"jfif", QByteArrayLiteral("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00"), "JPEG"},
        FormatCase{"exif",
                   QByteArrayLiteral("\xFF\xD8\xFF\xE1\x12\x34"
                                     "Exif\x00"),
                   "JPEG"},
        FormatCase{"png", QByteArrayLiteral("\x89PNG\r\n\x1A\n"), "PNG"},
        FormatCase{"gif89", QByteArrayLiteral("GIF89a"), "GIF"},
        FormatCase{"gif87", QByteArrayLiteral("GIF87a"), "GIF"}, FormatCase{"pcx", bytesOf({0x0A, 5, 1, 8}), "PCX"},
        FormatCase{"pcxSingleByte", bytesOf({0x0A}), "PCX"},
        // Order: the earlier row wins when two match.
        FormatCase{"bitmapBeforeJfif", QByteArrayLiteral("BM\x00\x00\x00\x00JFIF"), "BMP"},
        FormatCase{"iconBeforeExif",
                   QByteArrayLiteral("\x00\x00\x01\x00\x00\x00"
                                     "Exif"),
                   "ICO"},
        FormatCase{"wmfBeforeJfif", QByteArrayLiteral("\xD7\xCD\x00\x00\x00\x00JFIF"), "WMF"},
        FormatCase{"emfBeforeJfif", QByteArrayLiteral("\x01\x00\x00\x00\x00\x00JFIF"), "EMF"},
        FormatCase{"plainWmfCountsAsEnhanced", bytesOf({1, 0, 9, 0, 0, 3}), "EMF"},
        FormatCase{"jfifBeforeGif", QByteArrayLiteral("GIF\x00\x00\x00JFIF"), "JPEG"},
        FormatCase{"exifBeforePcx",
                   QByteArrayLiteral("\x0A\x00\x00\x00\x00\x00"
                                     "Exif"),
                   "JPEG"},
        FormatCase{"jfifBeforePng", QByteArrayLiteral("\x89PNG\x00\x00JFIF"), "JPEG"},
        FormatCase{"pngBeforePcx", QByteArrayLiteral("\x0APNG"), "PNG"},
        FormatCase{"pngAfterAnyFirstByte", QByteArrayLiteral("xPNG"), "PNG"},
        // Unknown.
        FormatCase{"empty", QByteArray(), ""}, FormatCase{"singleB", QByteArrayLiteral("B"), ""},
        FormatCase{"lowerCaseBm", QByteArrayLiteral("bm"), ""}, FormatCase{"iconTruncated", bytesOf({0, 0, 1}), ""},
        FormatCase{"cursorIsNotIcon", bytesOf({0, 0, 2, 0, 1, 0}), ""}, FormatCase{"singleOne", bytesOf({1}), ""},
        FormatCase{"jpegWithoutJfifOrExif", bytesOf({0xFF, 0xD8, 0xFF, 0xDB, 0, 0x43, 0, 0, 0, 0}), ""},
        FormatCase{"jfifAtZero", QByteArrayLiteral("JFIF\x00\x00\x00\x00"), ""},
        FormatCase{"jfifTruncated", QByteArrayLiteral("\xFF\xD8\xFF\xE0\x00\x10JFI"), ""},
        FormatCase{"pngAtZero", QByteArrayLiteral("PNG\r\n"), ""},
        FormatCase{"pngTruncated", QByteArrayLiteral("\x89PN"), ""},
        FormatCase{"gifAtOne", QByteArrayLiteral("xGIF89a"), ""}, FormatCase{"tiff", QByteArrayLiteral("II*\x00"), ""},
        FormatCase{"text", QByteArrayLiteral("hello world"), ""}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// --- Qt decoded formats ------------------------------------------------------------------------------

QImage sampleImage()
{
    // The one green pixel at (0,0) is checked exactly only for PNG. The other formats are compared
    // at (3,2), the opposite corner, which holds the fill colour.
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(qRgb(200, 30, 40));
    image.setPixel(0, 0, qRgb(10, 220, 30));
    return image;
}

// Alpha is ignored and each of the three channels must lie within the tolerance. A tolerance of 0
// therefore demands exact colours.
bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

struct QtCase {
    const char* format;
    int tolerance; // lossy formats
};
// Stable test names: print the case by its name, not its bytes.
void PrintTo(const QtCase& c, std::ostream* os)
{
    *os << c.format;
}

class PictureBlobQtTest : public ::testing::TestWithParam<QtCase> {
protected:
    void SetUp() override { ensureApplication(); }
};

TEST_P(PictureBlobQtTest, DecodesAndKeepsBytes)
{
    const QByteArray bytes = testsupport::encodedPicture(sampleImage(), GetParam().format);
    const TPictureBlob blob = loadPictureBlob(bytes);
    EXPECT_EQ(blob.format, QString::fromLatin1(GetParam().format));
    ASSERT_TRUE(blob.decoded());
    EXPECT_EQ(blob.image.size(), QSize(4, 3));
    EXPECT_TRUE(near(blob.image.pixel(3, 2), qRgb(200, 30, 40), GetParam().tolerance));
    // The blob must hold the input bytes themselves, not bytes encoded again from the decoded
    // image.
    EXPECT_EQ(blob.bytes, bytes);
}

// Only JPEG is lossy here, so it gets 40 per channel and the others must match exactly.
INSTANTIATE_TEST_SUITE_P(Formats, PictureBlobQtTest,
                         ::testing::Values(QtCase{"PNG", 0}, QtCase{"BMP", 0}, QtCase{"JPEG", 40}, QtCase{"ICO", 0}),
                         [](const ::testing::TestParamInfo<QtCase>& info) { return std::string(info.param.format); });

TEST(PictureBlobTest, PngKeepsExactPixels)
{
    ensureApplication();
    const TPictureBlob blob = loadPictureBlob(testsupport::encodedPicture(sampleImage(), "PNG"));
    ASSERT_TRUE(blob.decoded());
    EXPECT_EQ(blob.image.pixel(0, 0), qRgb(10, 220, 30));
}

// A 2 × 1 GIF87a: red then blue, written by hand since Qt cannot write GIF.
QByteArray handMadeGif()
{
    return bytesOf({'G',  'I', 'F',  '8',  '7', 'a',  2, 0, 1, 0, 0x80, 0, 0, // screen, 2-colour table
                    0xFF, 0,   0,    0,    0,   0xFF,                         // red, blue
                    0x2C, 0,   0,    0,    0,   2,    0, 1, 0, 0,             // image descriptor
                    2,    2,   0x44, 0x0A, 0,                                 // LZW: clear, 0, 1, end
                    0x3B});
}

TEST(PictureBlobTest, DecodesHandMadeGif)
{
    ensureApplication();
    // The same bytes serve brokenGif, which keeps only their first 12, fewer than the first
    // commented row holds.
    const QByteArray bytes = handMadeGif();
    const TPictureBlob blob = loadPictureBlob(bytes);
    EXPECT_EQ(blob.format, QStringLiteral("GIF"));
    ASSERT_TRUE(blob.decoded());
    EXPECT_EQ(blob.image.size(), QSize(2, 1));
    EXPECT_EQ(blob.image.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(blob.image.pixel(1, 0), qRgb(0, 0, 255));
    EXPECT_EQ(blob.bytes, bytes);
}

// --- PCX ---------------------------------------------------------------------------------------------

struct PcxSpec {
    // The defaults describe a valid 1 × 1, 8-bit, one-plane, run-length file at version 5. Each
    // case changes only the fields it needs.
    int version = 5;
    int encoding = 1;
    int bitsPerPixel = 8;
    int planes = 1;
    int width = 1;
    int height = 1;
    // Counted per plane: trueColour reads 3 planes × 2 bytes per line, and the default 2 leaves
    // one padding byte after a 1-pixel line.
    int bytesPerLine = 2;
    // Only the first 16 entries are written into the header; any more are dropped by pcxHeader.
    std::vector<QRgb> headerPalette;
};

// Builds a 128-byte header in which every field not set stays zero, and put16 stores low byte
// first. The minimum corners at offsets 4 and 6 stay 0 while 8 and 10 take width − 1 and height −
// 1. So a 3 × 2 picture stores 2 and 1, and writing 5 at byte 4 or 6 puts a minimum above its
// maximum.
QByteArray pcxHeader(const PcxSpec& s)
{
    QByteArray h(128, '\0');
    auto put16 = [&h](int at, int v) {
        h[at] = char(v & 0xFF);
        h[at + 1] = char((v >> 8) & 0xFF);
    };
    h[0] = 0x0A;
    h[1] = char(s.version);
    h[2] = char(s.encoding);
    h[3] = char(s.bitsPerPixel);
    put16(4, 0);
    put16(6, 0);
    put16(8, s.width - 1);
    put16(10, s.height - 1);
    // Three bytes per colour from offset 16, so 16 entries end at byte 63, before the plane count
    // at 65.
    for (size_t i = 0; i < s.headerPalette.size() && i < 16; ++i) {
        h[int(16 + 3 * i)] = char(qRed(s.headerPalette[i]));
        h[int(17 + 3 * i)] = char(qGreen(s.headerPalette[i]));
        h[int(18 + 3 * i)] = char(qBlue(s.headerPalette[i]));
    }
    h[65] = char(s.planes);
    put16(66, s.bytesPerLine);
    put16(68, 1);
    return h;
}

// Runs of equal bytes, and any byte with both top bits set, become count/value pairs.
QByteArray rleEncode(const QByteArray& raw)
{
    QByteArray out;
    // The count lives in the low six bits of a byte whose top two bits are set, so runs stop at
    // 63. A lone byte of 0xC0 or more must still go as a count of 1, or it would read as a count.
    // For example, three 200s (0xC8) become C3 C8, a single 0x77 stays 77, and a single 0xFF
    // becomes C1 FF. Runs may cross line ends, because the whole buffer is encoded at once.
    for (qsizetype i = 0; i < raw.size();) {
        qsizetype n = 1;
        while (i + n < raw.size() && raw[i + n] == raw[i] && n < 63)
            ++n;
        const uchar v = uchar(raw[i]);
        if (n > 1 || (v & 0xC0) == 0xC0) {
            out.append(char(0xC0 | n));
            out.append(char(v));
        } else {
            out.append(char(v));
        }
        i += n;
    }
    return out;
}

QByteArray endPalette(const std::vector<QRgb>& colours)
{
    // A 769-byte block made of the 0x0C marker and 256 RGB triples; entries not given stay black.
    // The wrongPaletteMarker case finds the marker at the file size minus 769.
    QByteArray p(769, '\0');
    p[0] = 0x0C;
    for (size_t i = 0; i < colours.size(); ++i) {
        p[int(1 + 3 * i)] = char(qRed(colours[i]));
        p[int(2 + 3 * i)] = char(qGreen(colours[i]));
        p[int(3 + 3 * i)] = char(qBlue(colours[i]));
    }
    return p;
}

struct PcxCase {
    const char* name;
    QByteArray file;
    int width;
    int height;
    std::vector<QRgb> pixels; // row by row
};
// Stable test names: print the case by its name, not its bytes.
void PrintTo(const PcxCase& c, std::ostream* os)
{
    *os << c.name;
}

const QRgb kRed = qRgb(255, 0, 0), kGreen = qRgb(0, 255, 0), kBlue = qRgb(0, 0, 255), kWhite = qRgb(255, 255, 255),
           kBlack = qRgb(0, 0, 0), kGrey = qRgb(128, 128, 128);

PcxCase eightBitPalette()
{
    // 3 × 2, padded to 4 bytes a line; the padding byte is never shown.
    PcxSpec s;
    s.width = 3, s.height = 2, s.bytesPerLine = 4;
    // The data encode as C2 01, 02, 77, C3 C8, 77. The 0x77 padding bytes index black, but the
    // test never reads them because they lie past the width.
    const QByteArray raw = bytesOf({1, 1, 2, 0x77, 200, 200, 200, 0x77});
    std::vector<QRgb> palette(256, kBlack);
    palette[1] = kRed, palette[2] = kGreen, palette[200] = kBlue;
    return {"eightBitPalette",
            pcxHeader(s) + rleEncode(raw) + endPalette(palette),
            3,
            2,
            {kRed, kRed, kGreen, kBlue, kBlue, kBlue}};
}

PcxCase eightBitRunAcrossLines()
{
    // One run of 4 fills the end of line 0 and the start of line 1.
    PcxSpec s;
    s.width = 2, s.height = 2, s.bytesPerLine = 2;
    std::vector<QRgb> palette(256, kBlack);
    palette[5] = kGrey, palette[0xC7] = kWhite;
    return {"eightBitRunAcrossLines",
            pcxHeader(s) + bytesOf({0xC1, 0xC7, 0xC3, 5}) + endPalette(palette),
            2,
            2,
            {kWhite, kGrey, kGrey, kGrey}};
}

PcxCase trueColour()
{
    // 2 × 2, each line: red plane, green plane, blue plane.
    PcxSpec s;
    s.planes = 3, s.width = 2, s.height = 2, s.bytesPerLine = 2;
    const QByteArray raw = bytesOf({255, 0, 0, 255, 0, 0, /**/ 10, 10, 20, 20, 30, 30});
    return {"trueColour", pcxHeader(s) + rleEncode(raw), 2, 2, {kRed, kGreen, qRgb(10, 20, 30), qRgb(10, 20, 30)}};
}

PcxCase monochrome()
{
    // 10 × 2: bits are read from the top bit; lines padded to 2 bytes.
    PcxSpec s;
    s.bitsPerPixel = 1, s.width = 10, s.height = 2, s.bytesPerLine = 2;
    // 0xA0 is 1010 0000 and 0x40 supplies pixels 8 and 9 from its top bits 0 and 1. A set bit
    // shows white, and the second line of 0xFF bytes is all white.
    const QByteArray raw = bytesOf({0xA0, 0x40, 0xFF, 0xFF});
    std::vector<QRgb> pixels = {kWhite, kBlack, kWhite, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kWhite};
    pixels.insert(pixels.end(), 10, kWhite);
    return {"monochrome", pcxHeader(s) + rleEncode(raw), 10, 2, pixels};
}

std::vector<QRgb> sixteenColours()
{
    std::vector<QRgb> p(16, kBlack);
    p[1] = kRed, p[2] = kGreen, p[4] = kBlue, p[9] = kGrey, p[15] = kWhite;
    return p;
}

PcxCase fourPlanes()
{
    // 3 × 1, four planes of 1 bit; plane 0 holds the lowest bit of the index.
    PcxSpec s;
    s.bitsPerPixel = 1, s.planes = 4, s.width = 3, s.height = 1, s.bytesPerLine = 2;
    s.headerPalette = sixteenColours();
    // Indices 1, 9, 15.
    const QByteArray raw = bytesOf({0xE0, 0, 0x20, 0, 0x20, 0, 0x60, 0});
    return {"fourPlanesOfOneBit", pcxHeader(s) + rleEncode(raw), 3, 1, {kRed, kGrey, kWhite}};
}

PcxCase packedNibbles()
{
    // 3 × 1, one plane of 4 bits: high nibble first.
    PcxSpec s;
    s.bitsPerPixel = 4, s.width = 3, s.height = 1, s.bytesPerLine = 2;
    s.headerPalette = sixteenColours();
    // 0x24 gives indices 2 and 4, then 0xF0 gives 15, with its low nibble as padding.
    const QByteArray raw = bytesOf({0x24, 0xF0});
    return {"onePlaneOfFourBits", pcxHeader(s) + rleEncode(raw), 3, 1, {kGreen, kBlue, kWhite}};
}

PcxCase uncompressed()
{
    PcxSpec s;
    s.encoding = 0, s.planes = 3, s.width = 1, s.height = 1, s.bytesPerLine = 1;
    // All three bytes are 0xC0 or more, so they would be misread as run counts unless encoding 0
    // makes the decoder take them as they are.
    return {"uncompressedTrueColour", pcxHeader(s) + bytesOf({0xD0, 0xE0, 0xF0}), 1, 1, {qRgb(0xD0, 0xE0, 0xF0)}};
}

class PcxDecodeTest : public ::testing::TestWithParam<PcxCase> {};

TEST_P(PcxDecodeTest, DecodesPixels)
{
    const PcxCase& c = GetParam();
    const QImage image = decodePcx(c.file);
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.size(), QSize(c.width, c.height));
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            EXPECT_EQ(image.pixel(x, y) | 0xFF000000u, c.pixels[size_t(y * c.width + x)]) << x << "," << y;
}

TEST_P(PcxDecodeTest, BlobRecognisesDecodesAndKeepsBytes)
{
    ensureApplication();
    const TPictureBlob blob = loadPictureBlob(GetParam().file);
    EXPECT_EQ(blob.format, QStringLiteral("PCX"));
    EXPECT_TRUE(blob.decoded());
    EXPECT_EQ(blob.bytes, GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(Files, PcxDecodeTest,
                         ::testing::Values(eightBitPalette(), eightBitRunAcrossLines(), trueColour(), monochrome(),
                                           fourPlanes(), packedNibbles(), uncompressed()),
                         [](const ::testing::TestParamInfo<PcxCase>& info) { return std::string(info.param.name); });

struct BadPcxCase {
    const char* name;
    QByteArray file;
};
// Stable test names: print the case by its name, not its bytes.
void PrintTo(const BadPcxCase& c, std::ostream* os)
{
    *os << c.name;
}

QByteArray valid8Bit()
{
    // The 8-bit palette file serves as the base that withHeaderByte corrupts one byte at a time;
    // that helper writes at any offset, including inside the end palette.
    return eightBitPalette().file;
}

QByteArray withHeaderByte(QByteArray file, int at, int value)
{
    file[at] = char(value);
    return file;
}

BadPcxCase headerOnlyHuge()
{
    // Claims 65536 × 65536 with next to no data.
    QByteArray f = pcxHeader(PcxSpec{});
    // Bytes 8 to 11 at 0xFF make both maxima 65535 over minima of 0, giving 65536 × 65536. Bytes
    // 66 and 67 claim 65535 bytes per line.
    f[8] = f[9] = f[10] = f[11] = char(0xFF);
    f[66] = f[67] = char(0xFF);
    return {"hugeDimensions", f + bytesOf({0xC1, 0}) + endPalette({})};
}

BadPcxCase lyingBytesPerLine()
{
    // 1 × 1 picture claiming 65535 bytes a line: far more than the stream can hold.
    PcxSpec s;
    s.planes = 3, s.bytesPerLine = 0xFFFF;
    // Three planes of 65535 bytes need 196,605 bytes for one line. The stream holds FF 01 (63
    // ones) and then 2, 3: just 65 bytes.
    return {"lyingBytesPerLine", pcxHeader(s) + bytesOf({0xFF, 1, 2, 3})};
}

BadPcxCase bigButTruncated()
{
    // 4000 × 4000 true colour, within the cap, but the stream stops early.
    PcxSpec s;
    s.planes = 3, s.width = 4000, s.height = 4000, s.bytesPerLine = 4000;
    // 4000 × 3 × 4000 = 48,000,000 bytes are needed. The 2000 bytes of 0xFF form 1000 runs of 63
    // bytes of 0xFF, which is only 63,000.
    return {"bigButTruncated", pcxHeader(s) + QByteArray(2000, char(0xFF))};
}

BadPcxCase overPixelCap()
{
    // 10000 × 10000 = 100 megapixels, over the cap, even with enough data claimed.
    PcxSpec s;
    // 1250 bytes hold exactly the 10,000 one-bit pixels of a line, so only the pixel count can
    // cause the rejection.
    s.bitsPerPixel = 1, s.width = 10000, s.height = 10000, s.bytesPerLine = 1250;
    return {"overPixelCap", pcxHeader(s) + QByteArray(100000, char(0xFF))};
}

BadPcxCase indexedWithoutPalette(const char* name, int bitsPerPixel, int planes)
{
    // 1 × 1 and nothing past its pixels: a palette read beyond the header's 16 entries leaves the file.
    PcxSpec s;
    s.bitsPerPixel = bitsPerPixel, s.planes = planes, s.bytesPerLine = 1;
    s.headerPalette = sixteenColours();
    // With bytesPerLine 1 and one zero byte per plane, the file holds exactly one line and stops
    // there, with no end palette.
    return {name, pcxHeader(s) + QByteArray(planes, '\0')};
}

class PcxMalformedTest : public ::testing::TestWithParam<BadPcxCase> {};

TEST_P(PcxMalformedTest, GivesNullImage)
{
    EXPECT_TRUE(decodePcx(GetParam().file).isNull());
}

TEST_P(PcxMalformedTest, BlobKeepsBytes)
{
    ensureApplication();
    const TPictureBlob blob = loadPictureBlob(GetParam().file);
    EXPECT_EQ(blob.format, QStringLiteral("PCX"));
    EXPECT_FALSE(blob.decoded());
    EXPECT_TRUE(blob.image.isNull());
    // Failure to decode still leaves the format recognised and the original bytes kept.
    EXPECT_EQ(blob.bytes, GetParam().file);
}

// runWithoutValue needs 3 bytes per line but ends on C1 with no value after it. streamTooShort
// needs 6 bytes, and C3 09 supplies only 3 before a count with nothing after it.
// bytesPerLineTooSmall gives 2 bytes for the 3-pixel width of valid8Bit. paletteBeforeVersion5
// sets version 3 on a file with an end palette. unsupportedPlanes pairs 2 planes with 8 bits.
INSTANTIATE_TEST_SUITE_P(Files, PcxMalformedTest,
                         ::testing::Values(BadPcxCase{"justTheMarker", bytesOf({0x0A})},
                                           BadPcxCase{"shortHeader", valid8Bit().left(100)},
                                           BadPcxCase{"headerOnly", valid8Bit().left(128)},
                                           // Cut inside the pixels: the palette marker is no longer where it belongs.
                                           BadPcxCase{"truncatedPixels", valid8Bit().left(valid8Bit().size() - 1)},
                                           BadPcxCase{"noEndPalette", pcxHeader(PcxSpec{}) + bytesOf({7, 7, 7})},
                                           BadPcxCase{"wrongPaletteMarker",
                                                      withHeaderByte(valid8Bit(), int(valid8Bit().size()) - 769, 0x0B)},
                                           BadPcxCase{"paletteBeforeVersion5", withHeaderByte(valid8Bit(), 1, 3)},
                                           BadPcxCase{"runWithoutValue", pcxHeader([] {
                                                                             PcxSpec s;
                                                                             s.planes = 3, s.bytesPerLine = 1;
                                                                             return s;
                                                                         }()) +
                                                                             bytesOf({1, 2, 0xC1})},
                                           BadPcxCase{"streamTooShort", pcxHeader([] {
                                                                            PcxSpec s;
                                                                            s.planes = 3, s.width = 2,
                                                                            s.bytesPerLine = 2;
                                                                            return s;
                                                                        }()) +
                                                                            bytesOf({0xC3, 9, 0xC2})},
                                           BadPcxCase{"unknownEncoding", withHeaderByte(valid8Bit(), 2, 2)},
                                           BadPcxCase{"unsupportedPlanes", withHeaderByte(valid8Bit(), 65, 2)},
                                           BadPcxCase{"unsupportedBits", withHeaderByte(valid8Bit(), 3, 3)},
                                           BadPcxCase{"zeroPlanes", withHeaderByte(valid8Bit(), 65, 0)},
                                           BadPcxCase{"bytesPerLineTooSmall", withHeaderByte(valid8Bit(), 66, 2)},
                                           BadPcxCase{"xMaxBelowXMin", withHeaderByte(valid8Bit(), 4, 5)},
                                           BadPcxCase{"yMaxBelowYMin", withHeaderByte(valid8Bit(), 6, 5)},
                                           // 16 colours in the header cannot colour 5- to 7-bit indices.
                                           indexedWithoutPalette("fivePlanesOfOneBit", 1, 5),
                                           indexedWithoutPalette("sixPlanesOfOneBit", 1, 6),
                                           indexedWithoutPalette("sevenPlanesOfOneBit", 1, 7),
                                           indexedWithoutPalette("threePlanesOfTwoBits", 2, 3), headerOnlyHuge(),
                                           lyingBytesPerLine(), bigButTruncated(), overPixelCap()),
                         [](const ::testing::TestParamInfo<BadPcxCase>& info) { return std::string(info.param.name); });

// The process's peak resident memory, in bytes.
qint64 peakMemory()
{
    // VmHWM is given in kB, so it is multiplied by 1024. mid(6) skips the "VmHWM:" label, and −1
    // comes back when the file or line is absent, which makes the test fail at ASSERT_GT.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

TEST(PcxMemoryTest, DecodingCostsTheImageAndAFewLines)
{
    // 8192 × 2048 true colour claiming 65,535 bytes a line: 400 MB of scan lines for a 64 MB image,
    // in a 13 MB stream of full runs.
    PcxSpec s;
    s.planes = 3, s.width = 8192, s.height = 2048, s.bytesPerLine = 0xFFFF;
    // 65535 × 3 × 2048 = 402,647,040 bytes of scan lines. Each two-byte FF 80 run holds 63 bytes
    // of 0x80, so about 6.39 million runs make the stream.
    const qint64 total = qint64(s.bytesPerLine) * s.planes * s.height;
    QByteArray file = pcxHeader(s);
    QByteArray runs;
    // Rounding up covers the whole total, and the last run may run past it by up to 62 bytes.
    for (qint64 n = 0; n < total; n += 63)
        runs.append("\xFF\x80", 2);
    file += runs;
    runs.clear();
    // VmHWM never falls, and building the file already held both the file and runs at once. The
    // difference therefore counts only how far decoding pushes the peak beyond that.
    const qint64 before = peakMemory();
    ASSERT_GT(before, 0);
    const QImage image = decodePcx(file);
    ASSERT_EQ(image.size(), QSize(s.width, s.height));
    // Every stream byte is 0x80, so the last pixel is grey in all three channels.
    EXPECT_EQ(image.pixel(8191, 2047), qRgb(0x80, 0x80, 0x80));
    const qint64 imageBytes = image.sizeInBytes();
    // The allowance is the image plus 16 MB, far below the roughly 400 MB that holding every scan
    // line would take.
    EXPECT_LT(peakMemory() - before, imageBytes + 16 * 1024 * 1024);
}

// --- Decoded at its shown size ----------------------------------------------------------------------

// The tests' box: a picture fitted into 120 x 160, a smaller one enlarged.
QSize inBox(const QSize& picture)
{
    // KeepAspectRatio also enlarges a picture. 640 × 400 becomes 120 × 75, 300 × 800 becomes 60 ×
    // 160, and 40 × 30 becomes 120 × 90 because the width reaches 120 first.
    return picture.scaled(120, 160, Qt::KeepAspectRatio);
}

struct ShownCase {
    const char* name;
    const char* format;
    QSize size;
};
// Stable test names: print the case by its name.
void PrintTo(const ShownCase& c, std::ostream* os)
{
    *os << c.name;
}

class PictureBlobShownTest : public ::testing::TestWithParam<ShownCase> {
protected:
    void SetUp() override { ensureApplication(); }
};

TEST_P(PictureBlobShownTest, LooksLikeTheWholePictureScaledToItsShownSize)
{
    const ShownCase& c = GetParam();
    const QByteArray bytes = testsupport::encodedPicture(testsupport::photoLike(c.size), c.format);
    const TShownPicture shown = loadPictureShown(bytes, inBox);
    const TPictureBlob whole = loadPictureBlob(bytes);
    ASSERT_TRUE(shown.blob.decoded());
    // shown.size keeps the picture's full size, while the decoded image itself has the box size.
    EXPECT_EQ(shown.size, c.size);
    ASSERT_EQ(shown.blob.image.size(), inBox(c.size));
    // IgnoreAspectRatio is safe here because inBox already kept the proportions, so the result
    // matches the shown image's exact size.
    const QImage expected = whole.image.scaled(inBox(c.size), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LT(testsupport::meanDifference(shown.blob.image, expected), 2.0);
    EXPECT_EQ(shown.blob.format, whole.format);
    EXPECT_EQ(shown.blob.bytes, bytes);
}

INSTANTIATE_TEST_SUITE_P(Pictures, PictureBlobShownTest,
                         ::testing::Values(ShownCase{"jpegLandscape", "JPEG", {640, 400}},
                                           ShownCase{"jpegPortrait", "JPEG", {300, 800}},
                                           ShownCase{"jpegSmallerThanTheBox", "JPEG", {40, 30}},
                                           ShownCase{"png", "PNG", {200, 120}}, ShownCase{"bitmap", "BMP", {90, 160}}),
                         [](const ::testing::TestParamInfo<ShownCase>& info) { return std::string(info.param.name); });

// --- Not decoded -------------------------------------------------------------------------------------

// The same shape as the recognition cases: a name, the bytes, the kind expected.
using UndecodedCase = FormatCase;

class PictureBlobUndecodedTest : public ::testing::TestWithParam<UndecodedCase> {
protected:
    void SetUp() override { ensureApplication(); }
};

TEST_P(PictureBlobUndecodedTest, RecognisedOrNotButKeepsBytes)
{
    const TPictureBlob blob = loadPictureBlob(GetParam().bytes);
    EXPECT_EQ(blob.format, QString::fromLatin1(GetParam().format));
    EXPECT_FALSE(blob.decoded());
    EXPECT_TRUE(blob.image.isNull());
    EXPECT_EQ(blob.bytes, GetParam().bytes);
}

QByteArray placeableWmf()
{
    // Placeable header (22 bytes) and a metafile header with no records worth drawing.
    QByteArray b = bytesOf({0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 100, 0, 100, 0, 0x60, 0, 0, 0, 0, 0, 0, 0});
    b += bytesOf({1, 0, 9, 0, 0, 3, 12, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0});
    return b;
}

QByteArray enhancedMetafile()
{
    QByteArray b = bytesOf({1, 0, 0, 0, 0x6C, 0, 0, 0});
    b += QByteArray(32, '\0');
    // The text " EMF" starts at byte 40, after the 8 leading bytes and 32 zeros.
    b += QByteArrayLiteral(" EMF");
    b += QByteArray(64, '\0');
    return b;
}

QByteArray brokenPng()
{
    // A valid PNG signature followed by 40 filler bytes, so the file is recognised as PNG but
    // cannot decode.
    QByteArray b = QByteArrayLiteral("\x89PNG\r\n\x1A\n");
    b += QByteArray(40, 'x');
    return b;
}

QByteArray brokenJpeg()
{
    // JFIF sits at byte 6, as recognition needs, and only 20 filler bytes follow.
    return QByteArrayLiteral("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01") + QByteArray(20, '\x11');
}

TEST_P(PictureBlobUndecodedTest, ShownEmptyButKeepsBytes)
{
    const TShownPicture shown = loadPictureShown(GetParam().bytes, inBox);
    EXPECT_EQ(shown.blob.format, QString::fromLatin1(GetParam().format));
    EXPECT_TRUE(shown.blob.image.isNull());
    // An undecoded picture also reports an empty shown size, not just a null image.
    EXPECT_TRUE(shown.size.isEmpty());
    EXPECT_EQ(shown.blob.bytes, GetParam().bytes);
}

// brokenGif keeps only the first 12 bytes of handMadeGif, so it still starts with the GIF mark.
INSTANTIATE_TEST_SUITE_P(Blobs, PictureBlobUndecodedTest,
                         ::testing::Values(UndecodedCase{"placeableWmf", placeableWmf(), "WMF"},
                                           UndecodedCase{"enhancedMetafile", enhancedMetafile(), "EMF"},
                                           UndecodedCase{"unknownBytes", QByteArrayLiteral("not a picture at all"), ""},
                                           UndecodedCase{"empty", QByteArray(), ""},
                                           UndecodedCase{"brokenPng", brokenPng(), "PNG"},
                                           UndecodedCase{"brokenJpeg", brokenJpeg(), "JPEG"},
                                           UndecodedCase{"brokenBitmap", QByteArrayLiteral("BM garbage"), "BMP"},
                                           UndecodedCase{"brokenGif", handMadeGif().left(12), "GIF"}),
                         [](const ::testing::TestParamInfo<UndecodedCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
