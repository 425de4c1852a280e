/*
 * Chooses a caption text colour by measured contrast. Colours become luminances, two luminances a
 * ratio, and a text colour is scored by its lowest ratio over the backgrounds, so one bad spot
 * under the text is enough to bring the opposite colour into play.
 */
#include "caption/text_contrast.h"

#include <algorithm>
#include <cmath>

namespace tolvane {
namespace {

double Linear(int channel) {
    const double c = channel / 255.0;
    // Channel 10 gives 0.039 and is divided; 11 gives 0.043 and takes the power curve.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double WorstContrast(COLORREF text, std::span<const COLORREF> backgrounds) {
    // 21 is the highest ratio possible, 1.05 / 0.05, so an empty list scores 21 and the preferred
    // colour stays.
    double worst = 21.0;
    for (COLORREF background : backgrounds) worst = std::min(worst, ContrastRatio(text, background));
    return worst;
}

}  // namespace

double RelativeLuminance(COLORREF colour) {
    return 0.2126 * Linear(GetRValue(colour)) + 0.7152 * Linear(GetGValue(colour)) + 0.0722 * Linear(GetBValue(colour));
}

double ContrastRatio(COLORREF a, COLORREF b) {
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

COLORREF OppositeColour(COLORREF colour) {
    return RGB(255 - GetRValue(colour), 255 - GetGValue(colour), 255 - GetBValue(colour));
}

COLORREF ReadableTextColour(COLORREF preferred, std::span<const COLORREF> backgrounds) {
    const double kept = WorstContrast(preferred, backgrounds);
    if (kept >= kReadableContrast) return preferred;
    const COLORREF opposite = OppositeColour(preferred);
    return WorstContrast(opposite, backgrounds) > kept ? opposite : preferred;
}

}  // namespace tolvane
