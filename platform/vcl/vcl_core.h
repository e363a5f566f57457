// The core of our component-library stand-in: the common exception base,
// components with the properties a form resource sets, controls, the panel
// base class, and the application object with its message loop. Works without
// any window; a widget set (a GUI backend) plugs in through TApplication.
#pragma once

#include <cstdint>
#include <functional>
#include <lzrw1_errors.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/vcl_graphics.h"

namespace vcl {

using Exception = lzrw1::Exception;  // the base of every exception the system raises

class TComponent;
class TControl;
class TForm;

using TNotifyEvent = std::function<void(TComponent* sender)>;
using TMouseMoveEvent =
    std::function<void(TComponent* sender, TShiftState shift, int32_t x, int32_t y)>;

// A published method looked up by name while a form resource is read; one of
// the two members is set, according to the method's signature.
struct TMethod {
  TNotifyEvent Notify;
  TMouseMoveEvent MouseMove;
};

// One property value as a form resource gives it.
struct TPropertyValue {
  enum class Kind { Integer, String, Identifier, Set };
  Kind kind = Kind::Integer;
  int64_t integer = 0;
  std::string text;              // String and Identifier
  std::vector<std::string> set;  // Set members
};

// Typed readings of a property value; each throws Exception naming the
// property when the value has another kind or is out of range.
int32_t ReadInt32(const std::string& name, const TPropertyValue& value);
const std::string& ReadString(const std::string& name, const TPropertyValue& value);
const std::string& ReadIdent(const std::string& name, const TPropertyValue& value);
bool ReadBoolean(const std::string& name, const TPropertyValue& value);
TColor ReadColor(const std::string& name, const TPropertyValue& value);
TBevelCut ReadBevel(const std::string& name, const TPropertyValue& value);
TAlignment ReadAlignment(const std::string& name, const TPropertyValue& value);

class TComponent {
 public:
  explicit TComponent(TComponent* owner);
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  // Called once the component's properties have been read from a form resource.
  virtual void Loaded() {}

  // The designer flag: true while the component sits in a form designer.
  bool Designing() const { return designing_; }
  void SetDesigning(bool designing) { designing_ = designing; }

  TComponent* Owner() const { return owner_; }
  const std::vector<TComponent*>& Components() const { return components_; }
  TComponent* FindComponent(const std::string& name) const;

  // Sets a published property from a form resource. Returns false when the
  // class has no property of that name; throws Exception on a value of the
  // wrong kind. `root` resolves event handlers by method name.
  virtual bool SetProperty(const std::string& name, const TPropertyValue& value, TComponent& root);

  // The published method of that name, or nothing (an empty TMethod).
  virtual TMethod MethodAddress(const std::string& name);
  // Stores a component read from the resource in the published field of that
  // name. Returns false when there is no such field; throws Exception when the
  // field has another type.
  virtual bool SetField(const std::string& name, TComponent* component);

  std::string Name;
  int32_t Tag = 0;

 protected:
  // Deletes the owned components, last created first.
  void DestroyComponents();

 private:
  TComponent* owner_;
  std::vector<TComponent*> components_;  // owned: deleted with the owner
  bool designing_ = false;
};

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner) : TComponent(owner) {}
  ~TControl() override;

  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  TCursor Cursor = crDefault;
  TColor Color = clBtnFace;
  TFont Font;
  bool ParentFont = true;
  int32_t TabOrder = -1;
  // Runs when the mouse moves over this control (not over a control above it).
  TMouseMoveEvent OnMouseMove;

  bool Visible() const { return visible_; }
  void SetVisible(bool visible);

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);

  // The control that contains this one; children paint and take the mouse
  // within it, in creation order (later ones above earlier ones).
  TControl* Parent() const { return parent_; }
  void SetParent(TControl* parent);
  const std::vector<TControl*>& Controls() const { return controls_; }

  // A windowed control lies above every graphic control of its parent,
  // whatever the creation order.
  virtual bool Windowed() const { return false; }

  // The font the control draws with: its parent's when ParentFont is true.
  const TFont& EffectiveFont() const;

  // Repaints the control at once instead of at the next paint.
  void Update();

  // Raised whenever the control's look changes; a backend listens here.
  std::function<void(TControl&)> OnChanged;
  // Raised by Update; a backend paints synchronously here.
  std::function<void(TControl&)> OnRepaintNow;
  uint32_t RepaintCount() const { return repaints_; }

  // Runs OnMouseMove through the application's default exception handling.
  void MouseMove(TShiftState shift, int32_t x, int32_t y);

  bool SetProperty(const std::string& name, const TPropertyValue& value, TComponent& root) override;

 protected:
  void Changed();

 private:
  std::string caption_;
  bool visible_ = true;
  uint32_t repaints_ = 0;
  TControl* parent_ = nullptr;
  std::vector<TControl*> controls_;
};

class TCustomPanel : public TControl {
 public:
  explicit TCustomPanel(TComponent* owner) : TControl(owner) {}

  TAlignment Alignment = TAlignment::taCenter;
  TBevelCut BevelOuter = TBevelCut::bvRaised;
  TBevelCut BevelInner = TBevelCut::bvNone;
  int32_t BevelWidth = 1;

  bool Windowed() const override { return true; }
  bool SetProperty(const std::string& name, const TPropertyValue& value, TComponent& root) override;
};

// Message box flags and results, as the Win32 call numbers them.
inline constexpr uint32_t MB_OK = 0x00000000;
inline constexpr uint32_t MB_ICONERROR = 0x00000010;
inline constexpr int IDOK = 1;

// The window system behind the object model. Without one the application is
// headless: forms exist and run their events, but nothing is drawn.
class TWidgetSet {
 public:
  virtual ~TWidgetSet() = default;
  // Connects to the window system; fills in the screen size.
  virtual void Initialize() = 0;
  // Creates and shows the form's window.
  virtual void ShowForm(TForm& form) = 0;
  // Waits for at least one message and handles what is pending.
  virtual void HandleMessage() = 0;
  // Handles the pending messages without waiting.
  virtual void ProcessMessages() = 0;
  // A modal message box; returns when it is dismissed.
  virtual int MessageBox(const std::string& text, const std::string& caption, uint32_t flags) = 0;
};

// The application object. It owns the forms created through CreateForm.
class TApplication : public TComponent {
 public:
  TApplication() : TComponent(nullptr) {}
  ~TApplication() override;

  // Connects the widget set, if any, and names the application.
  void Initialize();

  // Creates a form owned by the application; the first becomes the main form.
  template <class T>
  void CreateForm(T*& reference) {
    reference = new T(this);
    if (main_form_ == nullptr) main_form_ = reference;
  }
  TForm* MainForm() const { return main_form_; }

  // Shows the main form and runs the message loop until Terminate.
  void Run();
  // Asks the message loop to end; Run returns once the current message is done.
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }

  // Lets pending window messages run. Without a widget set there are none,
  // but a hook (a test, or a backend) can stand in for them.
  void ProcessMessages();
  void SetProcessMessagesHook(std::function<void()> hook) { hook_ = std::move(hook); }

  // A modal message box owned by the application; returns the button pressed.
  int MessageBox(const std::string& text, const std::string& caption, uint32_t flags);
  using TMessageBoxHook =
      std::function<int(const std::string& text, const std::string& caption, uint32_t flags)>;
  // Takes every message box in place of the widget set (tests observe them).
  void SetMessageBoxHook(TMessageBoxHook hook) { message_box_hook_ = std::move(hook); }

  // The default handling of an exception that escapes an event handler: its
  // message in an error box, after which the program goes on.
  void HandleException(const std::exception& e);
  // Runs an event handler under that default handling.
  void Dispatch(const std::function<void()>& handler);

  // Caption of the application's own boxes; the program's name by default.
  std::string Title;
  // The application icon (MAINICON) as XPM data; null for none.
  const char* const* Icon = nullptr;

  void SetWidgetSet(std::unique_ptr<TWidgetSet> widget_set);
  TWidgetSet* WidgetSet() const { return widget_set_.get(); }

  // Forgets the main form and the terminated state (tests run several).
  void Reset();
  // Frees the forms, then the widget set; for the end of the program, while
  // the window system is still there to take its windows back.
  void Shutdown();

 private:
  std::function<void()> hook_;
  TMessageBoxHook message_box_hook_;
  std::unique_ptr<TWidgetSet> widget_set_;
  TForm* main_form_ = nullptr;
  bool terminated_ = false;
};

// The one application object of the process.
extern TApplication* Application;

}  // namespace vcl
