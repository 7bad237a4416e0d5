// Key colours of the sky by the sun's elevation above the horizon, and their
// blending. Every key lists the ten colours that get_sky_colors returns:
//   0 sunlight on the land        5 horizon towards the sun
//   1 sky light on the land       6 the sun's disc
//   2 light bounced from ground   7 haze that distant land fades into
//   3 sky at the zenith           8 [haze density, sun radius deg, glow sharpness]
//   4 horizon away from the sun   9 sky straight below (nearer the horizon the haze)
// Colours are linear RGB; the sun's disc and light may exceed 1.

SKY_KEYS <- [
  // Deep night: the sun far below the horizon.
  { elevation = -90.0, colors = [
    [0.0, 0.0, 0.0], [0.030, 0.040, 0.080], [0.010, 0.012, 0.022],
    [0.010, 0.020, 0.070], [0.020, 0.030, 0.070], [0.020, 0.030, 0.070],
    [0.0, 0.0, 0.0], [0.015, 0.020, 0.045], [0.25, 0.6, 8.0], [0.010, 0.012, 0.028] ] },
  // End of twilight.
  { elevation = -18.0, colors = [
    [0.0, 0.0, 0.0], [0.034, 0.044, 0.090], [0.011, 0.013, 0.024],
    [0.012, 0.022, 0.080], [0.024, 0.034, 0.080], [0.028, 0.034, 0.085],
    [0.0, 0.0, 0.0], [0.018, 0.024, 0.050], [0.25, 0.6, 8.0], [0.011, 0.013, 0.030] ] },
  // Blue hour: a deep blue sky with the last red on the sun's side.
  { elevation = -6.0, colors = [
    [0.0, 0.0, 0.0], [0.06, 0.07, 0.14], [0.020, 0.020, 0.035],
    [0.035, 0.055, 0.16], [0.09, 0.10, 0.20], [0.30, 0.12, 0.10],
    [0.0, 0.0, 0.0], [0.05, 0.05, 0.09], [0.30, 0.7, 4.0], [0.025, 0.025, 0.045] ] },
  // Sunset: the sun on the horizon, red-orange light and glow.
  { elevation = 0.0, colors = [
    [0.95, 0.34, 0.10], [0.20, 0.15, 0.20], [0.09, 0.05, 0.04],
    [0.10, 0.15, 0.34], [0.42, 0.32, 0.40], [1.25, 0.42, 0.12],
    [5.0, 1.6, 0.45], [0.46, 0.28, 0.24], [0.55, 0.9, 2.5], [0.16, 0.10, 0.10] ] },
  // Golden hour: warm light, a warm horizon under a blue sky.
  { elevation = 8.0, colors = [
    [1.35, 0.85, 0.45], [0.30, 0.31, 0.42], [0.15, 0.11, 0.07],
    [0.13, 0.25, 0.52], [0.70, 0.62, 0.56], [1.15, 0.72, 0.38],
    [6.5, 4.2, 2.2], [0.72, 0.60, 0.50], [0.50, 0.75, 3.0], [0.30, 0.26, 0.24] ] },
  // Morning and afternoon.
  { elevation = 25.0, colors = [
    [1.50, 1.32, 1.08], [0.32, 0.40, 0.58], [0.17, 0.15, 0.11],
    [0.12, 0.28, 0.62], [0.60, 0.70, 0.85], [0.90, 0.86, 0.76],
    [8.0, 7.2, 6.0], [0.62, 0.70, 0.82], [0.40, 0.6, 5.0], [0.34, 0.35, 0.36] ] },
  // High sun.
  { elevation = 55.0, colors = [
    [1.62, 1.56, 1.44], [0.34, 0.44, 0.66], [0.18, 0.16, 0.12],
    [0.09, 0.24, 0.66], [0.55, 0.70, 0.92], [0.72, 0.80, 0.94],
    [9.0, 8.6, 8.0], [0.60, 0.70, 0.86], [0.35, 0.6, 7.0], [0.32, 0.34, 0.36] ] },
  // Noon: the sun overhead, a deep blue zenith.
  { elevation = 90.0, colors = [
    [1.65, 1.60, 1.50], [0.35, 0.46, 0.70], [0.18, 0.16, 0.12],
    [0.07, 0.21, 0.66], [0.52, 0.68, 0.92], [0.60, 0.74, 0.94],
    [9.0, 8.8, 8.4], [0.58, 0.69, 0.86], [0.32, 0.6, 8.0], [0.30, 0.33, 0.36] ] },
]

function sky_clamp(x, lo, hi) {
  if (x < lo) return lo
  if (x > hi) return hi
  return x
}

// A soft blend between two keys rather than a kink at each one.
function sky_smooth(t) { return t * t * (3.0 - 2.0 * t) }

function sky_mix(a, b, t) {
  return [a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t]
}

// The ten colours for a sun at this elevation (degrees, -90 to 90).
function sky_palette_at(elevation) {
  local e = sky_clamp(elevation, -90.0, 90.0)
  local keys = ::SKY_KEYS
  local i = 0
  while (i < keys.len() - 2 && e > keys[i + 1].elevation) i++
  local k0 = keys[i]
  local k1 = keys[i + 1]
  local t = sky_smooth(sky_clamp((e - k0.elevation) / (k1.elevation - k0.elevation), 0.0, 1.0))
  local colors = []
  foreach (n, c in k0.colors) colors.append(sky_mix(c, k1.colors[n], t))
  return colors
}
