// Writes the application icon: the brand mark (a dark rounded square with three strands merging
// into one line) at every size Windows asks for, as one .ico file of 32-bit images.
// Runs at build time, so the icon never drifts from the mark's geometry.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

namespace {

// Each size becomes one directory entry and one image. 256 is written as 0 in the entry's width
// and height bytes.
constexpr std::array<int, 9> kSizes = {16, 20, 24, 32, 40, 48, 64, 128, 256};
constexpr std::uint8_t kAccent[3] = {0x0A, 0x0A, 0x0B}; // the square
constexpr std::uint8_t kOnAccent[3] = {0xFF, 0xFF, 0xFF}; // the strands
// 4 × 4 = 16 samples per pixel, so alpha and the strand mix change in steps of 1/16.
constexpr int kSamples = 4; // per axis, for smooth edges

struct Point {
    double x;
    double y;
};

// t projects p onto line ab and is clamped to the segment's ends; a zero-length segment counts as
// the point a. Example: p (1, 1), a (0, 0) and b (2, 0) give t 0.5 and a distance of 1.
double distanceToSegment(Point p, Point a, Point b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double lengthSquared = dx * dx + dy * dy;
    double t = lengthSquared > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.x + t * dx - p.x;
    const double ey = a.y + t * dy - p.y;
    return std::sqrt(ex * ex + ey * ey);
}

// Clamping moves the point into the square shrunk by radius on each side, and a point within
// radius of that clamped point is inside, which rounds the corners. Example: size 16 and radius
// 4.48 send (0.5, 0.5) to (4.48, 4.48), about 5.6 away, so it is outside.
bool insideRoundedSquare(double x, double y, double size, double radius)
{
    const double cx = std::clamp(x, radius, size - radius);
    const double cy = std::clamp(y, radius, size - radius);
    const double dx = x - cx;
    const double dy = y - cy;
    return x >= 0 && y >= 0 && x <= size && y <= size && dx * dx + dy * dy <= radius * radius;
}

// The three strands as polylines inside the inner square at (left, top) with edge h.
std::vector<std::vector<Point>> strands(double left, double top, double w, double h)
{
    std::vector<std::vector<Point>> result;
    for (int i = 0; i < 3; ++i) {
        // Strand i starts on the left edge at 12%, 50% and 88% of h and is a cubic Bézier that
        // reaches the middle height at 72% of w.
        const double y0 = (0.12 + 0.38 * i) * h;
        const Point p0 {0, y0}, p1 {0.38 * w, y0}, p2 {0.42 * w, h / 2}, p3 {0.72 * w, h / 2};
        std::vector<Point> line;
        for (int step = 0; step <= 48; ++step) {
            const double t = step / 48.0;
            const double u = 1 - t;
            const double x = u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x;
            const double y = u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y;
            line.push_back({left + x, top + y});
        }
        // A straight run from the curve's end to the right edge, where all three strands share one
        // line.
        line.push_back({left + w, top + h / 2});
        result.push_back(std::move(line));
    }
    return result;
}

// One image as the icon format stores it: a bottom-up BGRA bitmap of twice the height, then the
// one-bit mask (all zero: the alpha channel decides).
std::vector<std::uint8_t> iconImage(int size)
{
    // At 32 px the radius is 8.96, the strand area starts at 6.4, is 19.2 wide and the stroke is
    // 2.4. At 16 px inner/8 is 1.2, so the 1.4 floor applies.
    const double radius = 0.28 * size;
    const double margin = 0.2 * size;
    const double inner = 0.6 * size;
    const double stroke = std::max(inner / 8, 1.4);
    const auto lines = strands(margin, margin, inner, inner);

    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * 4);
    for (int row = 0; row < size; ++row) {
        for (int col = 0; col < size; ++col) {
            int square = 0;
            int strand = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    // The samples sit at offsets 0.125, 0.375, 0.625 and 0.875 on each axis inside
                    // the pixel.
                    const Point p {col + (sx + 0.5) / kSamples, row + (sy + 0.5) / kSamples};
                    if (!insideRoundedSquare(p.x, p.y, size, radius))
                        continue;
                    ++square;
                    bool onStrand = false;
                    for (const auto &line : lines) {
                        // A hit ends the search: each later strand's loop then exits at once.
                        for (std::size_t k = 1; k < line.size() && !onStrand; ++k)
                            onStrand = distanceToSegment(p, line[k - 1], line[k]) <= stroke / 2;
                    }
                    strand += onStrand ? 1 : 0;
                }
            }
            // Alpha is the share of samples inside the square. Mix is the share of those that lie
            // on a strand, and it is 0 when none is inside. Example: 12 inside with 3 on a strand
            // give alpha 191 and mix 0.25.
            const double alpha = static_cast<double>(square) / (kSamples * kSamples);
            const double mix = square ? static_cast<double>(strand) / square : 0;
            // Bottom-up rows, and premultiplied colour is not wanted: icons store straight alpha.
            std::uint8_t *out = &pixels[(static_cast<std::size_t>(size - 1 - row) * size + col) * 4];
            for (int c = 0; c < 3; ++c)
                out[2 - c] = static_cast<std::uint8_t>(std::lround(kAccent[c] + (kOnAccent[c] - kAccent[c]) * mix));
            out[3] = static_cast<std::uint8_t>(std::lround(alpha * 255));
        }
    }

    std::vector<std::uint8_t> image;
    auto put16 = [&](std::uint16_t v) {
        image.push_back(v & 0xFF);
        image.push_back(v >> 8);
    };
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            image.push_back((v >> (8 * i)) & 0xFF);
    };
    // Mask rows are one bit per pixel, padded to 32 pixels: a 16 px image needs 4 bytes per row.
    const std::uint32_t maskRow = ((size + 31) / 32) * 4;
    // A 40-byte BITMAPINFOHEADER follows: the width, then the doubled height covering image and
    // mask, one plane, 32 bits, no compression, the data size and four zero fields.
    put32(40);
    put32(size);
    put32(size * 2);
    put16(1);
    put16(32);
    put32(0);
    put32(static_cast<std::uint32_t>(pixels.size() + maskRow * size));
    put32(0);
    put32(0);
    put32(0);
    put32(0);
    image.insert(image.end(), pixels.begin(), pixels.end());
    image.insert(image.end(), maskRow * size, 0);
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon OUTPUT.ico\n");
        return 2;
    }
    std::vector<std::vector<std::uint8_t>> images;
    for (int size : kSizes)
        images.push_back(iconImage(size));

    std::vector<std::uint8_t> file;
    auto put8 = [&](std::uint8_t v) {
        file.push_back(v);
    };
    auto put16 = [&](std::uint16_t v) {
        put8(v & 0xFF);
        put8(v >> 8);
    };
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            put8((v >> (8 * i)) & 0xFF);
    };
    put16(0);
    put16(1);
    put16(static_cast<std::uint16_t>(kSizes.size()));
    // The first image follows the 6-byte header and the 16-byte entries: 6 + 16 × 9 = 150.
    std::uint32_t offset = 6 + 16 * kSizes.size();
    for (std::size_t i = 0; i < kSizes.size(); ++i) {
        put8(kSizes[i] >= 256 ? 0 : kSizes[i]); // 0 stands for 256
        put8(kSizes[i] >= 256 ? 0 : kSizes[i]);
        put8(0);
        put8(0);
        put16(1);
        put16(32);
        put32(static_cast<std::uint32_t>(images[i].size()));
        put32(offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const auto &image : images)
        file.insert(file.end(), image.begin(), image.end());

    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
    // A failed open or write gives 1.
    return out ? 0 : 1;
}
