#pragma once

// The unit in which the windows' layout tables and the composition measure: 15 twips to a pixel.
inline constexpr int TwipsPerPixel = 15;
