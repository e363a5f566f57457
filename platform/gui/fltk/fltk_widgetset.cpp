#include "platform/gui/fltk/fltk_widgetset.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Pixmap.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xproto.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <functional>
#include <set>
#include <string>

#include "platform/gui/fltk/fltk_fonts.h"
#include "platform/vcl/vcl_forms.h"

namespace vcl::fltk {

namespace {

void SetColor(TColor color) {
  const TRGB rgb = ColorToRGB(color);
  fl_color(rgb.r, rgb.g, rgb.b);
}

Fl_Cursor ToFlCursor(TCursor cursor) {
  switch (cursor) {
    case crHourGlass:
      return FL_CURSOR_WAIT;
    case crArrow:
      return FL_CURSOR_ARROW;
    default:
      return FL_CURSOR_DEFAULT;
  }
}

// Taking the focus fails when the window went away or was hidden by a window
// manager before the request arrived; that is no reason to end the program,
// which is what Xlib's default handler does with every error.
XErrorHandler previous_error_handler = nullptr;
int IgnoreFocusErrors(Display* display, XErrorEvent* error) {
  if (error->request_code == X_SetInputFocus) return 0;
  return previous_error_handler != nullptr ? previous_error_handler(display, error) : 0;
}

class WidgetSet;

// The window of one form. It draws the form and its controls from the object
// model and turns X input into the form's events.
class FormWindow : public Fl_Double_Window {
 public:
  FormWindow(TForm& form, WidgetSet& widget_set)
      : Fl_Double_Window(form.Left, form.Top, std::max(form.Width, 1), std::max(form.Height, 1)),
        form_(form),
        widget_set_(widget_set) {
    end();
  }

  TForm& Form() { return form_; }
  void draw() override;
  int handle(int event) override;
  // The pointer moved over the window to (x, y): the form hears of it from
  // the loop, once for all the moves that came in the meantime.
  void PointerMoved(int x, int y);
  // Shows the cursor of whatever lies under (x, y).
  void TrackCursor(int x, int y) {
    const Fl_Cursor cursor = ToFlCursor(form_.CursorAt(x, y));
    if (cursor != cursor_) {
      cursor_ = cursor;
      this->cursor(cursor);
    }
  }

 private:
  void DrawLabel(const TLabel& label);
  void DrawPanel(const TCustomPanel& panel);
  void DrawBevel(int x, int y, int w, int h, TBevelCut cut, int width);

  TForm& form_;
  WidgetSet& widget_set_;
  Fl_Cursor cursor_ = FL_CURSOR_DEFAULT;
  bool move_posted_ = false;
  int move_x_ = 0, move_y_ = 0;
};

// The modal box of MessageBox: an icon, the text, and an OK button.
class MessageBoxWindow : public Fl_Window {
 public:
  MessageBoxWindow(const std::string& text, const std::string& caption, uint32_t flags,
                   FontTable& fonts);

 private:
  class Icon : public Fl_Box {
   public:
    Icon(int x, int y, bool error) : Fl_Box(x, y, 32, 32), error_(error) {}
    void draw() override {
      if (!error_) return;
      // A red disc with a white cross: the error icon.
      fl_color(0xC0, 0, 0);
      fl_pie(x(), y(), w(), h(), 0, 360);
      fl_color(FL_WHITE);
      fl_line_style(FL_SOLID | FL_CAP_ROUND, 4);
      fl_line(x() + 10, y() + 10, x() + 21, y() + 21);
      fl_line(x() + 21, y() + 10, x() + 10, y() + 21);
      fl_line_style(0);
    }

   private:
    bool error_;
  };

  std::string text_, caption_;
};

class WidgetSet : public TWidgetSet {
 public:
  ~WidgetSet() override {
    windows_.clear();
    if (display_ != nullptr) {
      Fl::remove_system_handler(SystemEvent);
      Fl::flush();
    }
  }

  void Initialize() override {
    if (display_ != nullptr) return;
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) {
      const char* name = std::getenv("DISPLAY");
      throw Exception(std::string("Cannot open the X display ") +
                      (name != nullptr ? name : "(unset)"));
    }
    fl_open_display(display_);
    previous_error_handler = XSetErrorHandler(IgnoreFocusErrors);
    Fl::add_system_handler(SystemEvent, this);
    int x = 0, y = 0, w = 0, h = 0;
    Fl::screen_xywh(x, y, w, h, 0);
    Screen->SetSize(w, h);
  }

  void ShowForm(TForm& form) override {
    auto window = std::make_unique<FormWindow>(form, *this);
    FormWindow& win = *window;
    windows_.push_back(std::move(window));
    if (form.BorderStyle == TFormBorderStyle::bsNone) win.border(0);
    win.copy_label(form.Caption().c_str());
    // The window offers no way out of its own: Escape and the window
    // manager's close do nothing.
    win.callback([](Fl_Widget*, void*) {});
    if (Application->Icon != nullptr) {
      Fl_Pixmap pixmap(Application->Icon);
      icon_ = std::make_unique<Fl_RGB_Image>(&pixmap, FL_BLACK);
      win.icon(icon_.get());
    }
    const auto repaint = [&win](TControl&) { win.redraw(); };
    const auto repaint_now = [&win](TControl&) {
      win.redraw();
      Fl::flush();
    };
    Watch(form, repaint, repaint_now);
    win.show();
    TakeFocusWhenShown(win);
    int px = 0, py = 0;
    Fl::get_mouse(px, py);
    win.TrackCursor(px - win.x(), py - win.y());
    // Showing the main window activates it.
    Post([&form] { form.SetActive(true); });
  }

  void HandleMessage() override {
    if (queue_.empty()) {
      if (Fl::first_window() == nullptr) {
        // Every window is gone (closed from outside): nothing can end the
        // loop any more, so end it now.
        Application->Terminate();
        return;
      }
      Fl::wait();
    }
    Drain();
  }

  void ProcessMessages() override {
    Fl::check();
    Drain();
  }

  int MessageBox(const std::string& text, const std::string& caption, uint32_t flags) override {
    Initialize();
    MessageBoxWindow box(text, caption, flags, fonts_);
    box.set_modal();
    box.show();
    const Window xid = TakeFocusWhenShown(box);
    while (box.shown()) Fl::wait();
    // Closed before it was drawn (a key pressed early): no focus for it.
    focus_on_expose_.erase(xid);
    return IDOK;
  }

  // Events reach the object model from the loop, never from inside FLTK's
  // own event handling, so a handler may run a modal box or pump messages.
  void Post(std::function<void()> message) { queue_.push_back(std::move(message)); }

  FontTable& Fonts() { return fonts_; }

 private:
  // Without a window manager nobody hands out the input focus, so a window
  // that is shown takes it itself once it is on the screen, which its first
  // Expose tells. Nothing waits for that Expose: a window closed before it
  // is drawn never gets one.
  Window TakeFocusWhenShown(Fl_Window& window) {
    const Window xid = fl_xid(&window);
    if (xid != 0) focus_on_expose_.insert(xid);
    return xid;
  }

  FormWindow* FormOf(Window xid) const {
    for (const auto& w : windows_) {
      if (xid != 0 && fl_xid(w.get()) == xid) return w.get();
    }
    return nullptr;
  }

  static int SystemEvent(void* event, void* data) {
    static_cast<WidgetSet*>(data)->Observe(*static_cast<const XEvent*>(event));
    return 0;  // FLTK handles every event as well
  }

  // Sees every X event before FLTK does. Pointer motion and activation are
  // taken from here, not from FLTK's events: FLTK also sends its windows
  // moves of its own making when the focus changes or a window closes, and
  // those are no moves of the user's.
  void Observe(const XEvent& event) {
    switch (event.type) {
      case Expose:
        // A box closed in the same batch of events is gone by now.
        if (focus_on_expose_.erase(event.xexpose.window) != 0 &&
            fl_find(event.xexpose.window) != nullptr) {
          XSetInputFocus(fl_display, event.xexpose.window, RevertToParent, CurrentTime);
        }
        break;
      case MapNotify:
        if (event.xmap.event == event.xmap.window && FormOf(event.xmap.window) == nullptr) {
          boxes_mapped_.insert(event.xmap.window);
        }
        break;
      case UnmapNotify:
        boxes_mapped_.erase(event.xunmap.window);
        break;
      case DestroyNotify:
        boxes_mapped_.erase(event.xdestroywindow.window);
        focus_on_expose_.erase(event.xdestroywindow.window);
        break;
      case MotionNotify:
        if (FormWindow* win = FormOf(event.xmotion.window)) {
          // While a modal box is up, the window behind it takes no input.
          if (Fl::modal() == nullptr || Fl::modal() == win) {
            win->PointerMoved(event.xmotion.x, event.xmotion.y);
          }
        }
        break;
      case FocusIn:
      case FocusOut:
        if (FormWindow* win = FormOf(event.xfocus.window)) FocusChanged(*win, event.xfocus);
        break;
      default:
        break;
    }
  }

  // The form is active while its window has the input focus. Grabs (a
  // window manager's key bindings) only borrow the keyboard, and focus taken
  // by one of our own boxes, which can only happen while a box is on the
  // screen, keeps the application active, as a message box does on Windows.
  void FocusChanged(FormWindow& win, const XFocusChangeEvent& focus) {
    if (focus.mode == NotifyGrab || focus.mode == NotifyUngrab) return;
    if (focus.detail == NotifyInferior || focus.detail == NotifyPointer ||
        focus.detail == NotifyPointerRoot || focus.detail == NotifyDetailNone) {
      return;
    }
    TForm& form = win.Form();
    if (focus.type == FocusIn) {
      Post([&form] { form.SetActive(true); });
    } else if (boxes_mapped_.empty()) {
      Post([&form] { form.SetActive(false); });
    }
  }

  void Watch(TControl& control, const std::function<void(TControl&)>& repaint,
             const std::function<void(TControl&)>& repaint_now) {
    control.OnChanged = repaint;
    control.OnRepaintNow = repaint_now;
    for (TControl* child : control.Controls()) Watch(*child, repaint, repaint_now);
  }

  // One message at a time, so a handler that pumps messages itself picks up
  // the rest in order.
  void Drain() {
    while (!queue_.empty()) {
      auto message = std::move(queue_.front());
      queue_.pop_front();
      message();
    }
  }

  Display* display_ = nullptr;
  std::deque<std::function<void()>> queue_;
  std::vector<std::unique_ptr<FormWindow>> windows_;
  std::set<Window> focus_on_expose_;  // shown, not yet drawn
  std::set<Window> boxes_mapped_;     // our other windows on the screen
  std::unique_ptr<Fl_RGB_Image> icon_;
  FontTable fonts_;
};

void FormWindow::draw() {
  SetColor(form_.Color);
  fl_rectf(0, 0, w(), h());
  // Graphic controls lie below windowed ones, each kind in creation order.
  for (const bool windowed : {false, true}) {
    for (const TControl* c : form_.Controls()) {
      if (!c->Visible() || c->Windowed() != windowed) continue;
      if (const auto* label = dynamic_cast<const TLabel*>(c))
        DrawLabel(*label);
      else if (const auto* panel = dynamic_cast<const TCustomPanel*>(c))
        DrawPanel(*panel);
    }
  }
}

void FormWindow::DrawLabel(const TLabel& label) {
  fl_push_clip(label.Left, label.Top, label.Width, label.Height);
  if (!label.Transparent) {
    SetColor(label.Color);
    fl_rectf(label.Left, label.Top, label.Width, label.Height);
  }
  const TFont& font = label.EffectiveFont();
  fl_font(widget_set_.Fonts().Resolve(font, label.Caption()), font.PixelSize());
  SetColor(font.Color);
  const int text_width = static_cast<int>(fl_width(label.Caption().c_str()));
  int x = label.Left;
  if (label.Alignment == TAlignment::taCenter)
    x += (label.Width - text_width) / 2;
  else if (label.Alignment == TAlignment::taRightJustify)
    x += label.Width - text_width;
  fl_draw(label.Caption().c_str(), x, label.Top + fl_height() - fl_descent());
  fl_pop_clip();
}

void FormWindow::DrawBevel(int x, int y, int w, int h, TBevelCut cut, int width) {
  if (cut == TBevelCut::bvNone || cut == TBevelCut::bvSpace) return;
  const TColor top_left = cut == TBevelCut::bvRaised ? clBtnHighlight : clBtnShadow;
  const TColor bottom_right = cut == TBevelCut::bvRaised ? clBtnShadow : clBtnHighlight;
  for (int i = 0; i < width; ++i) {
    SetColor(top_left);
    fl_xyline(x + i, y + i, x + w - 1 - i);
    fl_yxline(x + i, y + i, y + h - 1 - i);
    SetColor(bottom_right);
    fl_xyline(x + i, y + h - 1 - i, x + w - 1 - i);
    fl_yxline(x + w - 1 - i, y + i, y + h - 1 - i);
  }
}

void FormWindow::DrawPanel(const TCustomPanel& panel) {
  const int x = panel.Left, y = panel.Top, w = panel.Width, h = panel.Height;
  fl_push_clip(x, y, w, h);
  SetColor(panel.Color);
  fl_rectf(x, y, w, h);
  DrawBevel(x, y, w, h, panel.BevelOuter, panel.BevelWidth);
  const int inset = panel.BevelOuter == TBevelCut::bvNone ? 0 : panel.BevelWidth;
  DrawBevel(x + inset, y + inset, w - 2 * inset, h - 2 * inset, panel.BevelInner, panel.BevelWidth);
  if (!panel.Caption().empty()) {
    const TFont& font = panel.EffectiveFont();
    fl_font(widget_set_.Fonts().Resolve(font, panel.Caption()), font.PixelSize());
    SetColor(font.Color);
    const int text_width = static_cast<int>(fl_width(panel.Caption().c_str()));
    int tx = x + (w - text_width) / 2;
    if (panel.Alignment == TAlignment::taLeftJustify)
      tx = x + inset + 1;
    else if (panel.Alignment == TAlignment::taRightJustify)
      tx = x + w - inset - 1 - text_width;
    fl_draw(panel.Caption().c_str(), tx, y + (h - fl_height()) / 2 + fl_height() - fl_descent());
  }
  fl_pop_clip();
}

void FormWindow::PointerMoved(int x, int y) {
  move_x_ = x;
  move_y_ = y;
  if (move_posted_) return;
  move_posted_ = true;
  widget_set_.Post([this] {
    move_posted_ = false;
    form_.MouseMoveAt(0, move_x_, move_y_);
  });
}

int FormWindow::handle(int event) {
  switch (event) {
    case FL_ENTER:
    case FL_MOVE:
    case FL_DRAG:
      // The cursor follows FLTK's moves, made-up ones too; the form hears
      // only of real ones (PointerMoved).
      TrackCursor(Fl::event_x(), Fl::event_y());
      return 1;
    case FL_PUSH:
    case FL_RELEASE:
    case FL_LEAVE:
    case FL_FOCUS:
    case FL_UNFOCUS:
      return 1;
    default:
      return Fl_Double_Window::handle(event);
  }
}

MessageBoxWindow::MessageBoxWindow(const std::string& text, const std::string& caption,
                                   uint32_t flags, FontTable& fonts)
    : Fl_Window(0, 0, 100, 100), text_(text), caption_(caption) {
  constexpr int kMargin = 12, kIcon = 32, kButtonW = 75, kButtonH = 23, kMaxText = 420;
  TFont font;
  font.Height = -12;
  const Fl_Font face = fonts.Resolve(font, text_);
  fl_font(face, 12);
  int text_w = kMaxText, text_h = 0;
  fl_measure(text_.c_str(), text_w, text_h, 0);
  const bool error = (flags & 0xF0) == MB_ICONERROR;
  const int text_x = kMargin + (error ? kIcon + kMargin : 0);
  const int body_h = std::max(text_h, error ? kIcon : 0);
  const int width = std::max(text_x + text_w + 6 + kMargin, kButtonW + 2 * kMargin);
  const int height = kMargin + body_h + kMargin + kButtonH + kMargin;
  size(width, height);
  int sx = 0, sy = 0, sw = 0, sh = 0;
  Fl::screen_xywh(sx, sy, sw, sh, 0);
  position(sx + (sw - width) / 2, sy + (sh - height) / 2);

  begin();
  new Icon(kMargin, kMargin, error);
  // The box insets its label a little; give it room so the text wraps as measured.
  auto* message = new Fl_Box(text_x, kMargin, text_w + 6, text_h);
  message->label(text_.c_str());
  message->labelfont(face);
  message->labelsize(12);
  message->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  auto* ok = new Fl_Return_Button((width - kButtonW) / 2, kMargin + body_h + kMargin, kButtonW,
                                  kButtonH, "OK");
  ok->callback([](Fl_Widget* w, void*) { w->window()->hide(); });
  end();
  label(caption_.c_str());
  // Escape or the window manager's close dismiss the box like OK.
  callback([](Fl_Widget* w, void*) { w->hide(); });
}

}  // namespace

std::unique_ptr<TWidgetSet> CreateWidgetSet() { return std::make_unique<WidgetSet>(); }

}  // namespace vcl::fltk
