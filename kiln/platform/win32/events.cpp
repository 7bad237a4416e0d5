// The message loop and window procedure on Win32: the window's messages
// become the program's window messages, the virtual-key codes unchanged.
//
// The procedure does not call the program's procedure directly: it queues
// the translated messages and the pump hands them over after each dispatch.
// Windows sends some messages from inside calls (window creation, moving or
// restyling the window); queued, they reach the program at its pump points,
// in order, as the messages of the other window systems do.
#include "platform/win32/windowInternal.h"

#include <windowsx.h>

namespace {

// Messages translated but not yet handed to the program's procedure.
constexpr int PENDING_CAPACITY = 256;
WindowMessage g_pending[PENDING_CAPACITY];
int g_pendingHead = 0, g_pendingCount = 0;

// Removes the pending message at ring position i, keeping the others' order.
void removePending(int i) {
  for (int k = i; k < g_pendingCount - 1; k++)
    g_pending[(g_pendingHead + k) % PENDING_CAPACITY] = g_pending[(g_pendingHead + k + 1) % PENDING_CAPACITY];
  g_pendingCount--;
}

void queueMessage(const WindowMessage& m) {
  // Only the newest size counts: an older one handed over after the window
  // has moved on would size the display back to it.
  if (m.type == MSG_SIZE)
    for (int i = g_pendingCount - 1; i >= 0; i--)
      if (g_pending[(g_pendingHead + i) % PENDING_CAPACITY].type == MSG_SIZE) removePending(i);
  if (g_pendingCount == PENDING_CAPACITY) return;  // a flood between pumps: the newest are dropped
  g_pending[(g_pendingHead + g_pendingCount) % PENDING_CAPACITY] = m;
  g_pendingCount++;
}

void deliverPending() {
  while (g_pendingCount > 0) {
    const WindowMessage m = g_pending[g_pendingHead];
    g_pendingHead = (g_pendingHead + 1) % PENDING_CAPACITY;
    g_pendingCount--;
    if (WindowProc proc = win32WindowProc()) proc(m);
  }
}

bool keyHeld(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }
bool keyToggled(int vk) { return (GetKeyState(vk) & 1) != 0; }

// Modifier and button bits as of the message being processed.
uint32_t inputFlags() {
  uint32_t f = 0;
  if (keyHeld(VK_SHIFT)) f |= INPUT_SHIFT;
  if (keyHeld(VK_CONTROL)) f |= INPUT_CTRL;
  if (keyHeld(VK_MENU)) f |= INPUT_ALT;
  if (keyToggled(VK_CAPITAL)) f |= INPUT_CAPS_LOCK;
  if (keyToggled(VK_SCROLL)) f |= INPUT_SCROLL_LOCK;
  if (keyToggled(VK_NUMLOCK)) f |= INPUT_NUM_LOCK;
  if (keyHeld(VK_LBUTTON)) f |= INPUT_LBUTTON;
  if (keyHeld(VK_RBUTTON)) f |= INPUT_RBUTTON;
  if (keyHeld(VK_MBUTTON)) f |= INPUT_MBUTTON;
  return f;
}

// The character the key produces under the keyboard state, 0 if none.
int keyCharacter(int vk, int scanCode) {
  BYTE state[256];
  if (!GetKeyboardState(state)) return 0;
  WORD chars[2] = {};
  return ToAscii((UINT)vk, (UINT)scanCode, state, chars, 0) == 1 ? (int)(chars[0] & 0xFF) : 0;
}

WindowMessage keyMessage(int type, WPARAM wParam, LPARAM lParam) {
  WindowMessage m;
  m.type = type;
  m.key = (int)(wParam & 0xFF);
  m.scanCode = (int)((lParam >> 16) & 0xFF);
  // Bit 30: the key was already down (auto-repeat).
  m.repeat = (type == MSG_KEY_DOWN || type == MSG_SYS_KEY_DOWN) && (lParam & (1 << 30)) != 0;
  m.flags = inputFlags();
  m.character = keyCharacter(m.key, m.scanCode);
  return m;
}

WindowMessage pointMessage(int type, int key, int x, int y) {
  WindowMessage m;
  m.type = type;
  m.key = key;
  m.x = x;
  m.y = y;
  m.flags = inputFlags();
  return m;
}

}  // namespace

void win32DropPendingMessages() { g_pendingHead = g_pendingCount = 0; }

LRESULT CALLBACK win32WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages of a window the program has closed (hidden until the video
  // shutdown) are no longer the program's.
  if (hwnd != win32MainWindow()) return DefWindowProcA(hwnd, message, wParam, lParam);
  WindowMessage m;
  switch (message) {
    case WM_CLOSE:
      // The program closes the window itself (and sends itself the
      // destruction), so the default handling, which destroys it, is skipped.
      m.type = MSG_CLOSE;
      queueMessage(m);
      return 0;
    case WM_DESTROY:
      return 0;
    case WM_SIZE:
      m.type = MSG_SIZE;
      m.width = LOWORD(lParam);
      m.height = HIWORD(lParam);
      m.minimised = wParam == SIZE_MINIMIZED;
      queueMessage(m);
      return 0;
    case WM_ACTIVATE:
      m.type = MSG_ACTIVATE;
      m.activated = LOWORD(wParam) != WA_INACTIVE;
      m.minimised = HIWORD(wParam) != 0;
      queueMessage(m);
      return 0;
    case WM_PAINT:
      m.type = MSG_PAINT;
      queueMessage(m);
      ValidateRect(hwnd, nullptr);
      return 0;
    case WM_ERASEBKGND:
      m.type = MSG_ERASE_BACKGROUND;
      queueMessage(m);
      return 1;
    case WM_SETCURSOR:
      // Hidden over the client area (or anywhere when fullscreen) while the
      // program hides it; the frame keeps its sizing cursors.
      if (win32CursorHidden() && (LOWORD(lParam) == HTCLIENT || win32WindowIsFullscreen())) {
        SetCursor(nullptr);
        return TRUE;
      }
      return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_KEYDOWN:
      queueMessage(keyMessage(MSG_KEY_DOWN, wParam, lParam));
      return 0;
    case WM_KEYUP:
      queueMessage(keyMessage(MSG_KEY_UP, wParam, lParam));
      return 0;
    // System keys (with Alt, Alt itself, F10) are the program's too: Alt+F4
    // and Alt+Enter are handled by its procedure, and no menu opens.
    case WM_SYSKEYDOWN:
      queueMessage(keyMessage(MSG_SYS_KEY_DOWN, wParam, lParam));
      return 0;
    case WM_SYSKEYUP:
      queueMessage(keyMessage(MSG_SYS_KEY_UP, wParam, lParam));
      return 0;
    case WM_CHAR:
    case WM_SYSCHAR:
    case WM_DEADCHAR:
    case WM_SYSDEADCHAR:
      return 0;  // characters come with the key messages
    case WM_MOUSEMOVE:
      queueMessage(pointMessage(MSG_MOUSE_MOVE, 0, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
      const bool down = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
      const int button = (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP)   ? VK_LBUTTON
                         : (message == WM_RBUTTONDOWN || message == WM_RBUTTONUP) ? VK_RBUTTON
                                                                                    : VK_MBUTTON;
      queueMessage(pointMessage(down ? MSG_BUTTON_DOWN : MSG_BUTTON_UP, button, GET_X_LPARAM(lParam),
                                GET_Y_LPARAM(lParam)));
      return 0;
    }
    case WM_MOUSEWHEEL: {
      // The point comes in screen coordinates.
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ScreenToClient(hwnd, &p);
      m = pointMessage(MSG_MOUSE_WHEEL, 0, p.x, p.y);
      m.wheelDelta = GET_WHEEL_DELTA_WPARAM(wParam);
      queueMessage(m);
      return 0;
    }
    default:
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

void platform_pump_messages() {
  deliverPending();  // sent from inside calls since the last pump
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // The session asks the program to end: as if the window was closed.
      WindowMessage close;
      close.type = MSG_CLOSE;
      queueMessage(close);
    } else {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    deliverPending();
  }
}

bool platform_wait_messages(int timeoutMs) {
  if (g_pendingCount > 0) return true;
  if (timeoutMs < 0) timeoutMs = 0;
  return MsgWaitForMultipleObjects(0, nullptr, FALSE, (DWORD)timeoutMs, QS_ALLINPUT) == WAIT_OBJECT_0;
}

// The real keyboard and mouse now; the codes are the system's own.
bool platform_key_down_now(int code) {
  if (code <= 0 || code >= KEY_CODE_COUNT) return false;
  return (GetAsyncKeyState(code) & 0x8000) != 0;
}
