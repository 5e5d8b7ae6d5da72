/*
 * Writes a folder with an HTML table of the given images, a full PNG and a small JPEG of each
 * whose pixels can be read, and the bytes each holds in memory, as a device surface and as
 * textures. One pass over the images saves the pictures, builds the rows and adds up the totals;
 * the page is put together after it, because the grand total stands above the table. A picture
 * that fails leaves its row in place, and only the folder and the page decide the result.
 */
#include "app/ImageListDump.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "core/FileUtil.h"
#include "core/StringUtil.h"
#include "render/ImageFile.h"
#include "render/ImageSurface.h"
#include "render/TextureData.h"

namespace {

constexpr int kThumbSize = 64;

std::string Commas(int64_t value) {
    // The formatter is given an int, so a larger total is held at 2147483647 instead of wrapping
    // to a wrong or negative number.
    return WideToNarrow(FormatWithCommas(static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX))));
}

std::string MemoryCell(const char* label, int64_t bytes, const std::string& extra = {}) {
    // An empty cell, not a missing one, keeps the later columns in place.
    if (bytes <= 0) return "<TD>&nbsp;</TD>";
    return std::string("<TD>") + label + "<BR>" + extra + Commas(bytes) + " bytes</TD>";
}

const char* FormatName(platform::sw3d::Format format) {
    return format == platform::sw3d::kFormatA4R4G4B4 ? "A4R4G4B4" : "A8R8G8B8";
}

// Nearest-pixel reduction; only for a glance, so no filtering.
std::vector<uint32_t> Thumbnail(const uint32_t* bits, int width, int height, int& outW, int& outH) {
    // The longer side becomes 64 and the shape is kept: 256 x 64 gives scale 0.25 and 64 x 16. The
    // cap at 1.0 leaves smaller images at their own size.
    const double scale = std::min(1.0, double(kThumbSize) / std::max(width, height));
    outW = std::max(1, int(width * scale));
    // A very thin image would round down to nothing: 1000 x 4 has scale 0.064 and a height of
    // int(0.256) = 0, raised to 1.
    outH = std::max(1, int(height * scale));
    std::vector<uint32_t> out(size_t(outW) * size_t(outH));
    for (int y = 0; y < outH; ++y) {
        for (int x = 0; x < outW; ++x) {
            // Multiplying before dividing keeps the fraction: with height 64 and outH 16, y = 3
            // reads row 12. The row stays below height because y is below outH, and columns work
            // the same way.
            out[size_t(y) * outW + x] = bits[size_t(y * height / outH) * width + x * width / outW];
        }
    }
    return out;
}

}  // namespace

bool ImageListDump::Write(const std::string& folder, const std::vector<Image*>& images, std::time_t when) {
    // The safe delete: it refuses a folder that could be the wrong one and never follows a link.
    // An old dump that could not go is caught by the test below.
    (void)DeleteDirectoryTree(folder);
    std::error_code error;
    // create_directories also gives false when it made nothing, so the dump goes on only in a new
    // folder and old pictures never mix with new ones.
    if (std::filesystem::exists(folder, error) || !std::filesystem::create_directories(folder, error)) return false;

    std::string rows;
    int64_t totalBits = 0, totalSurface = 0, totalTexture = 0, totalSize = 0;
    int index = 0;
    for (Image* image : images) {
        auto* surface = dynamic_cast<ImageSurface*>(image);
        // Other kinds of image are left out of the table and the totals, and take no file number.
        if (!surface) continue;
        const int width = surface->GetWidth(), height = surface->GetHeight();
        const int64_t size = int64_t(width) * height * 4;
        // Asked before GetBits is called below, so the figures show the image as it was before the
        // dump read its pixels.
        const int64_t bits = surface->HasMemoryPixels() ? size : 0;
        const int64_t device = surface->DeviceSurface() ? size : 0;
        const TextureData* textures = surface->Textures();
        const int64_t texture = textures ? textures->Memory() : 0;
        totalSize += size;
        totalBits += bits;
        totalSurface += device;
        totalTexture += texture;

        const std::string picture = NarrowFormat("img%04d.png", index);
        const std::string thumb = NarrowFormat("thumb%04d.jpg", index);
        // Raised even when no picture can be written, so the file numbers follow the rows.
        ++index;
        int thumbW = 0, thumbH = 0;
        // The size test protects Thumbnail, which makes at least one pixel and would read it from
        // an image that has none.
        const uint32_t* pixels = width > 0 && height > 0 && surface->CanGetBits() ? surface->GetBits() : nullptr;
        if (pixels) {
            (void)WritePNGImage(folder + "/" + picture, width, height, pixels);
            const std::vector<uint32_t> small = Thumbnail(pixels, width, height, thumbW, thumbH);
            (void)WriteJPEGImage(folder + "/" + thumb, thumbW, thumbH, small.data());
        }
        // Without pixels the row still appears, with a 0 x 0 thumbnail, so that its memory is
        // listed. The names hold no spaces, so the attributes need no quotes.
        rows += "<TR><TD><A HREF=" + picture + "><IMG SRC=" + thumb + " WIDTH=" + std::to_string(thumbW) +
                " HEIGHT=" + std::to_string(thumbH) + "></A></TD>";
        rows += "<TD>" + NarrowFormat("%d x %d<BR>%s bytes", width, height, Commas(size).c_str()) + "</TD>";
        rows += MemoryCell("mBits", bits) + MemoryCell("DDSurface", device) +
                MemoryCell("Texture", texture, textures ? std::string(FormatName(textures->Format())) + "<BR>" : "");
        rows += "</TR>\n";
    }

    // Zeroed so that the heading is just empty if localtime gives null.
    char date[64] = {};
    if (const std::tm* local = std::localtime(&when)) {
        std::strftime(date, sizeof(date), "%a %b %e %H:%M:%S %Y\n", local);  // the ctime form
    }

    std::string page = "<HTML><BODY BGCOLOR=EEEEFF><CENTER><FONT SIZE=+2><B>";
    page += date;
    page += "</B></FONT><BR>\n";
    // This adds up memory in use. The first figure of the Totals row is instead width x height x 4
    // over the listed images, whether or not those bytes are held anywhere.
    page += "Total ImageSurface Allocation: " + Commas(totalBits + totalSurface + totalTexture) + " bytes<BR>";
    page += "</B></FONT><BR>";
    page += "<TABLE BORDER=1 CELLSPACING=0 CELLPADDING=4>\n";
    page += rows;
    page += "<TR><TD>Totals</TD><TD>" + Commas(totalSize) + " bytes</TD>" + MemoryCell("mBits", totalBits) +
            MemoryCell("DDSurface", totalSurface) + MemoryCell("Texture", totalTexture) + "</TR>\n";
    page += "</TABLE></CENTER></BODY></HTML>";

    std::ofstream out(folder + "/imagelist.html", std::ios::binary);
    out << page;
    // The stream buffers its output, so a write error such as a full disk may show only at the
    // flush; the state is read after it.
    return bool(out.flush());
}
