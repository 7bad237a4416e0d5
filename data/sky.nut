// The colours of the sky and of the light on the land. The game calls
// get_sky_colors with the sun's angle from the zenith in degrees (0: overhead,
// 90: on the horizon, 180: straight below) whenever the sun moves or this
// file or the palette changes on disk, and expects ten [r, g, b] colours.
// Edit and save while the game runs: the sky follows within a second.

include("sky_palette.nut")

function get_sky_colors(zenith_angle) {
  local elevation = 90.0 - zenith_angle
  return sky_palette_at(elevation)
}
