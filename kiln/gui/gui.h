// The GUI library: a small retained-mode element tree shared by both programs.
//
// Elements hold boxes, colours, borders and a text label; per-element event
// handlers with interest masks receive events routed along the tree; named
// behaviours ("button", "solidBox") attach handlers; a GuiScreen turns the
// app frame's input queue into hover, press, release and command events and
// draws the tree through an abstract renderer (IGuiRenderer), so the whole
// library runs without a window. Sizes and rectangles come from layout.h.
//
// Coordinates are pixels with the origin at the top left and y down.
// Rectangles and four-sided values are ordered top, left, right, bottom.
// Elements are created with new; a parent owns its children, a screen owns
// its root.
#pragma once
#include <cstdint>

#include "app/input.h"
#include "cont/dynArray.h"

// ---- lengths (resolved by layout.h) ------------------------------------------

enum GuiLenMode : int32_t {
  GUI_LEN_AUTO = 0,       // the caller's default (content size for width and height)
  GUI_LEN_PIXELS = 1,
  GUI_LEN_UNITS = 2,      // value x the screen's unit (renderer unit x scale)
  GUI_LEN_PERCENT_W = 3,  // percent of the reference (parent content) width
  GUI_LEN_PERCENT_H = 4,  // percent of the reference height
};

struct GuiLen {
  float value = 0;
  int32_t mode = GUI_LEN_UNITS;
};

constexpr GuiLen guiAuto() { return GuiLen{0, GUI_LEN_AUTO}; }
constexpr GuiLen guiPixels(float v) { return GuiLen{v, GUI_LEN_PIXELS}; }
constexpr GuiLen guiUnits(float v) { return GuiLen{v, GUI_LEN_UNITS}; }
constexpr GuiLen guiPercentW(float v) { return GuiLen{v, GUI_LEN_PERCENT_W}; }
constexpr GuiLen guiPercentH(float v) { return GuiLen{v, GUI_LEN_PERCENT_H}; }

enum GuiSide : int { GUI_TOP = 0, GUI_LEFT = 1, GUI_RIGHT = 2, GUI_BOTTOM = 3, GUI_SIDES = 4 };

struct GuiRect {
  float top = 0, left = 0, right = 0, bottom = 0;
};

// ---- events ------------------------------------------------------------------

// Each kind of event has one mask bit; handlers and elements listen by mask.
enum GuiEventMask : uint32_t {
  GUI_EV_COMMAND = 1,
  GUI_EV_HITTEST = 2,
  GUI_EV_KEY = 4,           // key down or key up
  GUI_EV_ENTER = 16,        // pointer entered
  GUI_EV_LEAVE = 32,        // pointer left
  GUI_EV_BUTTON_UP = 64,
  GUI_EV_BUTTON_DOWN = 128,
  GUI_EV_MOVE = 256,
  GUI_EV_WHEEL = 512,
  GUI_EV_SHOWHIDE = 1024,   // an element's hidden flag changed
};
constexpr uint32_t GUI_EV_INPUT_MASK =
    GUI_EV_KEY | GUI_EV_ENTER | GUI_EV_LEAVE | GUI_EV_BUTTON_UP | GUI_EV_BUTTON_DOWN | GUI_EV_MOVE | GUI_EV_WHEEL;

// How sendEvent walks the tree.
enum GuiRouting : int {
  GUI_ROUTE_ANCESTORS = 0,  // the outermost ancestor first, down to the element
  GUI_ROUTE_BUBBLE = 1,     // the element, then up through its ancestors
  GUI_ROUTE_DIRECT = 2,     // the element only
  GUI_ROUTE_BROADCAST = 3,  // the element, then its subtree in order
};

// What a handler answers.
enum GuiHandled : int {
  GUI_NOT_HANDLED = 0,
  GUI_HANDLED = 1,       // handled: stop
  GUI_HANDLED_SKIP = 2,  // in broadcasts: handled, do not descend into the children
};

class GuiElement;

struct GuiEvent {
  explicit GuiEvent(uint32_t typeMask) : type(typeMask) {}
  virtual ~GuiEvent() = default;
  uint32_t type;
};

struct GuiCommandEvent : GuiEvent {
  GuiCommandEvent() : GuiEvent(GUI_EV_COMMAND) {}
  int32_t command = 0;
  int32_t value = 0;  // the mouse button code 1, 2 or 4 that clicked
  GuiElement* source = nullptr;
};

struct GuiHittestEvent : GuiEvent {
  GuiHittestEvent(float px, float py) : GuiEvent(GUI_EV_HITTEST), x(px), y(py) {}
  float x, y;
  GuiElement* result = nullptr;
};

// Every input kind (the type mask says which); carries the whole record.
struct GuiInputEvent : GuiEvent {
  GuiInputEvent() : GuiEvent(0) {}
  InputEvent input{};
};

struct GuiNotifyEvent : GuiEvent {
  explicit GuiNotifyEvent(GuiElement* e) : GuiEvent(GUI_EV_SHOWHIDE), element(e) {}
  GuiElement* element;
};

// ---- handlers and behaviours -------------------------------------------------

class GuiEventHandler {
 public:
  explicit GuiEventHandler(uint32_t interestMask) : mask(interestMask) {}
  // Returns a GuiHandled value.
  virtual int handleEvent(GuiEvent* event, GuiElement* element, int routing) = 0;
  virtual void attach(GuiElement* element) = 0;
  virtual void detach(GuiElement* element) = 0;
  virtual ~GuiEventHandler() = default;

  uint32_t mask;
};

// Switches a button between its ".normal", ".over" and ".pressed" children
// (any may be missing) and sends a command event when it is clicked. One per
// button; deletes itself when detached.
class ButtonEventHandler : public GuiEventHandler {
 public:
  static constexpr uint32_t MASK = GUI_EV_SHOWHIDE | GUI_EV_BUTTON_DOWN | GUI_EV_BUTTON_UP | GUI_EV_LEAVE | GUI_EV_ENTER;
  ButtonEventHandler() : GuiEventHandler(MASK) {}
  int handleEvent(GuiEvent* event, GuiElement* element, int routing) override;
  void attach(GuiElement* element) override;
  void detach(GuiElement* element) override;

  enum State { NORMAL = 0, OVER = 1, PRESSED = 2 };
  void showState(State state);

  GuiElement* owner = nullptr;
  GuiElement* states[3] = {};  // normal, over, pressed
};

// Claims hit tests inside the element's box and borders. One shared instance
// (guiHittestHandler()) serves every element.
class GuiHittestHandler : public GuiEventHandler {
 public:
  GuiHittestHandler() : GuiEventHandler(GUI_EV_HITTEST) {}
  int handleEvent(GuiEvent* event, GuiElement* element, int routing) override;
  void attach(GuiElement*) override {}
  void detach(GuiElement*) override {}
  virtual bool contains(GuiElement* element, float x, float y);
};
GuiHittestHandler* guiHittestHandler();

class GuiBehaviour {
 public:
  virtual const char* name() = 0;
  virtual void attach(GuiElement* element) = 0;
  virtual ~GuiBehaviour() = default;
};

class ButtonBehaviour : public GuiBehaviour {
 public:
  const char* name() override { return "button"; }
  void attach(GuiElement* element) override;  // a new ButtonEventHandler at the end
};

class SolidBoxBehaviour : public GuiBehaviour {
 public:
  const char* name() override { return "solidBox"; }
  void attach(GuiElement* element) override;  // the shared hit-test handler at the end
};

ButtonBehaviour* guiButtonBehaviour();
SolidBoxBehaviour* guiSolidBoxBehaviour();

// The process-wide registry: behaviours in order of registration, no duplicates.
constexpr int MAX_GUI_BEHAVIOURS = 16;
void registerBehaviour(GuiBehaviour* behaviour);
void unregisterBehaviour(GuiBehaviour* behaviour);
// Case-insensitive; null when unknown.
GuiBehaviour* findBehaviour(const char* name);
// "solidBox", then "button": what both programs register at start.
void registerStandardBehaviours();

// ---- elements ------------------------------------------------------------------

constexpr int GUI_NAME_SIZE = 64;
constexpr int GUI_TEXT_SIZE = 256;
constexpr uint8_t GUI_FLAG_HIDDEN = 1;
constexpr uint32_t GUI_DEFAULT_BORDER_COLOR = 0xFF808080;
constexpr uint32_t GUI_DEFAULT_TEXT_COLOR = 0xFFFFFFFF;

class GuiElement {
 public:
  GuiElement();
  // Detaches from the parent, destroys the children (last first) and
  // detaches the handlers (last first).
  ~GuiElement();
  GuiElement(const GuiElement&) = delete;
  GuiElement& operator=(const GuiElement&) = delete;

  // Depth-first pre-order from this element itself; exact, case-sensitive.
  GuiElement* findChild(const char* childName);
  // Position: negative counts from the end (-1 appends), clamped.
  void addChild(GuiElement* child, int position = -1);
  void addHandler(GuiEventHandler* handler, int position = -1);
  // Removes the last occurrence (nothing when absent).
  void removeHandler(GuiEventHandler* handler);
  // Unknown names do nothing; the case of the name is ignored.
  void addBehaviour(const char* behaviourName);
  // A change broadcasts a shown-or-hidden event into the subtree.
  void setHidden(bool hidden);
  bool isHidden() const { return (flags & GUI_FLAG_HIDDEN) != 0; }
  // Neither this element nor an ancestor is hidden.
  bool isShown() const;

  // Texts longer than their buffers are assertion failures.
  void setName(const char* newName);
  void setText(const char* newText);
  void setBorderColors(uint32_t topLeft, uint32_t bottomRight);
  void setBorders(GuiLen all);
  void setMargins(GuiLen top, GuiLen left, GuiLen right, GuiLen bottom);
  void setPaddings(GuiLen top, GuiLen left, GuiLen right, GuiLen bottom);

  // Results of the layout.
  GuiRect contentRect;
  GuiRect boxRect;
  GuiRect allocRect;
  float borderWidth[GUI_SIDES] = {};

  char name[GUI_NAME_SIZE] = {};
  GuiElement* parent = nullptr;
  dynArray<GuiElement*> children;

  uint32_t bgColor = 0;  // 0: no background
  uint32_t borderColor[GUI_SIDES] = {GUI_DEFAULT_BORDER_COLOR, GUI_DEFAULT_BORDER_COLOR,
                                     GUI_DEFAULT_BORDER_COLOR, GUI_DEFAULT_BORDER_COLOR};
  char text[GUI_TEXT_SIZE] = {};
  uint32_t textColor = GUI_DEFAULT_TEXT_COLOR;  // 0: text not drawn
  uint8_t textSize = 1;                         // times the screen's scale
  int8_t hAlign = 0;                            // -1 left, 0 centre, 1 right
  int8_t vAlign = 0;                            // -1 top, 0 centre, 1 bottom
  uint8_t flags = 0;

  // Layout lengths.
  GuiLen width = guiAuto(), height = guiAuto();
  GuiLen xOffset, yOffset;
  GuiLen padding[GUI_SIDES], border[GUI_SIDES], margin[GUI_SIDES];

  dynArray<GuiEventHandler*> handlers;
  uint32_t interestMask = 0;  // OR of the handlers' masks
  int32_t command = 0;        // carried by a button's command event
};

// ---- delivery, routing, hit testing --------------------------------------------

// Asks the element's handlers in order (those whose mask shares a bit with
// the event); the first non-zero answer. The handlers are told the routing.
int deliver(GuiEvent* event, GuiElement* element, int routing = GUI_ROUTE_DIRECT);
// Routes by a GuiRouting mode; a missing element gives 0.
int sendEvent(GuiEvent* event, GuiElement* element, int routing, GuiElement* stop = nullptr);
// The element that claims the point: the root first, then its subtree in
// order; the earlier of two overlapping siblings wins; null when none claims.
GuiElement* hitTest(GuiElement* root, float x, float y);

// ---- renderer and screen ---------------------------------------------------------

class IGuiRenderer {
 public:
  virtual int width() = 0;
  virtual int height() = 0;
  virtual int unit() = 0;  // base unit in pixels (the font's glyph unit)
  virtual void fillRect(float x0, float y0, float x1, float y1, uint32_t argb) = 0;
  virtual void frameRect(float x0, float y0, float x1, float y1, uint32_t argb) = 0;
  // Anchored at (x, y) by the alignments (-1 left/top, 0 centre, 1 right/bottom);
  // length -1: up to the terminating zero.
  virtual void drawText(const char* text, int length, float x, float y, int hAlign, int vAlign,
                        uint32_t argb, int size) = 0;
  virtual void measureText(const char* text, int length, float* width, float* height, int size) = 0;
  virtual ~IGuiRenderer() = default;
};

// Replaces the "button down now" test of processInput (tests drive it); null
// restores the platform's.
using GuiKeyDownNow = bool (*)(int code);
void setGuiKeyDownNow(GuiKeyDownNow fn);

class GuiScreen {
 public:
  // Takes ownership of root; runs relayout.
  GuiScreen(IGuiRenderer* renderer, GuiElement* root, int referenceWidth, int referenceHeight);
  virtual ~GuiScreen();
  GuiScreen(const GuiScreen&) = delete;
  GuiScreen& operator=(const GuiScreen&) = delete;

  // The renderer unit x scale: the pixels of one layout unit.
  virtual float unit();
  // (0, 0, renderer width, renderer height).
  virtual GuiRect screenRect();
  // The element's own content size (its lengths, else its text), without children.
  virtual void contentSize(GuiElement* element, float* width, float* height);
  // Background, borders, text, then the children; hidden subtrees are skipped.
  virtual void drawElement(GuiElement* element);
  virtual void draw();
  // Pops every queued input record and delivers it (hover, capture, dispatch).
  virtual void processInput();
  // A button down captures the target; the event goes to the target only.
  virtual void dispatchInput(GuiInputEvent* event, GuiElement* target);
  // New scale from the renderer size, then layout of the root.
  virtual void relayout();

  GuiElement* root = nullptr;
  GuiElement* captured = nullptr;
  GuiElement* hover = nullptr;
  int32_t scale = 1;
  int32_t refWidth = 0, refHeight = 0;  // in units
  IGuiRenderer* renderer = nullptr;

 private:
  void setHover(GuiElement* element);
  GuiInputEvent inputEvent;  // reused for every record
};
