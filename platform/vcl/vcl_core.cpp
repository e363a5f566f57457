/*
 * Implements the object model that a form resource is read into. Typed readers turn a property
 * value into a number, colour or enum, and the SetProperty overrides use them, passing names they
 * do not know to their base class. Components carry two separate links, the owner that deletes
 * them and the parent control they show in, and the destructors undo both. Changes of look reach a
 * backend through OnChanged and OnRepaintNow. The application object owns the forms and an
 * optional widget set, which must be set before Initialize because that call connects it.
 */
#include "platform/vcl/vcl_core.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/rtl/sysutils.h"
#include "platform/vcl/vcl_forms.h"

namespace vcl {

namespace {
// Being noreturn lets the readers below end in this call without a return value.
[[noreturn]] void InvalidValue(const std::string& name) {
  throw Exception("Invalid property value: " + name);
}
}  // namespace

int32_t ReadInt32(const std::string& name, const TPropertyValue& value) {
  // The range is tested on the 64-bit value before the cast, so 2147483648 is refused instead of
  // wrapping to a negative number.
  if (value.kind != TPropertyValue::Kind::Integer || value.integer < INT32_MIN ||
      value.integer > INT32_MAX) {
    InvalidValue(name);
  }
  return static_cast<int32_t>(value.integer);
}

const std::string& ReadIdent(const std::string& name, const TPropertyValue& value) {
  if (value.kind != TPropertyValue::Kind::Identifier) InvalidValue(name);
  return value.text;
}

// The result refers into `value` and is valid only as long as that value lives.
const std::string& ReadString(const std::string& name, const TPropertyValue& value) {
  if (value.kind != TPropertyValue::Kind::String) InvalidValue(name);
  return value.text;
}

bool ReadBoolean(const std::string& name, const TPropertyValue& value) {
  const std::string& ident = ReadIdent(name, value);
  if (ident == "True") return true;
  if (ident == "False") return false;
  InvalidValue(name);
}

TColor ReadColor(const std::string& name, const TPropertyValue& value) {
  if (value.kind == TPropertyValue::Kind::Integer) return ReadInt32(name, value);
  TColor color = 0;
  if (!IdentToColor(ReadIdent(name, value), color)) InvalidValue(name);
  return color;
}

TBevelCut ReadBevel(const std::string& name, const TPropertyValue& value) {
  // The position in this list becomes the enum value ("bvRaised" gives 2), so the order must match
  // TBevelCut. ReadAlignment works the same way.
  static const char* const names[] = {"bvNone", "bvLowered", "bvRaised", "bvSpace"};
  const std::string& ident = ReadIdent(name, value);
  for (size_t i = 0; i < std::size(names); ++i) {
    if (ident == names[i]) return static_cast<TBevelCut>(i);
  }
  InvalidValue(name);
}

TAlignment ReadAlignment(const std::string& name, const TPropertyValue& value) {
  static const char* const names[] = {"taLeftJustify", "taRightJustify", "taCenter"};
  const std::string& ident = ReadIdent(name, value);
  for (size_t i = 0; i < std::size(names); ++i) {
    if (ident == names[i]) return static_cast<TAlignment>(i);
  }
  InvalidValue(name);
}

TRGB ColorToRGB(TColor color) {
  if ((color & clSystemColor) != 0) {
    // The standard colour scheme.
    switch (color) {
      case clWindowText:
      case clBtnText:
        return {0, 0, 0};
      case clBtnFace:
        return {0xC0, 0xC0, 0xC0};
      case clBtnShadow:
        return {0x80, 0x80, 0x80};
      case clBtnHighlight:
      case clWindow:
        return {0xFF, 0xFF, 0xFF};
      // System colours not listed above come out black.
      default:
        return {0, 0, 0};
    }
  }
  // Red sits in the low byte and blue in the third: 0xFF8000 gives red 0, green 0x80, blue 0xFF.
  const auto c = static_cast<uint32_t>(color);
  return {static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
          static_cast<uint8_t>((c >> 16) & 0xFF)};
}

// On an unknown name `color` keeps its value. The two lookups below do the same, so SetProperty
// can pass its own fields to them directly.
bool IdentToColor(const std::string& ident, TColor& color) {
  static const struct {
    const char* name;
    TColor color;
  } colors[] = {{"clBlack", clBlack},     {"clMaroon", clMaroon},
                {"clGreen", clGreen},     {"clNavy", clNavy},
                {"clSilver", clSilver},   {"clGray", clGray},
                {"clRed", clRed},         {"clBlue", clBlue},
                {"clWhite", clWhite},     {"clWindowText", clWindowText},
                {"clBtnFace", clBtnFace}, {"clBtnShadow", clBtnShadow},
                {"clBtnText", clBtnText}, {"clBtnHighlight", clBtnHighlight},
                {"clWindow", clWindow}};
  for (const auto& c : colors) {
    if (ident == c.name) {
      color = c.color;
      return true;
    }
  }
  return false;
}

bool IdentToCursor(const std::string& ident, TCursor& cursor) {
  if (ident == "crDefault")
    cursor = crDefault;
  else if (ident == "crArrow")
    cursor = crArrow;
  else if (ident == "crHourGlass")
    cursor = crHourGlass;
  else
    return false;
  return true;
}

bool IdentToCharset(const std::string& ident, TFontCharset& charset) {
  if (ident == "ANSI_CHARSET")
    charset = ANSI_CHARSET;
  else if (ident == "DEFAULT_CHARSET")
    charset = DEFAULT_CHARSET;
  else if (ident == "HANGEUL_CHARSET")
    charset = HANGEUL_CHARSET;
  else
    return false;
  return true;
}

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_ != nullptr) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
  // The derived parts of this object are already gone here. For a control, ~TControl has cut the
  // parent links by now, so deleting the children does not reach back into its control list.
  DestroyComponents();
  if (owner_ != nullptr) {
    auto& siblings = owner_->components_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
}

void TComponent::DestroyComponents() {
  // Children unlink themselves as they go, so take the list first.
  auto children = std::move(components_);
  components_.clear();
  // Clearing the owner first makes each child's destructor skip the search in a list that no
  // longer holds it. Components created as A, B, C are deleted as C, B, A.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    (*it)->owner_ = nullptr;
    delete *it;
  }
}

// Searches direct children only, in creation order, so the oldest wins a duplicate name.
TComponent* TComponent::FindComponent(const std::string& name) const {
  for (TComponent* c : components_) {
    if (c->Name == name) return c;
  }
  return nullptr;
}

bool TComponent::SetProperty(const std::string& name, const TPropertyValue& value, TComponent&) {
  if (name == "Tag") {
    Tag = ReadInt32(name, value);
    return true;
  }
  return false;
}

// The base class publishes no methods, so an event property naming a handler is refused unless the
// root overrides this.
TMethod TComponent::MethodAddress(const std::string&) { return {}; }
bool TComponent::SetField(const std::string&, TComponent*) { return false; }

TControl::~TControl() {
  // The link is cleared directly because SetParent would erase from controls_ while this loop
  // walks it. The children themselves belong to their owner and live on.
  for (TControl* child : controls_) child->parent_ = nullptr;
  SetParent(nullptr);
}

void TControl::SetParent(TControl* parent) {
  // Setting the same parent again keeps the control's place in the order, while a real move
  // appends it, putting it last among its new siblings. Both parents are told, since both look
  // different afterwards.
  if (parent_ == parent) return;
  if (parent_ != nullptr) {
    auto& siblings = parent_->controls_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent_->Changed();
  }
  parent_ = parent;
  if (parent_ != nullptr) {
    parent_->controls_.push_back(this);
    parent_->Changed();
  }
}

const TFont& TControl::EffectiveFont() const {
  // Climbs the parents until one has ParentFont off or has no parent, and uses that control's
  // Font.
  return ParentFont && parent_ != nullptr ? parent_->EffectiveFont() : Font;
}

void TControl::Changed() {
  if (OnChanged) OnChanged(*this);
}

void TControl::SetVisible(bool visible) {
  // An unchanged value raises no notification, so a backend does not repaint for nothing.
  // SetCaption follows the same rule.
  if (visible_ == visible) return;
  visible_ = visible;
  Changed();
}

void TControl::SetCaption(const std::string& caption) {
  if (caption_ == caption) return;
  caption_ = caption;
  Changed();
}

void TControl::Update() {
  // Counted even when no backend listens, so RepaintCount also works headless.
  ++repaints_;
  if (OnRepaintNow) OnRepaintNow(*this);
}

void TControl::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  if (OnMouseMove) Application->Dispatch([&] { OnMouseMove(this, shift, x, y); });
}

// Values are stored straight into the fields, not through SetVisible or SetCaption, so reading a
// resource does not raise OnChanged.
bool TControl::SetProperty(const std::string& name, const TPropertyValue& value, TComponent& root) {
  if (name == "Left")
    Left = ReadInt32(name, value);
  else if (name == "Top")
    Top = ReadInt32(name, value);
  else if (name == "Width")
    Width = ReadInt32(name, value);
  else if (name == "Height")
    Height = ReadInt32(name, value);
  else if (name == "TabOrder")
    TabOrder = ReadInt32(name, value);
  else if (name == "Visible")
    visible_ = ReadBoolean(name, value);
  else if (name == "Caption")
    caption_ = ReadString(name, value);
  else if (name == "Color")
    Color = ReadColor(name, value);
  else if (name == "ParentFont")
    ParentFont = ReadBoolean(name, value);
  else if (name == "Cursor") {
    if (!IdentToCursor(ReadIdent(name, value), Cursor)) {
      InvalidValue(name);
    }
  } else if (name.rfind("Font.", 0) == 0) {
    // Giving the control a font of its own detaches it from its parent's.
    ParentFont = false;
    // Skips the five characters of "Font.", so "Font.Height" leaves "Height". As ParentFont is
    // already off, only a ParentFont property read later can turn it on again.
    const std::string field = name.substr(5);
    if (field == "Name")
      Font.Name = ReadString(name, value);
    else if (field == "Height")
      Font.Height = ReadInt32(name, value);
    else if (field == "Color")
      Font.Color = ReadColor(name, value);
    else if (field == "Charset") {
      if (!IdentToCharset(ReadIdent(name, value), Font.Charset)) {
        InvalidValue(name);
      }
    } else if (field == "Style") {
      if (value.kind != TPropertyValue::Kind::Set) InvalidValue(name);
      // The set replaces the old style: [fsBold, fsItalic] leaves just those two bits, and an
      // empty set gives a plain font.
      Font.Style = 0;
      for (const std::string& s : value.set) {
        if (s == "fsBold")
          Font.Style |= static_cast<uint8_t>(TFontStyle::fsBold);
        else if (s == "fsItalic")
          Font.Style |= static_cast<uint8_t>(TFontStyle::fsItalic);
        else if (s == "fsUnderline")
          Font.Style |= static_cast<uint8_t>(TFontStyle::fsUnderline);
        else if (s == "fsStrikeOut")
          Font.Style |= static_cast<uint8_t>(TFontStyle::fsStrikeOut);
        else
          InvalidValue(name);
      }
    } else {
      return false;
    }
  } else if (name == "OnMouseMove") {
    const std::string& method = ReadIdent(name, value);
    TMethod m = root.MethodAddress(method);
    // MouseMove is empty both for an unknown method and for one with another signature, so either
    // is refused here and not when the mouse first moves.
    if (!m.MouseMove) throw Exception("Invalid property value: " + name + " = " + method);
    OnMouseMove = std::move(m.MouseMove);
  } else {
    return TComponent::SetProperty(name, value, root);
  }
  return true;
}

bool TCustomPanel::SetProperty(const std::string& name, const TPropertyValue& value,
                               TComponent& root) {
  // The panel's own names come first; a name such as "Tag" passes through TControl to TComponent,
  // whose false marks it as unknown.
  if (name == "Alignment")
    Alignment = ReadAlignment(name, value);
  else if (name == "BevelOuter")
    BevelOuter = ReadBevel(name, value);
  else if (name == "BevelInner")
    BevelInner = ReadBevel(name, value);
  else if (name == "BevelWidth")
    BevelWidth = ReadInt32(name, value);
  else
    return TControl::SetProperty(name, value, root);
  return true;
}

TApplication::~TApplication() {
  // The forms must go while the widget set still exists; the base destructor would delete them
  // only after the members are gone. After Shutdown this finds nothing left to do.
  DestroyComponents();
  widget_set_.reset();
}

void TApplication::Initialize() {
  if (Title.empty()) {
    // The program file's name without its folder and extension.
    std::string name = platform::ProgramPath();
    name = name.substr(platform::ExtractFilePath(name).size());
    // Only the last extension goes, so "setup.v2.exe" becomes "setup.v2". A dot in first place is
    // kept, as cutting there would leave an empty title.
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    Title = name;
  }
  if (widget_set_) widget_set_->Initialize();
}

void TApplication::Shutdown() {
  DestroyComponents();
  // The main form was among those just deleted, so the pointer must not outlive it; a later Run
  // then returns at once.
  main_form_ = nullptr;
  widget_set_.reset();
}

void TApplication::SetWidgetSet(std::unique_ptr<TWidgetSet> widget_set) {
  widget_set_ = std::move(widget_set);
}

void TApplication::ProcessMessages() {
  if (widget_set_) widget_set_->ProcessMessages();
  if (hook_) hook_();
}

void TApplication::Run() {
  // The terminated flag is not cleared here, so a second run needs Reset first. With a widget set
  // the hook is not called by this loop, only by ProcessMessages.
  if (main_form_ == nullptr) return;
  if (widget_set_) {
    widget_set_->ShowForm(*main_form_);
    while (!terminated_) widget_set_->HandleMessage();
    return;
  }
  // Headless: showing the form activates it; after that only the hook can
  // bring messages, so without one the loop has nothing to wait for.
  main_form_->SetActive(true);
  while (!terminated_ && hook_) ProcessMessages();
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, uint32_t flags) {
  // The hook comes before the widget set, so it also sees the error boxes of HandleException. With
  // neither, the text goes to stderr and the result is IDOK without waiting.
  if (message_box_hook_) return message_box_hook_(text, caption, flags);
  if (widget_set_) return widget_set_->MessageBox(text, caption, flags);
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  return IDOK;
}

void TApplication::HandleException(const std::exception& e) {
  MessageBox(e.what(), Title, MB_OK | MB_ICONERROR);
}

void TApplication::Dispatch(const std::function<void()>& handler) {
  // The handler runs before this returns, so callers may capture locals by reference. Exceptions
  // not derived from std::exception pass through.
  try {
    handler();
  } catch (const std::exception& e) {
    HandleException(e);
  }
}

void TApplication::Reset() {
  // Deletes no forms: they stay owned by the application, and the next CreateForm chooses a new
  // main form.
  main_form_ = nullptr;
  terminated_ = false;
}

namespace {
TApplication the_application;
}
TApplication* Application = &the_application;

}  // namespace vcl
