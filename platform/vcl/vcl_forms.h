// Forms, labels, panels, the screen object, and forms built from their form
// resource: the text of the form's objects and properties, read at run time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/vcl/vcl_core.h"

namespace vcl {

class TForm : public TControl {
 public:
  explicit TForm(TComponent* owner);

  TFormBorderStyle BorderStyle = TFormBorderStyle::bsSizeable;
  int32_t PixelsPerInch = 96;
  int32_t TextHeight = 13;
  TNotifyEvent OnCreate;
  TNotifyEvent OnActivate;

  // The form has no frame of its own here, so the client area is the window.
  int32_t ClientWidth() const { return Width; }
  int32_t ClientHeight() const { return Height; }

  // Runs OnActivate under the application's default exception handling, as
  // the window's activation does.
  void Activate();

  // The window system tells the form that its window has become the active
  // window (true), or that a window of another program has taken that from
  // it (false). Each activation after a deactivation runs Activate again,
  // as the first one did; a repeated report changes nothing.
  void SetActive(bool active);
  bool Active() const { return active_; }

  // Delivers a mouse move at (x, y) in the form's coordinates to the topmost
  // visible control there, or to the form's own OnMouseMove when there is none.
  void MouseMoveAt(TShiftState shift, int32_t x, int32_t y);
  // The topmost visible child under (x, y); windowed controls lie above
  // graphic ones. Null over the form itself.
  TControl* ControlAtPos(int32_t x, int32_t y) const;

  // The cursor shown at (x, y): that of the control there, else the form's.
  TCursor CursorAt(int32_t x, int32_t y) const;

  bool SetProperty(const std::string& name, const TPropertyValue& value, TComponent& root) override;

 protected:
  // Builds the form from its resource text, tells every component read that
  // it has been loaded, then runs OnCreate. Derived forms call this last in
  // their constructor. Throws Exception (EReadError text) on a malformed
  // resource.
  void InitInheritedComponent(std::string_view resource, std::string_view class_name);

 private:
  bool active_ = false;
};

class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* owner);

  TAlignment Alignment = TAlignment::taLeftJustify;
  bool Transparent = false;
  bool AutoSize = true;

  bool SetProperty(const std::string& name, const TPropertyValue& value, TComponent& root) override;
};

class TPanel : public TCustomPanel {
 public:
  explicit TPanel(TComponent* owner) : TCustomPanel(owner) {}
};

// The primary screen. A widget set fills in its size; headless it keeps the
// size given by SetSize (640 x 480 until then).
class TScreen {
 public:
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  void SetSize(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
  }

 private:
  int32_t width_ = 640;
  int32_t height_ = 480;
};

extern TScreen* Screen;

// Classes a form resource may name. TLabel and TPanel are registered by the
// library; a program registers its own components before it creates a form.
using TComponentFactory = std::function<TComponent*(TComponent* owner)>;
void RegisterClass(const std::string& name, TComponentFactory factory);
template <class T>
void RegisterClass(const std::string& name) {
  RegisterClass(name, [](TComponent* owner) -> TComponent* { return new T(owner); });
}

// Reads a form resource into `root`: sets the root's properties, creates the
// child objects in order (owned by the root, inside their enclosing control),
// stores each in the root's field of its name, and calls Loaded on everything
// read. `class_name` must match the root object's class. Throws Exception
// with the line of the fault when the text is malformed, names an unknown
// class, property, field or method, or gives a value of the wrong kind.
void ReadComponentRes(std::string_view resource, TComponent& root, std::string_view class_name);

}  // namespace vcl
