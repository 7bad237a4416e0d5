// Anti-aliasing, searches along the rows: for the horizontal edges (the
// boundary of a pixel with the one below it, red of the edge texture), the
// run lengths to the left (red) and to the right (green).
// s0: edges; s1: the previous pass (not in the first); vertex c16: texel
// mapping; c17: (1 / w, 0, d / w, 0); pixel c0.x: d / 255.
//@variants FIRST
#define EDGE_CHANNEL r
//@vertex
//@include postfx_quad.shi
//@pixel
//@include mlaa_search.shi
