#include "platform/gui/win32/win32_widgetset.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/files/signals.h"
#include "platform/vcl/vcl_forms.h"
#include "platform/windows/system_library_win32.h"
#include "platform/windows/unicode_win32.h"
// <windows.h> makes the widget set's method name a macro for the A or W call.
#undef MessageBox

namespace vcl::win32 {

namespace {

using platform::win32::Widen;

constexpr wchar_t kWindowClass[] = L"lzrw1.TForm";
// Posted by WM_ACTIVATE (wparam: 1 active, 0 not), so the activation event
// runs from the message loop and not from inside ShowWindow or another
// window's message.
constexpr UINT WM_FORM_ACTIVATE = WM_APP + 1;

COLORREF ToColorRef(TColor color) {
  const TRGB rgb = ColorToRGB(color);
  return RGB(rgb.r, rgb.g, rgb.b);
}

bool IsAscii(const std::wstring& text) {
  return std::all_of(text.begin(), text.end(), [](wchar_t c) { return c < 0x80; });
}

int CALLBACK NoteFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM found) {
  // Vertical variants ("@Name") lay text sideways.
  if (font->lfFaceName[0] != L'@')
    reinterpret_cast<std::vector<std::wstring>*>(found)->push_back(font->lfFaceName);
  return 1;
}

// The installed families that cover `charset`; only `face` when one is given.
std::vector<std::wstring> FacesFor(BYTE charset, const std::wstring& face = L"") {
  LOGFONTW query{};
  query.lfCharSet = charset;
  lstrcpynW(query.lfFaceName, face.c_str(), LF_FACESIZE);
  std::vector<std::wstring> found;
  const HDC dc = GetDC(nullptr);
  EnumFontFamiliesExW(dc, &query, NoteFace, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, dc);
  return found;
}

// Korean text must show as Hangul whatever fonts the system has: a face that
// cannot draw it (not installed, as "굴림" on a non-Korean system or under
// Wine, or without Hangul, as "MS Sans Serif") gives way to an installed
// family that covers the Hangul charset, a Gothic one if there is one.
std::pair<std::wstring, BYTE> ChooseFace(const std::wstring& face, BYTE charset,
                                         const std::wstring& text) {
  if (IsAscii(text)) return {face, charset};
  if (!FacesFor(HANGEUL_CHARSET, face).empty()) return {face, HANGEUL_CHARSET};
  std::vector<std::wstring> faces = FacesFor(HANGEUL_CHARSET);
  if (faces.empty()) return {face, charset};
  std::sort(faces.begin(), faces.end());
  const auto gothic = std::find_if(faces.begin(), faces.end(), [](const std::wstring& name) {
    return name.find(L"Gothic") != std::wstring::npos;
  });
  return {gothic != faces.end() ? *gothic : faces.front(), HANGEUL_CHARSET};
}

// GDI fonts made once per look and kept until the widget set ends.
class FontCache {
 public:
  ~FontCache() {
    for (auto& entry : fonts_) DeleteObject(entry.second);
  }

  HFONT Get(const TFont& font, const std::wstring& text) {
    const auto [face, charset] = ChooseFace(Widen(font.Name), font.Charset, text);
    return Make(face, font.Height, HasStyle(font.Style, TFontStyle::fsBold) ? FW_BOLD : FW_NORMAL,
                HasStyle(font.Style, TFontStyle::fsItalic), charset);
  }

  HFONT Make(const std::wstring& face, LONG height, LONG weight, bool italic, BYTE charset) {
    const auto key = std::make_tuple(face, height, weight, italic, charset);
    if (const auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfCharSet = charset;
    lf.lfQuality = DEFAULT_QUALITY;
    lstrcpynW(lf.lfFaceName, face.c_str(), LF_FACESIZE);
    const HFONT font = CreateFontIndirectW(&lf);
    fonts_[key] = font;
    return font;
  }

 private:
  std::map<std::tuple<std::wstring, LONG, LONG, bool, BYTE>, HFONT> fonts_;
};

FontCache* fonts = nullptr;

// Draws a form and its controls from the object model.
void DrawText(HDC dc, const TControl& control, const RECT& box, UINT align) {
  const std::wstring text = Widen(control.Caption());
  if (text.empty()) return;
  const TFont& font = control.EffectiveFont();
  const HGDIOBJ old = SelectObject(dc, fonts->Get(font, text));
  SetTextColor(dc, ToColorRef(font.Color));
  SetBkMode(dc, TRANSPARENT);
  RECT r = box;
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
            align | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
}

void FillBox(HDC dc, int x, int y, int w, int h, TColor color) {
  const HBRUSH brush = CreateSolidBrush(ToColorRef(color));
  const RECT r{x, y, x + w, y + h};
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void DrawBevel(HDC dc, int x, int y, int w, int h, TBevelCut cut, int width) {
  if (cut == TBevelCut::bvNone || cut == TBevelCut::bvSpace) return;
  const TColor top_left = cut == TBevelCut::bvRaised ? clBtnHighlight : clBtnShadow;
  const TColor bottom_right = cut == TBevelCut::bvRaised ? clBtnShadow : clBtnHighlight;
  for (int i = 0; i < width; ++i) {
    FillBox(dc, x + i, y + i, w - 2 * i, 1, top_left);
    FillBox(dc, x + i, y + i, 1, h - 2 * i, top_left);
    FillBox(dc, x + i, y + h - 1 - i, w - 2 * i, 1, bottom_right);
    FillBox(dc, x + w - 1 - i, y + i, 1, h - 2 * i, bottom_right);
  }
}

UINT AlignFlags(TAlignment alignment) {
  switch (alignment) {
    case TAlignment::taCenter:
      return DT_CENTER;
    case TAlignment::taRightJustify:
      return DT_RIGHT;
    default:
      return DT_LEFT;
  }
}

// Draws in the form's own units (pixels at 96 DPI); the DC's mapping mode
// scales them, fonts included, to the window's DPI.
void PaintForm(HDC dc, const TForm& form) {
  FillBox(dc, 0, 0, form.Width, form.Height, form.Color);
  // Graphic controls lie below windowed ones, each kind in creation order.
  for (const bool windowed : {false, true}) {
    for (const TControl* c : form.Controls()) {
      if (!c->Visible() || c->Windowed() != windowed) continue;
      const RECT box{c->Left, c->Top, c->Left + c->Width, c->Top + c->Height};
      RECT device = box;
      LPtoDP(dc, reinterpret_cast<POINT*>(&device), 2);
      const HRGN clip = CreateRectRgnIndirect(&device);
      SelectClipRgn(dc, clip);
      if (const auto* label = dynamic_cast<const TLabel*>(c)) {
        if (!label->Transparent) FillBox(dc, c->Left, c->Top, c->Width, c->Height, c->Color);
        DrawText(dc, *label, box, AlignFlags(label->Alignment) | DT_TOP);
      } else if (const auto* panel = dynamic_cast<const TCustomPanel*>(c)) {
        FillBox(dc, c->Left, c->Top, c->Width, c->Height, panel->Color);
        DrawBevel(dc, c->Left, c->Top, c->Width, c->Height, panel->BevelOuter, panel->BevelWidth);
        const int in = panel->BevelOuter == TBevelCut::bvNone ? 0 : panel->BevelWidth;
        DrawBevel(dc, c->Left + in, c->Top + in, c->Width - 2 * in, c->Height - 2 * in,
                  panel->BevelInner, panel->BevelWidth);
        const RECT inner{box.left + in, box.top + in, box.right - in, box.bottom - in};
        DrawText(dc, *panel, inner, AlignFlags(panel->Alignment) | DT_VCENTER);
      }
      SelectClipRgn(dc, nullptr);
      DeleteObject(clip);
    }
  }
}

LPCWSTR ToSystemCursor(TCursor cursor) {
  switch (cursor) {
    case crHourGlass:
      return IDC_WAIT;
    default:
      return IDC_ARROW;
  }
}

// A message box shows the system's message font, which cannot draw Hangul on
// a non-Korean system. Once the box is built, its texts get a face that can;
// then the box is laid out again from the measured height of the wrapped
// texts: the buttons go below the lowest text, with the gap the system left,
// and the box grows by as much as they moved.
HHOOK box_hook = nullptr;

RECT ChildRect(HWND child) {
  RECT r;
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

bool IsClass(HWND window, const wchar_t* name) {
  wchar_t class_name[16] = {};
  GetClassNameW(window, class_name, 16);
  return lstrcmpiW(class_name, name) == 0;
}

struct BoxLayout {
  std::vector<std::pair<HWND, RECT>> texts, buttons;  // with their rectangles as built
};

BOOL CALLBACK NoteChild(HWND child, LPARAM layout_ptr) {
  auto& layout = *reinterpret_cast<BoxLayout*>(layout_ptr);
  if (IsClass(child, L"Button")) {
    layout.buttons.emplace_back(child, ChildRect(child));
  } else if (IsClass(child, L"Static") && GetWindowTextLengthW(child) > 0) {
    layout.texts.emplace_back(child, ChildRect(child));
  }
  return TRUE;
}

// Gives a Hangul text the font and the height its wrapped lines need; English
// texts keep the system's font and layout. Returns the text's new bottom.
LONG RefontText(HWND child, RECT r, HFONT font) {
  const int length = GetWindowTextLengthW(child);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  GetWindowTextW(child, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  if (IsAscii(text)) return r.bottom;
  SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  // Measured as the static control draws it: word-wrapped, tabs expanded.
  const HDC dc = GetDC(child);
  const HGDIOBJ old = SelectObject(dc, font);
  RECT need{0, 0, r.right - r.left, 0};
  DrawTextW(dc, text.c_str(), length, &need,
            DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(child, dc);
  const LONG width = std::max(r.right - r.left, need.right);
  const LONG height = std::max(r.bottom - r.top, need.bottom);
  SetWindowPos(child, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
  return r.top + height;
}

void LayOutBox(HWND box, HFONT font) {
  BoxLayout layout;
  EnumChildWindows(box, NoteChild, reinterpret_cast<LPARAM>(&layout));
  if (layout.texts.empty() || layout.buttons.empty()) return;
  LONG old_bottom = 0, new_bottom = 0, buttons_top = LONG_MAX;
  for (const auto& [child, r] : layout.texts) {
    old_bottom = std::max(old_bottom, r.bottom);
    new_bottom = std::max(new_bottom, RefontText(child, r, font));
  }
  for (const auto& [child, r] : layout.buttons) buttons_top = std::min(buttons_top, r.top);
  // The system's gap between text and buttons, never less than a line's
  // worth of breathing room at 96 DPI.
  const LONG gap = std::max<LONG>(buttons_top - old_bottom, 8);
  const LONG shift = new_bottom + gap - buttons_top;
  if (shift <= 0) return;
  for (const auto& [child, r] : layout.buttons) {
    SetWindowPos(child, nullptr, r.left, r.top + shift, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  RECT r;
  GetWindowRect(box, &r);
  SetWindowPos(box, nullptr, r.left, r.top - shift / 2, r.right - r.left, r.bottom - r.top + shift,
               SWP_NOZORDER);
}

HFONT BoxFont() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  const LOGFONTW& base = metrics.lfMessageFont;
  const auto [face, charset] = ChooseFace(base.lfFaceName, base.lfCharSet, L"\xD55C");
  return fonts->Make(face, base.lfHeight, base.lfWeight, base.lfItalic != 0, charset);
}

constexpr wchar_t kBoxProc[] = L"lzrw1.box_proc";

UINT LayOutMessage() {
  static const UINT message = RegisterWindowMessageW(L"lzrw1.lay_out_box");
  return message;
}

// The box is laid out once it has been built, shown and activated, whatever
// order the system does that in (Wine places the buttons after activating
// the box): a message posted on activation comes before the first paint.
LRESULT CALLBACK BoxProc(HWND box, UINT message, WPARAM wparam, LPARAM lparam) {
  const auto proc = reinterpret_cast<WNDPROC>(GetPropW(box, kBoxProc));
  if (message == LayOutMessage() && message != 0) {
    LayOutBox(box, BoxFont());
    return 0;
  }
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
    RemovePropW(box, kBoxProc);
  }
  return CallWindowProcW(proc, box, message, wparam, lparam);
}

LRESULT CALLBACK BoxHook(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_ACTIVATE) {
    const HWND box = reinterpret_cast<HWND>(wparam);
    wchar_t class_name[16] = {};
    GetClassNameW(box, class_name, 16);
    if (lstrcmpW(class_name, L"#32770") == 0 && GetPropW(box, kBoxProc) == nullptr) {
      SetPropW(box, kBoxProc, reinterpret_cast<HANDLE>(GetWindowLongPtrW(box, GWLP_WNDPROC)));
      SetWindowLongPtrW(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BoxProc));
      PostMessageW(box, LayOutMessage(), 0, 0);
    }
  }
  return CallNextHookEx(box_hook, code, wparam, lparam);
}

// The form describes itself at 96 DPI. GetDpiForWindow and GetDpiForSystem
// (Windows 10 1607) tell the DPI a per-monitor aware program draws at; older
// systems have one DPI, the screen's.
constexpr int kFormDpi = 96;

int ScreenDpi() {
  const HDC dc = GetDC(nullptr);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return dpi > 0 ? dpi : kFormDpi;
}

int SystemDpi() {
  using Function = UINT(WINAPI*)();
  const auto get =
      platform::win32::SystemProc<Function>(GetModuleHandleW(L"user32.dll"), "GetDpiForSystem");
  const UINT dpi = get != nullptr ? get() : 0;
  return dpi > 0 ? static_cast<int>(dpi) : ScreenDpi();
}

int WindowDpi(HWND window) {
  using Function = UINT(WINAPI*)(HWND);
  const auto get =
      platform::win32::SystemProc<Function>(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow");
  const UINT dpi = get != nullptr ? get(window) : 0;
  return dpi > 0 ? static_cast<int>(dpi) : ScreenDpi();
}

class WidgetSet;
WidgetSet* current = nullptr;
unsigned (*session_end_status)() = nullptr;

class WidgetSet : public TWidgetSet {
 public:
  WidgetSet() {
    current = this;
    fonts = &fonts_;
  }
  ~WidgetSet() override {
    for (const auto& [window, form] : forms_) DestroyWindow(window);
    if (registered_) UnregisterClassW(kWindowClass, GetModuleHandleW(nullptr));
    fonts = nullptr;
    current = nullptr;
  }

  void Initialize() override {
    if (registered_) return;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, L"MAINICON");
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kWindowClass;
    if (RegisterClassExW(&wc) == 0)
      throw Exception("Cannot register the window class: " +
                      platform::win32::ErrorText(GetLastError()));
    registered_ = true;
    dpi_ = SystemDpi();
    SizeScreen();
  }

  void ShowForm(TForm& form) override {
    Initialize();
    const DWORD style =
        form.BorderStyle == TFormBorderStyle::bsNone ? WS_POPUP : WS_OVERLAPPEDWINDOW;
    const RECT r = DeviceRect(form);
    const HWND window = CreateWindowExW(0, kWindowClass, Widen(form.Caption()).c_str(), style,
                                        r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr,
                                        nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr)
      throw Exception("Cannot create the window: " + platform::win32::ErrorText(GetLastError()));
    // On a monitor of another DPI than the system's, the window's counts.
    if (const int dpi = WindowDpi(window); dpi != dpi_) {
      dpi_ = dpi;
      SizeScreen();
      const RECT moved = DeviceRect(form);
      SetWindowPos(window, nullptr, moved.left, moved.top, moved.right - moved.left,
                   moved.bottom - moved.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    forms_[window] = &form;
    if (main_window_ == nullptr) main_window_ = window;
    Watch(form, window);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    SetForegroundWindow(window);
  }

  void HandleMessage() override {
    MSG msg;
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) {
      Application->Terminate();
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }

  void ProcessMessages() override {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        Application->Terminate();
        // Left for the message loop, which ends on it too.
        PostQuitMessage(static_cast<int>(msg.wParam));
        return;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  int MessageBox(const std::string& text, const std::string& caption, uint32_t flags) override {
    Initialize();
    box_hook = SetWindowsHookExW(WH_CBT, BoxHook, nullptr, GetCurrentThreadId());
    ++boxes_open_;
    const int result = MessageBoxW(main_window_, Widen(text).c_str(), Widen(caption).c_str(),
                                   flags | MB_TASKMODAL);
    --boxes_open_;
    if (box_hook != nullptr) UnhookWindowsHookEx(box_hook);
    box_hook = nullptr;
    return result;
  }

 private:
  // Form units (pixels at 96 DPI) to the window's pixels and back.
  int ToDevice(int value) const { return MulDiv(value, dpi_, kFormDpi); }
  int ToForm(int value) const { return MulDiv(value, kFormDpi, dpi_); }

  RECT DeviceRect(const TForm& form) const {
    return RECT{ToDevice(form.Left), ToDevice(form.Top),
                ToDevice(form.Left + std::max(form.Width, 1)),
                ToDevice(form.Top + std::max(form.Height, 1))};
  }

  // The screen in form units, rounded up so that a form as large as the
  // screen covers every pixel of it.
  void SizeScreen() {
    const auto up = [this](int pixels) { return (pixels * kFormDpi + dpi_ - 1) / dpi_; };
    Screen->SetSize(up(GetSystemMetrics(SM_CXSCREEN)), up(GetSystemMetrics(SM_CYSCREEN)));
  }

  static void Watch(TControl& control, HWND window) {
    control.OnChanged = [window](TControl&) { InvalidateRect(window, nullptr, FALSE); };
    control.OnRepaintNow = [window](TControl&) {
      InvalidateRect(window, nullptr, FALSE);
      UpdateWindow(window);
    };
    for (TControl* child : control.Controls()) Watch(*child, window);
  }

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    TForm* form = nullptr;
    if (current != nullptr) {
      const auto it = current->forms_.find(window);
      if (it != current->forms_.end()) form = it->second;
    }
    if (form == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    try {
      return current->Handle(*form, window, message, wparam, lparam);
    } catch (const std::exception& e) {
      // Exceptions must not unwind through the system's frames.
      Application->HandleException(e);
      return 0;
    }
  }

  LRESULT Handle(TForm& form, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_ACTIVATE:
        // Every return of the focus activates the form again, but the
        // program's own message box taking it does not count as leaving:
        // otherwise closing the box would run the activation once more.
        if (LOWORD(wparam) != WA_INACTIVE) {
          PostMessageW(window, WM_FORM_ACTIVATE, 1, 0);
        } else if (boxes_open_ == 0) {
          PostMessageW(window, WM_FORM_ACTIVATE, 0, 0);
        }
        break;
      case WM_FORM_ACTIVATE:
        form.SetActive(wparam != 0);
        return 0;
      case WM_MOUSEMOVE: {
        // The system also sends a move whenever a window appears or goes
        // under a still cursor; only a real move counts.
        const POINT at{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
        if (has_mouse_ && at.x == mouse_.x && at.y == mouse_.y) return 0;
        has_mouse_ = true;
        mouse_ = at;
        TShiftState shift = 0;
        if (wparam & MK_SHIFT) shift |= static_cast<uint8_t>(TShiftStateBit::ssShift);
        if (wparam & MK_CONTROL) shift |= static_cast<uint8_t>(TShiftStateBit::ssCtrl);
        if (wparam & MK_LBUTTON) shift |= static_cast<uint8_t>(TShiftStateBit::ssLeft);
        form.MouseMoveAt(shift, ToForm(at.x), ToForm(at.y));
        // Terminate is the quit message, as the library's is.
        if (Application->Terminated()) PostQuitMessage(0);
        return 0;
      }
      case WM_SETCURSOR:
        if (LOWORD(lparam) == HTCLIENT) {
          POINT at;
          GetCursorPos(&at);
          ScreenToClient(window, &at);
          SetCursor(
              LoadCursorW(nullptr, ToSystemCursor(form.CursorAt(ToForm(at.x), ToForm(at.y)))));
          return TRUE;
        }
        break;
      case WM_ERASEBKGND:
        return 1;
      case WM_PAINT: {
        PAINTSTRUCT ps;
        const HDC dc = BeginPaint(window, &ps);
        RECT client;
        GetClientRect(window, &client);
        // Drawn off screen first, so the panel never flickers over the title.
        const HDC memory = CreateCompatibleDC(dc);
        const HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
        const HGDIOBJ old = SelectObject(memory, bitmap);
        SetMapMode(memory, MM_ANISOTROPIC);
        SetWindowExtEx(memory, kFormDpi, kFormDpi, nullptr);
        SetViewportExtEx(memory, dpi_, dpi_, nullptr);
        PaintForm(memory, form);
        SetMapMode(memory, MM_TEXT);
        BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        EndPaint(window, &ps);
        return 0;
      }
      case WM_DPICHANGED: {
        // Moved to a monitor of another DPI, or its scale changed: the
        // system suggests the window's new place and size.
        dpi_ = HIWORD(wparam);
        SizeScreen();
        const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(window, nullptr, FALSE);
        return 0;
      }
      case WM_CLOSE:
        // The window offers no way out of its own.
        return 0;
      case WM_QUERYENDSESSION:
        // Log-off or shutdown may go ahead: the output being written is a
        // temporary file until it is complete.
        return TRUE;
      case WM_ENDSESSION:
        // The session ends once this returns, and a GUI program gets no
        // console control event: delete the temporary output now, keeping
        // the old target, and go before the installation writes on.
        if (wparam != FALSE) {
          platform::RemoveTemporariesNow();
          ExitProcess(session_end_status != nullptr ? session_end_status() : 1);
        }
        return 0;
      default:
        break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  bool registered_ = false;
  int dpi_ = kFormDpi;
  HWND main_window_ = nullptr;
  std::map<HWND, TForm*> forms_;
  int boxes_open_ = 0;
  bool has_mouse_ = false;
  POINT mouse_{};
  FontCache fonts_;
};

}  // namespace

std::unique_ptr<TWidgetSet> CreateWidgetSet() { return std::make_unique<WidgetSet>(); }

void SetSessionEndStatus(unsigned (*status)()) { session_end_status = status; }

}  // namespace vcl::win32
