/*
 * Loads a glyph-grid image, measures each glyph, uploads the picture to a texture, then draws
 * text, rectangles and a progress screen as textured quads batched in one dynamic vertex buffer.
 * All state lives in one file-local struct: the metrics, the current text style with a push/pop
 * stack, the device objects and the open batch. Drawing goes through a TextBackend, the device one
 * by default and replaceable by tests; beginText, the draw calls and endText must come in that
 * order, and emitQuad flushes and relocks when the buffer fills. loadFont reads the screen size
 * for the scale and must run before text is drawn on the device.
 */
#include "font/font.h"

#include <cmath>
#include <cstring>

#include "cont/dynArray.h"
#include "misc/log.h"
#include "misc/tga.h"
#include "misc/utils.h"
#include "render/d3d_render.h"

namespace {

constexpr int ALPHA_TEST_REFERENCE = 1;
constexpr int SOLID_TEXEL = -1;  // wraps to the opaque corner of the image
constexpr int PROGRESS_BAR_HEIGHT_UNITS = 3;

struct FontState {
  FontMetrics metrics;
  bool measured;
  dynArray<uint32_t> image;  // kept from load until the texture holds it
  TextStyle style;
  dynArray<TextStyle> styleStack;

  TextureHandle texture;
  ShaderHandle shader;
  BufferHandle vertexBuffer;
  VertexDeclHandle vertexDecl;

  // The open batch.
  FontVertex* vbPtr;
  int quadCount;

  char progressText[PROGRESS_TEXT_SIZE];
  float progressFraction;
};

// The progress fraction starts at -1, which draws no bar until show_progress gives a fraction of
// zero or more.
FontState g_font = {{}, false, {}, {0, 0, 1}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, 0, {}, -1.0f};

// Short2 pixel position at offset 0, colour at 4 and short2 texel coordinates at 8, so vertices
// carry whole pixels and whole texels.
const VertexElement FONT_ELEMENTS[] = {
    {0, 0, VET_SHORT2, VEU_POSITION, 0},
    {4, 0, VET_D3DCOLOR, VEU_COLOR, 0},
    {8, 0, VET_SHORT2, VEU_TEXCOORD, 0},
    {0, VERTEX_ELEMENT_END, 0, 0, 0},
};

// ---- the render layer behind the batch -------------------------------------

void deviceBeginState() {
  const float w = (float)screen_width(), h = (float)screen_height();
  set_vertex_declaration(g_font.vertexDecl);
  set_stream(0, g_font.vertexBuffer, 0, FONT_VERTEX_BYTES);
  set_shader(g_font.shader);
  set_texture(0, g_font.texture);
  // Per-axis scale and offset from the screen size (2/w and 2/h, and -1 shifted by half a pixel),
  // with the reciprocal image size in c17 turning texel units into texture coordinates.
  const float c16[4] = {2.0f / w, 2.0f / h, -1.0f - 0.5f / w, 0.5f / h - 1.0f};
  const float c17[4] = {1.0f / (float)g_font.metrics.imageWidth, 1.0f / (float)g_font.metrics.imageHeight, 0, 0};
  set_vs_constants(16, c16, 1);
  set_vs_constants(17, c17, 1);
  set_cull(false);
  set_depth_test(false);
  set_depth_write(false);
  set_alpha_blend();
  set_alpha_test(ALPHA_TEST_REFERENCE);
  // Point sampling keeps glyph texels from blending with their neighbours; wrap addressing is what
  // sends SOLID_TEXEL's -1 back into the image.
  set_texture_filter(0, false);
  set_texture_address(0, TEX_ADDRESS_WRAP);
}

FontVertex* deviceLock() { return (FontVertex*)lock_buffer(g_font.vertexBuffer); }

void deviceUnlockAndDraw(int quads) {
  unlock_buffer(g_font.vertexBuffer);
  // Each quad is two triangles.
  if (quads > 0) draw_prim(D3DPT_TRIANGLELIST, 0, quads * 2);
}

void deviceEndState() {
  set_cull(true);
  set_depth_test(true);
  set_depth_write(true);
  set_alpha_test(0);
  set_blend_off();
  // Puts back the cull, depth, alpha-test, blend and filtering state that deviceBeginState
  // changed.
  set_texture_filter(0, true);
}

void deviceScreenSize(int* w, int* h) {
  *w = screen_width();
  *h = screen_height();
}

void deviceClearAndTarget(uint32_t argb) {
  set_back_buffer_target();
  clear_color(argb);
}

const TextBackend DEVICE_BACKEND = {deviceBeginState, deviceLock, deviceUnlockAndDraw, deviceEndState,
                                    deviceScreenSize, deviceClearAndTarget, render_message_frame};
const TextBackend* g_backend = &DEVICE_BACKEND;

// ---- batch ------------------------------------------------------------------

inline int16_t i16(int v) { return (int16_t)v; }

void emitQuad(int x0, int y0, int x1, int y1, int u0, int v0, int u1, int v1, uint32_t argb) {
  const FontVertex* vbPtr = g_font.vbPtr;
  ASSERT(vbPtr);
  // A full buffer is drawn and relocked before writing, so a batch never holds more than
  // FONT_MAX_QUADS quads.
  if (g_font.quadCount >= FONT_MAX_QUADS) flushText();
  FontVertex* v = g_font.vbPtr + g_font.quadCount * FONT_QUAD_VERTICES;
  const FontVertex a = {i16(x0), i16(y0), argb, i16(u0), i16(v0)};
  const FontVertex b = {i16(x1), i16(y0), argb, i16(u1), i16(v0)};
  const FontVertex c = {i16(x1), i16(y1), argb, i16(u1), i16(v1)};
  const FontVertex d = {i16(x0), i16(y1), argb, i16(u0), i16(v1)};
  // Six vertices per quad: triangles a-b-c and a-c-d share the a-c diagonal.
  v[0] = a;
  v[1] = b;
  v[2] = c;
  v[3] = a;
  v[4] = c;
  v[5] = d;
  g_font.quadCount++;
}

// Glyph width in texels times the scale plus spacing; at scale 2 a glyph from column 3 to 8 is 6
// wide, giving 12 plus charSpacing.
int charAdvance(const GlyphRect& g, const TextStyle& s) { return s.scale * (g.right - g.left + 1) + s.charSpacing; }

}  // namespace

// ---- metrics ------------------------------------------------------------------

int fontScaleFor(int backBufferHeight, int glyphUnit) {
  if (glyphUnit <= 0) return 1;
  // Integer division, at least 1, and 1 for a glyph unit of zero or less.
  const int s = backBufferHeight / (glyphUnit * FONT_SCALE_LINES);
  return s < 1 ? 1 : s;
}

void loadFontImage(const char* fileName) {
  int w = 0, h = 0;
  g_font.image.clear();
  if (!loadTgaFile(fileName, w, h, g_font.image)) fatal("can't load font.tga");
  // Both sides must divide into the grid, or the glyph cells would not line up.
  if (w % FONT_GRID != 0 || h % FONT_GRID != 0) fatal("expected 16x16 font grid in font.tga, got %dx%d image", w, h);
  measureGlyphs(g_font.image.begin(), w, h, g_font.metrics);
  g_font.measured = true;
}

void loadFont() {
  loadFontImage(FONT_FILE_NAME);
  // The scale is computed from the backend's screen size before the texture is created.
  rescaleFont();
  const int w = g_font.metrics.imageWidth, h = g_font.metrics.imageHeight;
  g_font.texture = create_managed_texture(w, h);
  if (!g_font.texture) fatal("can't create font texture");
  int pitch = 0;
  uint8_t* ptr = (uint8_t*)lock_texture(g_font.texture, true, &pitch);
  ASSERT(ptr);
  // Rows are copied one at a time because the texture pitch can be wider than the image's w*4
  // bytes per row.
  for (int y = 0; y < h; y++) memcpy(ptr + (size_t)y * pitch, g_font.image.begin() + (size_t)y * w, (size_t)w * 4);
  unlock_texture(g_font.texture);
  g_font.vertexDecl = create_vertex_declaration(FONT_ELEMENTS);
  g_font.shader = load_shader("font.sh", nullptr);
  g_font.vertexBuffer = create_vertex_buffer(FONT_BUFFER_BYTES, BUFFER_DYNAMIC);
  if (!g_font.vertexBuffer) fatal("can't create font vertex buffer");
  // The texture holds the picture now; the metrics are all that is kept.
  g_font.image = dynArray<uint32_t>();
}

void rescaleFont() {
  int w = 0, h = 0;
  g_backend->screenSize(&w, &h);
  g_font.style.scale = fontScaleFor(h, g_font.metrics.cellHeight);
  logLine("font scale: %d", g_font.style.scale);
}

void releaseFont() {
  // A batch left open by a fatal error in the middle of a frame.
  if (g_font.vbPtr && g_font.vertexBuffer) unlock_buffer(g_font.vertexBuffer);
  g_font.vbPtr = nullptr;
  g_font.quadCount = 0;
  if (g_font.vertexBuffer) release_buffer(g_font.vertexBuffer);
  if (g_font.shader) release_shader(g_font.shader);
  if (g_font.texture) release_texture(g_font.texture);
  g_font.vertexBuffer = nullptr;
  g_font.shader = nullptr;
  g_font.texture = nullptr;
  g_font.vertexDecl = nullptr;  // declarations live in the layer's table
  g_font.image = dynArray<uint32_t>();
  g_font.styleStack = dynArray<TextStyle>();
}

const FontMetrics& fontMetrics() { return g_font.metrics; }
int fontGlyphUnit() { return g_font.metrics.cellHeight; }
TextStyle& textStyle() { return g_font.style; }

void pushTextStyle() { g_font.styleStack.push(g_font.style); }

void popTextStyle() {
  const int num = g_font.styleStack.count();
  // Popping needs a matching earlier push.
  ASSERT(num>0);
  g_font.style = g_font.styleStack.pop();
}

void setTextBackend(const TextBackend* backend) { g_backend = backend ? backend : &DEVICE_BACKEND; }
bool textBatchOpen() { return g_font.vbPtr != nullptr; }

// ---- batch ------------------------------------------------------------------

void beginText() {
  const FontVertex* vbPtr = g_font.vbPtr;
  ASSERT(!vbPtr);
  g_backend->beginState();
  g_font.vbPtr = g_backend->lock();
  g_font.quadCount = 0;
  ASSERT(g_font.vbPtr);
}

void flushText() {
  const FontVertex* vbPtr = g_font.vbPtr;
  ASSERT(vbPtr);
  // Draws what has been written and relocks; the quads that follow start again at the start of the
  // buffer.
  g_backend->unlockAndDraw(g_font.quadCount);
  g_font.quadCount = 0;
  g_font.vbPtr = g_backend->lock();
  ASSERT(g_font.vbPtr);
}

void endText() {
  const FontVertex* vbPtr = g_font.vbPtr;
  ASSERT(vbPtr);
  g_backend->unlockAndDraw(g_font.quadCount);
  g_font.quadCount = 0;
  g_font.vbPtr = nullptr;
  g_backend->endState();
}

// ---- text -------------------------------------------------------------------

void measureText(const char* text, int length, int* width, int* height) {
  const TextStyle& s = g_font.style;
  const int lineHeight = s.scale * g_font.metrics.cellHeight;
  // A negative length means the text is NUL-terminated.
  if (length < 0) length = (int)strlen(text);
  int widest = 0, line = 0, h = 0;
  for (int i = 0; i < length; i++) {
    const uint8_t c = (uint8_t)text[i];
    // Each line feed adds a line height plus spacing; "ab\ncd" is 2*lineHeight + lineSpacing tall,
    // "ab\n" only lineHeight + lineSpacing.
    if (c == '\n') {
      if (line > widest) widest = line;
      line = 0;
      h += lineHeight + s.lineSpacing;
    } else {
      // The byte value indexes the glyph table, so bytes above 127 use their own entries.
      line += charAdvance(g_font.metrics.glyphs[c], s);
    }
  }
  if (line > widest) widest = line;
  // The last line counts only when something follows the last line feed.
  if (length > 0 && text[length - 1] != '\n') h += lineHeight;
  *width = widest;
  *height = h;
}

void drawText(const char* text, int length, int x, int y, int hAlign, int vAlign, uint32_t argb) {
  if (length < 0) length = (int)strlen(text);
  int w = 0, h = 0;
  measureText(text, length, &w, &h);
  const TextStyle& s = g_font.style;
  const int ch = g_font.metrics.cellHeight;
  // With w = 100, hAlign -1 starts at x, 0 at x - 50 and 1 at x - 100.
  const int originX = x - (hAlign + 1) * w / 2;
  int penX = originX;
  // Each later line goes to a smaller y; for one line with h = scale*ch = 32, no line spacing and
  // vAlign 0, penY = y - 16, so the quad spans y - 16 to y + 16, centred on y.
  int penY = y + s.lineSpacing + h - h * (vAlign + 1) / 2 - s.scale * ch;
  // The shift halves the alpha and clears the colour: alpha 0xFF gives 0x7F000000.
  const uint32_t shadow = ((argb >> 25) << 24);  // black, half the alpha
  for (int i = 0; i < length; i++) {
    const uint8_t c = (uint8_t)text[i];
    if (c == '\n') {
      penY -= s.scale * ch + s.lineSpacing;
      penX = originX;
      continue;
    }
    const GlyphRect& g = g_font.metrics.glyphs[c];
    // NUL and space emit no quads but still advance the pen.
    if (c != 0 && c != ' ') {
      const int x1 = penX + s.scale * (g.right - g.left), y1 = penY + s.scale * ch;
      // The shadow is offset by +1 in x and -1 in y and emitted first, so the glyph is drawn over
      // it.
      emitQuad(penX + 1, penY - 1, x1 + 1, y1 - 1, g.left, g.top, g.right, g.bottom, shadow);
      emitQuad(penX, penY, x1, y1, g.left, g.top, g.right, g.bottom, argb);
    }
    penX += charAdvance(g, s);
  }
}

void drawRect(int x0, int y0, int x1, int y1, uint32_t argb) {
  emitQuad(x0, y0, x1, y1, SOLID_TEXEL, SOLID_TEXEL, SOLID_TEXEL, SOLID_TEXEL, argb);
}

void drawFrame(int x0, int y0, int x1, int y1, uint32_t argb) {
  // Four one-pixel strips along the inside of the rectangle's edges.
  drawRect(x0, y0, x1, y0 + 1, argb);
  drawRect(x0, y1 - 1, x1, y1, argb);
  drawRect(x0, y0, x0 + 1, y1, argb);
  drawRect(x1 - 1, y0, x1, y1, argb);
}

// ---- progress screen ----------------------------------------------------------

void drawProgressScreen() {
  int w = 0, h = 0;
  g_backend->screenSize(&w, &h);
  g_backend->clearAndTarget(PROGRESS_BACKGROUND);
  beginText();
  drawText(g_font.progressText, -1, w / 2, h / 4, 0, 0, 0xFFFFFFFF);
  if (g_font.progressFraction >= 0) {
    // The bar is a quarter of the width, centred; w = 1280 gives b = 320 and x = 480.
    const int b = w / 4, x = (w - b) / 2;
    const int su = g_font.style.scale * g_font.metrics.cellHeight * PROGRESS_BAR_HEIGHT_UNITS;
    const int y = h / 4 - su;
    // Fractions above 1 draw a full bar; negative ones never reach here.
    float f = g_font.progressFraction > 1.0f ? 1.0f : g_font.progressFraction;
    drawRect(x, y, x + b, y + su / 2, PROGRESS_BAR_BACK);
    drawRect(x, y, x + (int)std::lround(b * f), y + su / 2, PROGRESS_BAR_FILL);
  }
  endText();
}

void show_progress(const char* text, float fraction) {
  const size_t l = strlen(text ? text : "");
  const size_t BS = PROGRESS_TEXT_SIZE;
  // The text and its terminator must fit in PROGRESS_TEXT_SIZE bytes.
  ASSERT(l<BS);
  memcpy(g_font.progressText, text ? text : "", l + 1);
  g_font.progressFraction = fraction;
  // Nothing to draw with before the font is loaded (or after its release).
  if (!g_font.vertexBuffer && g_backend == &DEVICE_BACKEND) return;
  // The backend presents a frame that it draws by calling drawProgressScreen.
  g_backend->presentMessage(drawProgressScreen);
}

const char* progressText() { return g_font.progressText; }
float progressFraction() { return g_font.progressFraction; }
