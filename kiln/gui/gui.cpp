/*
 * Builds and runs the element tree: elements own their children and list their event handlers,
 * whose masks are ORed into interestMask so deliver can pass over uninterested elements at once.
 * sendEvent walks the tree in one of four routing orders and calls deliver at each element;
 * hitTest is a hit-test event asked of the root and then broadcast into its subtree. Behaviours
 * are found by name in a fixed-size registry and attach handlers, such as the self-deleting button
 * handler that turns input into command events. GuiScreen owns the root, derives an integer scale
 * in relayout, draws the tree through its renderer and turns queued input into hover, capture and
 * dispatch.
 */
#include "gui/gui.h"

#include <strings.h>

#include "gui/layout.h"
#include "misc/log.h"
#include "misc/utils.h"

// ---- elements ------------------------------------------------------------------

// addChild and addHandler count negative positions from the end: -1 appends.
static int clampPosition(int position, int count) {
  // With 3 entries, -1 gives 3 (after the last) and -2 gives 2; anything below -4 clamps to 0,
  // anything above 3 to 3.
  if (position < 0) position += count + 1;
  if (position < 0) position = 0;
  if (position > count) position = count;
  return position;
}

GuiElement::GuiElement() {
  for (int s = 0; s < GUI_SIDES; s++) padding[s] = border[s] = margin[s] = guiUnits(0);
}

GuiElement::~GuiElement() {
  // Leaving the parent's list first means the parent never keeps a pointer to this element once it
  // is destroyed.
  if (parent) {
    dynArray<GuiElement*>& siblings = parent->children;
    for (int i = siblings.count() - 1; i >= 0; i--)
      if (siblings[i] == this) {
        siblings.erase(i);
        break;
      }
    parent = nullptr;
  }
  // Each child takes itself out of the list as it goes.
  while (!children.empty()) delete children.last();
  while (!handlers.empty()) removeHandler(handlers.last());
  ASSERT(children.empty());
  ASSERT(handlers.empty());
}

GuiElement* GuiElement::findChild(const char* childName) {
  // Without this, an empty name would match this element whenever it has no name, since names
  // start empty.
  if (!childName || !childName[0]) return nullptr;
  if (strcmp(name, childName) == 0) return this;
  for (GuiElement* child : children)
    if (GuiElement* found = child->findChild(childName)) return found;
  return nullptr;
}

void GuiElement::addChild(GuiElement* child, int position) {
  ASSERT(child && child != this);
  // The child leaves its old list before the position is clamped, so moving a child within the
  // same parent counts positions among the other children only.
  if (child->parent) {
    dynArray<GuiElement*>& old = child->parent->children;
    for (int i = 0; i < old.count(); i++)
      if (old[i] == child) {
        old.erase(i);
        break;
      }
  }
  children.insert(clampPosition(position, children.count()), 1, &child);
  child->parent = this;
}

void GuiElement::addHandler(GuiEventHandler* handler, int position) {
  ASSERT(handler);
  handlers.insert(clampPosition(position, handlers.count()), 1, &handler);
  handler->attach(this);
  interestMask |= handler->mask;
}

void GuiElement::removeHandler(GuiEventHandler* handler) {
  for (int i = handlers.count() - 1; i >= 0; i--) {
    if (handlers[i] != handler) continue;
    // Erased before detach runs, so the list never holds a handler that detach has already
    // deleted.
    handlers.erase(i);
    handler->detach(this);  // may delete the handler
    // Rebuilt from the handlers left rather than clearing this handler's bits, because another
    // handler may want the same bit.
    interestMask = 0;
    for (GuiEventHandler* h : handlers) interestMask |= h->mask;
    return;
  }
}

void GuiElement::addBehaviour(const char* behaviourName) {
  if (GuiBehaviour* behaviour = findBehaviour(behaviourName)) behaviour->attach(this);
}

void GuiElement::setHidden(bool hidden) {
  // No event when nothing changes; otherwise the whole subtree, this element first, hears of it.
  if (isHidden() == hidden) return;
  if (hidden)
    flags |= GUI_FLAG_HIDDEN;
  else
    flags &= (uint8_t)~GUI_FLAG_HIDDEN;
  GuiNotifyEvent event(this);
  sendEvent(&event, this, GUI_ROUTE_BROADCAST);
}

bool GuiElement::isShown() const {
  for (const GuiElement* e = this; e; e = e->parent)
    if (e->isHidden()) return false;
  return true;
}

void GuiElement::setName(const char* newName) { copyText(name, GUI_NAME_SIZE, newName); }
void GuiElement::setText(const char* newText) { copyText(text, GUI_TEXT_SIZE, newText); }

void GuiElement::setBorderColors(uint32_t topLeft, uint32_t bottomRight) {
  borderColor[GUI_TOP] = borderColor[GUI_LEFT] = topLeft;
  borderColor[GUI_RIGHT] = borderColor[GUI_BOTTOM] = bottomRight;
}

void GuiElement::setBorders(GuiLen all) {
  for (GuiLen& b : border) b = all;
}

void GuiElement::setMargins(GuiLen top, GuiLen left, GuiLen right, GuiLen bottom) {
  margin[GUI_TOP] = top, margin[GUI_LEFT] = left, margin[GUI_RIGHT] = right, margin[GUI_BOTTOM] = bottom;
}

void GuiElement::setPaddings(GuiLen top, GuiLen left, GuiLen right, GuiLen bottom) {
  padding[GUI_TOP] = top, padding[GUI_LEFT] = left, padding[GUI_RIGHT] = right, padding[GUI_BOTTOM] = bottom;
}

// ---- delivery and routing --------------------------------------------------------

int deliver(GuiEvent* event, GuiElement* element, int routing) {
  // The quick test on the OR of all masks: an element with no interested handler is not looped
  // over.
  if ((element->interestMask & event->type) == 0) return GUI_NOT_HANDLED;
  // By index: a handler may remove itself while it runs.
  for (int i = 0; i < element->handlers.count(); i++) {
    GuiEventHandler* handler = element->handlers[i];
    if ((handler->mask & event->type) == 0) continue;
    if (int result = handler->handleEvent(event, element, routing)) return result;
  }
  return GUI_NOT_HANDLED;
}

int sendEvent(GuiEvent* event, GuiElement* element, int routing, GuiElement* stop) {
  if (!element) return GUI_NOT_HANDLED;
  switch (routing) {
    case GUI_ROUTE_ANCESTORS:
      // Recursing before delivering makes the outermost element answer first; stop is the highest
      // element asked, and a null stop climbs to the root.
      if (element != stop) {
        if (int result = sendEvent(event, element->parent, GUI_ROUTE_ANCESTORS, stop)) return result;
      }
      return deliver(event, element, routing);
    case GUI_ROUTE_BUBBLE:
      for (GuiElement* e = element; e; e = e->parent) {
        if (int result = deliver(event, e, routing)) return result;
        // Checked after delivery, so stop is itself asked before the walk ends.
        if (e == stop) break;
      }
      return GUI_NOT_HANDLED;
    case GUI_ROUTE_DIRECT:
      return deliver(event, element, routing);
    case GUI_ROUTE_BROADCAST: {
      int result = deliver(event, element, routing);
      // A skip answers 0 to the caller, so the parent's loop goes on to this element's next
      // sibling while its own children are passed over.
      if (result == GUI_HANDLED_SKIP) return GUI_NOT_HANDLED;
      if (result) return result;
      for (int i = 0; i < element->children.count(); i++)
        if (int r = sendEvent(event, element->children[i], GUI_ROUTE_BROADCAST, stop)) return r;
      return GUI_NOT_HANDLED;
    }
    default:
      ASSERT(!"unknown routing mode");
      return GUI_NOT_HANDLED;
  }
}

GuiElement* hitTest(GuiElement* root, float x, float y) {
  if (!root) return nullptr;
  GuiHittestEvent event(x, y);
  // An element that claims the point hides its own descendants: the search only descends below
  // elements that lack the hit-test handler or miss the point.
  if (deliver(&event, root, GUI_ROUTE_DIRECT) == GUI_NOT_HANDLED) {
    for (int i = 0; i < root->children.count(); i++)
      if (sendEvent(&event, root->children[i], GUI_ROUTE_BROADCAST)) break;
  }
  return event.result;
}

// ---- hit-test handler --------------------------------------------------------------

bool GuiHittestHandler::contains(GuiElement* e, float x, float y) {
  const GuiRect& b = e->boxRect;
  // Half-open and widened by the borders: a box from left 10 with a left border 2 claims x 8, and
  // x equal to right plus the right border misses.
  return x >= b.left - e->borderWidth[GUI_LEFT] && x < b.right + e->borderWidth[GUI_RIGHT] &&
         y >= b.top - e->borderWidth[GUI_TOP] && y < b.bottom + e->borderWidth[GUI_BOTTOM];
}

int GuiHittestHandler::handleEvent(GuiEvent* event, GuiElement* element, int) {
  if (event->type != GUI_EV_HITTEST) return GUI_NOT_HANDLED;
  auto* hit = static_cast<GuiHittestEvent*>(event);
  // A hidden ancestor hides the element too: an invisible panel takes no clicks.
  if (!element->isShown() || !contains(element, hit->x, hit->y)) return GUI_NOT_HANDLED;
  hit->result = element;
  return GUI_HANDLED;
}

GuiHittestHandler* guiHittestHandler() {
  static GuiHittestHandler shared;
  return &shared;
}

// ---- button --------------------------------------------------------------------------

static const char* const BUTTON_STATE_NAMES[3] = {".normal", ".over", ".pressed"};

void ButtonEventHandler::attach(GuiElement* element) {
  owner = element;
  // findChild looks at the owner and its whole subtree by exact name; a missing state stays null
  // and is then never shown or hidden.
  for (int s = 0; s < 3; s++) states[s] = element->findChild(BUTTON_STATE_NAMES[s]);
  showState(NORMAL);
}

void ButtonEventHandler::detach(GuiElement*) { delete this; }

void ButtonEventHandler::showState(State state) {
  for (int s = 0; s < 3; s++)
    if (states[s]) states[s]->setHidden(s != state);
}

int ButtonEventHandler::handleEvent(GuiEvent* event, GuiElement*, int) {
  // A hide or show of the button or an ancestor resets it to normal; answering 0 lets the
  // broadcast go on into the children.
  if (event->type == GUI_EV_SHOWHIDE) {
    showState(NORMAL);
    return GUI_NOT_HANDLED;
  }
  // A hidden button answers 0, so the event is left to the other handlers.
  if (!owner->isShown()) return GUI_NOT_HANDLED;
  if (!(event->type & GUI_EV_INPUT_MASK)) return GUI_HANDLED;
  const InputEvent& in = static_cast<GuiInputEvent*>(event)->input;
  // The mouse buttons the record reports as down; on a release, one still down keeps the button
  // pressed and sends no command.
  const uint32_t held = in.flags & (INPUT_LBUTTON | INPUT_RBUTTON);
  switch (event->type) {
    case GUI_EV_ENTER:
      showState(held ? PRESSED : OVER);
      break;
    case GUI_EV_LEAVE:
      showState(NORMAL);
      break;
    case GUI_EV_BUTTON_DOWN:
      showState(PRESSED);
      break;
    case GUI_EV_BUTTON_UP: {
      // Hit-tested from the owner, so the result is the owner only when the owner itself claims
      // the point; a button without the hit-test handler never counts as inside.
      const bool inside = hitTest(owner, in.x, in.y) == owner;
      showState(held ? PRESSED : inside ? OVER : NORMAL);
      if (!held && inside) {
        GuiCommandEvent command;
        command.command = owner->command;
        command.value = in.key;
        command.source = owner;
        // Bubbles from the button up through its ancestors until some handler answers.
        sendEvent(&command, owner, GUI_ROUTE_BUBBLE);
      }
      break;
    }
    default:
      break;
  }
  return GUI_HANDLED;
}

// ---- behaviours ----------------------------------------------------------------------

void ButtonBehaviour::attach(GuiElement* element) { element->addHandler(new ButtonEventHandler, -1); }
void SolidBoxBehaviour::attach(GuiElement* element) { element->addHandler(guiHittestHandler(), -1); }

ButtonBehaviour* guiButtonBehaviour() {
  static ButtonBehaviour behaviour;
  return &behaviour;
}
SolidBoxBehaviour* guiSolidBoxBehaviour() {
  static SolidBoxBehaviour behaviour;
  return &behaviour;
}

static GuiBehaviour* g_behaviours[MAX_GUI_BEHAVIOURS];
static int g_behaviourCount = 0;

void registerBehaviour(GuiBehaviour* behaviour) {
  ASSERT(behaviour);
  // Registering the same behaviour twice keeps the first entry and its place.
  for (int i = 0; i < g_behaviourCount; i++)
    if (g_behaviours[i] == behaviour) return;
  ASSERT(g_behaviourCount < MAX_GUI_BEHAVIOURS);
  g_behaviours[g_behaviourCount++] = behaviour;
}

void unregisterBehaviour(GuiBehaviour* behaviour) {
  for (int i = 0; i < g_behaviourCount; i++) {
    if (g_behaviours[i] != behaviour) continue;
    // Shifting down keeps the registration order for the ones after it, which findBehaviour
    // searches in.
    for (int j = i + 1; j < g_behaviourCount; j++) g_behaviours[j - 1] = g_behaviours[j];
    g_behaviourCount--;
    return;
  }
}

GuiBehaviour* findBehaviour(const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < g_behaviourCount; i++)
    if (strcasecmp(g_behaviours[i]->name(), name) == 0) return g_behaviours[i];
  return nullptr;
}

void registerStandardBehaviours() {
  registerBehaviour(guiSolidBoxBehaviour());
  registerBehaviour(guiButtonBehaviour());
}

// ---- screen ----------------------------------------------------------------------------

static GuiKeyDownNow g_keyDownNow = keyDownNow;
void setGuiKeyDownNow(GuiKeyDownNow fn) { g_keyDownNow = fn ? fn : keyDownNow; }

GuiScreen::GuiScreen(IGuiRenderer* r, GuiElement* rootElement, int referenceWidth, int referenceHeight)
    : root(rootElement), refWidth(referenceWidth), refHeight(referenceHeight), renderer(r) {
  ASSERT(renderer);
  // Needs the renderer, which is why it is asserted first: the scale comes from its size and unit.
  relayout();
}

GuiScreen::~GuiScreen() {
  // Deleting the root tears down the whole tree, children and handlers included.
  delete root;
  root = captured = hover = nullptr;
}

// For example a renderer unit of 16 at scale 2 gives 32 pixels per layout unit.
float GuiScreen::unit() { return (float)(renderer->unit() * scale); }

GuiRect GuiScreen::screenRect() {
  GuiRect r;
  r.right = (float)renderer->width();
  r.bottom = (float)renderer->height();
  return r;
}

void GuiScreen::contentSize(GuiElement* e, float* w, float* h) {
  const float u = unit();
  // Percentages have no reference here: they count as 0, like automatic.
  *w = resolveGuiLen(e->width, u, 0, 0);
  *h = resolveGuiLen(e->height, u, 0, 0);
  // Text sizes only the automatic axes: with width 4 units and automatic height, the width stays 4
  // units and the height is the text's.
  const bool autoW = e->width.mode == GUI_LEN_AUTO, autoH = e->height.mode == GUI_LEN_AUTO;
  if (e->text[0] && (autoW || autoH)) {
    float tw = 0, th = 0;
    renderer->measureText(e->text, -1, &tw, &th, e->textSize * scale);
    if (autoW) *w = tw;
    if (autoH) *h = th;
  }
}

void GuiScreen::drawElement(GuiElement* e) {
  if (e->isHidden()) return;
  const GuiRect& b = e->boxRect;
  const float* bw = e->borderWidth;
  if (e->bgColor) renderer->fillRect(b.left, b.top, b.right, b.bottom, e->bgColor);
  // Each corner square belongs to exactly one border.
  if (bw[GUI_TOP] > 0 && e->borderColor[GUI_TOP])
    renderer->fillRect(b.left - bw[GUI_LEFT], b.top - bw[GUI_TOP], b.right, b.top, e->borderColor[GUI_TOP]);
  // Example, box 10..20 both ways with all borders 2: top covers x 8..20 at y 8..10, left y
  // 10..22, right y 8..20, bottom x 10..22; each corner square is painted once.
  if (bw[GUI_LEFT] > 0 && e->borderColor[GUI_LEFT])
    renderer->fillRect(b.left - bw[GUI_LEFT], b.top, b.left, b.bottom + bw[GUI_BOTTOM], e->borderColor[GUI_LEFT]);
  if (bw[GUI_RIGHT] > 0 && e->borderColor[GUI_RIGHT])
    renderer->fillRect(b.right, b.top - bw[GUI_TOP], b.right + bw[GUI_RIGHT], b.bottom, e->borderColor[GUI_RIGHT]);
  if (bw[GUI_BOTTOM] > 0 && e->borderColor[GUI_BOTTOM])
    renderer->fillRect(b.left, b.bottom, b.right + bw[GUI_RIGHT], b.bottom + bw[GUI_BOTTOM], e->borderColor[GUI_BOTTOM]);
  if (e->text[0] && e->textColor) {
    const GuiRect& c = e->contentRect;
    // The anchor is the content-rect edge or centre the alignment names; the renderer then aligns
    // the text to it.
    const float x = e->hAlign < 0 ? c.left : e->hAlign > 0 ? c.right : (c.left + c.right) * 0.5f;
    const float y = e->vAlign < 0 ? c.top : e->vAlign > 0 ? c.bottom : (c.top + c.bottom) * 0.5f;
    renderer->drawText(e->text, -1, x, y, e->hAlign, e->vAlign, e->textColor, e->textSize * scale);
  }
  // Children come after their parent's text, so a later sibling paints over an earlier one, while
  // hitTest gives overlapping points to the earlier.
  for (int i = 0; i < e->children.count(); i++) drawElement(e->children[i]);
}

void GuiScreen::draw() {
  if (root) drawElement(root);
}

void GuiScreen::setHover(GuiElement* element) {
  // Leave goes to the old element before enter goes to the new, both carrying the current record.
  if (hover) {
    inputEvent.type = GUI_EV_LEAVE;
    sendEvent(&inputEvent, hover, GUI_ROUTE_DIRECT, root);
  }
  hover = element;
  if (hover) {
    inputEvent.type = GUI_EV_ENTER;
    sendEvent(&inputEvent, hover, GUI_ROUTE_DIRECT, root);
  }
}

void GuiScreen::processInput() {
  InputEvent record;
  while (popInputEvent(&record)) {
    inputEvent.input = record;
    GuiElement* target = captured;
    if (!target) {
      // With no capture and no root, the record is dropped.
      if (!root) continue;  // nothing to deliver to
      target = hitTest(root, record.x, record.y);
      if (target != hover) setHover(target);
    }
    if (captured) {
      // Asks the current button state rather than the record, so releasing ends the capture at the
      // first record read after it.
      if (g_keyDownNow(VK_LBUTTON) || g_keyDownNow(VK_RBUTTON)) {
        // While held, only the captured element is hovered, and only while
        // the pointer is over it.
        GuiElement* over = hitTest(root, record.x, record.y);
        if (over != hover) {
          if (hover) {
            inputEvent.type = GUI_EV_LEAVE;
            sendEvent(&inputEvent, hover, GUI_ROUTE_DIRECT, root);
            hover = nullptr;
          }
          // Any element other than the captured one is not made hover while a button is held.
          if (over == captured) setHover(over);
        }
      } else {
        captured = nullptr;  // this record still goes to the element that had it
      }
    }
    dispatchInput(&inputEvent, target);
  }
}

void GuiScreen::dispatchInput(GuiInputEvent* event, GuiElement* target) {
  const int kind = event->input.kind;
  // Capture is set before the type is mapped, so the press itself and every later record go to
  // this target until the buttons are released.
  if (kind == EV_BUTTON_DOWN) captured = target;
  switch (kind) {
    case EV_BUTTON_DOWN: event->type = GUI_EV_BUTTON_DOWN; break;
    case EV_BUTTON_UP: event->type = GUI_EV_BUTTON_UP; break;
    case EV_MOUSE_MOVE: event->type = GUI_EV_MOVE; break;
    case EV_WHEEL: event->type = GUI_EV_WHEEL; break;
    case EV_KEY_DOWN:
    // Key down and key up share one type; handlers tell them apart by input.kind.
    case EV_KEY_UP: event->type = GUI_EV_KEY; break;
    default: ASSERT(!"unknown input event type"); return;
  }
  sendEvent(event, target, GUI_ROUTE_DIRECT);
}

void GuiScreen::relayout() {
  const int u = renderer->unit();
  // Example: unit 16 and a 40 x 30 reference give 640 x 480; a 1920 x 1080 renderer gives 3 across
  // and 2 down, so scale 2; a 600-wide one gives 0, raised to 1.
  const int perW = u * refWidth, perH = u * refHeight;
  int s = 1;
  if (perW > 0 && perH > 0) {
    s = renderer->width() / perW;
    const int sh = renderer->height() / perH;
    if (sh < s) s = sh;
  }
  scale = s < 1 ? 1 : s;
  // Layout runs after the scale is stored, because unit() reads it.
  if (root) layout(root, this);
}
