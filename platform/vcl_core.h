// The smallest part of our component-library stand-in: the common exception
// base, components and controls with the few properties the codec component
// uses, and the application object's message pump. Works without any window;
// a GUI backend plugs in through TApplication.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vcl {

// Base of every exception the system raises; carries only its message.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const std::string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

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

  std::string Name;
  int32_t Tag = 0;

 private:
  TComponent* owner_;
  std::vector<TComponent*> components_;  // owned: deleted with the owner
  bool designing_ = false;
};

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner) : TComponent(owner) {}

  int32_t Left = 0, Top = 0, Width = 0, Height = 0;

  bool Visible() const { return visible_; }
  void SetVisible(bool visible);

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);

  // Repaints the control at once instead of at the next paint.
  void Update();

  // Raised whenever the control's look changes; a backend listens here.
  std::function<void(TControl&)> OnChanged;
  // Raised by Update; a backend paints synchronously here.
  std::function<void(TControl&)> OnRepaintNow;
  uint32_t RepaintCount() const { return repaints_; }

 private:
  std::string caption_;
  bool visible_ = true;
  uint32_t repaints_ = 0;
};

class TCustomPanel : public TControl {
 public:
  explicit TCustomPanel(TComponent* owner) : TControl(owner) {}
};

// The application object: the parts every program needs whether or not it
// has a window.
class TApplication {
 public:
  // Lets pending window messages run. Without a backend there are none, but a
  // hook (a test, or a backend) can stand in for them.
  void ProcessMessages();
  void SetProcessMessagesHook(std::function<void()> hook) { hook_ = std::move(hook); }
  uint64_t ProcessMessagesCount() const { return process_count_; }

 private:
  std::function<void()> hook_;
  uint64_t process_count_ = 0;
};

// The one application object of the process.
extern TApplication* Application;

}  // namespace vcl
