// Anti-aliasing, searches along the columns: for the vertical edges (the
// boundary of a pixel with the one to its right, green of the edge texture),
// the run lengths upwards and downwards: in red and green, and in blue and
// alpha in the last pass (FINAL), which writes them beside the row results.
// s0: edges; s1: the previous pass (not in the first); vertex c16: texel
// mapping; c17: (0, 1 / h, 0, d / h); pixel c0.x: d / 255.
//@variants FIRST FINAL
#define EDGE_CHANNEL g
//@vertex
//@include postfx_quad.shi
//@pixel
//@include mlaa_search.shi
