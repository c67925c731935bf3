/*
 * Sizes a text from a remembered base, so repeated setting changes never compound.
 */
#include "frontend/ScaledText.hpp"

#include "frontend/Settings.hpp"

#include <algorithm>
#include <cmath>

void ScaledText::start() { apply(kelbrook::Settings::of(engine()).textScale()); }

void ScaledText::apply(float scale)
{
    if (!text) return;
    if (baseSize <= 0) baseSize = text->fontSize;
    // Base 20 at 1.2 gives 24.
    text->fontSize = std::max(1, static_cast<int>(std::lround(static_cast<float>(baseSize) * scale)));
}
