#include "qr_code.h"

#include <qrcodegen.hpp>

namespace {

constexpr int kQuietZone = 4;

// Indexed by the upper module drawn, then the lower: blank, lower half
// block, upper half block, full block.
const char* const kBlocks[2][2] = {{" ", "\xE2\x96\x84"}, {"\xE2\x96\x80", "\xE2\x96\x88"}};

}  // namespace

std::vector<std::string> qrCodeRows(const std::string& text, Ink ink) {
    const qrcodegen::QrCode code = qrcodegen::QrCode::encodeText(text.c_str(), qrcodegen::QrCode::Ecc::MEDIUM);
    const int size = code.getSize();
    auto drawn = [&](int x, int y) {
        bool dark = code.getModule(x, y);  // false outside the code
        return dark == (ink == Ink::Dark);
    };
    std::vector<std::string> rows;
    for (int y = -kQuietZone; y < size + kQuietZone; y += 2) {
        std::string row;
        for (int x = -kQuietZone; x < size + kQuietZone; ++x) row += kBlocks[drawn(x, y)][drawn(x, y + 1)];
        rows.push_back(row);
    }
    return rows;
}
