/*
 * Builds forms from resource text and routes activation and mouse input to them. A derived form's
 * constructor calls InitInheritedComponent, which hands the text to ResourceReader through
 * ReadComponentRes. The reader makes one recursive pass, creating children through ClassRegistry
 * and passing each property to its component's SetProperty. Loaded runs once the whole text has
 * been accepted, and OnCreate after that. A class must therefore be registered before a form that
 * names it is constructed.
 */
#include "platform/vcl/vcl_forms.h"

#include <cctype>
#include <map>
#include <memory>
#include <optional>

namespace vcl {

TForm::TForm(TComponent* owner) : TControl(owner) {
  Color = clBtnFace;
  ParentFont = false;
}

void TForm::Activate() {
  if (OnActivate) Application->Dispatch([&] { OnActivate(this); });
}

void TForm::SetActive(bool active) {
  if (active == active_) return;
  // Set before Activate, so a handler that asks Active() gets true and a nested SetActive(true)
  // returns at once.
  active_ = active;
  if (active_) Activate();
}

TControl* TForm::ControlAtPos(int32_t x, int32_t y) const {
  const auto& controls = Controls();
  // Windowed controls first, then graphic ones, each from the top down.
  for (const bool windowed : {true, false}) {
    for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
      const TControl* c = *it;
      if (c->Windowed() != windowed || !c->Visible()) continue;
      // The right and bottom edges are outside: Left 10 with Width 5 covers x from 10 to 14. A
      // control of zero width or height is never hit.
      if (x >= c->Left && x < c->Left + c->Width && y >= c->Top && y < c->Top + c->Height) {
        return *it;
      }
    }
  }
  return nullptr;
}

void TForm::MouseMoveAt(TShiftState shift, int32_t x, int32_t y) {
  if (TControl* target = ControlAtPos(x, y)) {
    // The control gets coordinates relative to its own corner: x 12 over a control with Left 10
    // arrives as 2.
    target->MouseMove(shift, x - target->Left, y - target->Top);
  } else {
    MouseMove(shift, x, y);
  }
}

TCursor TForm::CursorAt(int32_t x, int32_t y) const {
  const TControl* target = ControlAtPos(x, y);
  // crDefault means the control has no cursor of its own, so the form's shows through.
  return target != nullptr && target->Cursor != crDefault ? target->Cursor : Cursor;
}

bool TForm::SetProperty(const std::string& name, const TPropertyValue& value, TComponent& root) {
  if (name == "BorderStyle") {
    // The position in this list becomes the enum value, so the order must match TFormBorderStyle:
    // bsDialog is found at 3 and its enumerator is 3.
    static const char* const names[] = {"bsNone",   "bsSingle",     "bsSizeable",
                                        "bsDialog", "bsToolWindow", "bsSizeToolWin"};
    const std::string& ident = ReadIdent(name, value);
    size_t i = 0;
    while (i < std::size(names) && ident != names[i]) ++i;
    if (i == std::size(names)) throw Exception("Invalid property value: " + name);
    BorderStyle = static_cast<TFormBorderStyle>(i);
  } else if (name == "ClientWidth") {
    Width = ReadInt32(name, value);
  } else if (name == "ClientHeight") {
    Height = ReadInt32(name, value);
  } else if (name == "PixelsPerInch") {
    PixelsPerInch = ReadInt32(name, value);
  } else if (name == "TextHeight") {
    TextHeight = ReadInt32(name, value);
  } else if (name == "OnCreate" || name == "OnActivate") {
    const std::string& method = ReadIdent(name, value);
    TMethod m = root.MethodAddress(method);
    // A method without a Notify handler is refused while loading, so the event is never set to an
    // empty function that silently does nothing.
    if (!m.Notify) throw Exception("Invalid property value: " + name + " = " + method);
    (name == "OnCreate" ? OnCreate : OnActivate) = std::move(m.Notify);
  } else {
    // The result is kept because ParentFont has to be reset after the base call, which may have
    // set it from the resource.
    const bool handled = TControl::SetProperty(name, value, root);
    // The form's font is its own; it has no parent to take one from.
    ParentFont = false;
    return handled;
  }
  return true;
}

void TForm::InitInheritedComponent(std::string_view resource, std::string_view class_name) {
  // Reading stands outside Dispatch: an Exception from a malformed resource leaves through the
  // derived form's constructor, and OnCreate never runs on a half-read form.
  ReadComponentRes(resource, *this, class_name);
  // An exception from the creation handler takes the default handling and
  // the form lives on, as the library does it.
  if (OnCreate) Application->Dispatch([&] { OnCreate(this); });
}

TLabel::TLabel(TComponent* owner) : TControl(owner) { Color = clBtnFace; }

bool TLabel::SetProperty(const std::string& name, const TPropertyValue& value, TComponent& root) {
  if (name == "Transparent")
    Transparent = ReadBoolean(name, value);
  else if (name == "AutoSize")
    AutoSize = ReadBoolean(name, value);
  else if (name == "Alignment")
    Alignment = ReadAlignment(name, value);
  else
    return TControl::SetProperty(name, value, root);
  return true;
}

namespace {
TScreen the_screen;

// A local static, built on the first call, so RegisterClass also works from static initialisers in
// other source files.
std::map<std::string, TComponentFactory>& ClassRegistry() {
  static std::map<std::string, TComponentFactory> registry = {
      {"TLabel", [](TComponent* owner) -> TComponent* { return new TLabel(owner); }},
      {"TPanel", [](TComponent* owner) -> TComponent* { return new TPanel(owner); }},
  };
  return registry;
}

// The text form of a form resource:
//   object Name: TClass
//     Property = value          (integer, 'string', Identifier, [set, members])
//     Font.Name = 'text'#13'more'
//     object Child: TClass ... end
//   end
class ResourceReader {
 public:
  ResourceReader(std::string_view text, TComponent& root) : text_(text), root_(root) {}

  void Read(std::string_view class_name) {
    std::vector<TComponent*> loaded;
    ExpectWord("object");
    const auto [name, cls] = ReadObjectHeader();
    // Checked before anything in the root is changed, so a resource for another class leaves it as
    // it was.
    if (cls != class_name)
      Fail("the resource is of class " + cls + ", not " + std::string(class_name));
    root_.Name = name;
    loaded.push_back(&root_);
    ReadBody(root_, dynamic_cast<TControl*>(&root_), loaded);
    SkipBlanks();
    if (pos_ != text_.size()) Fail("text after the final end");
    // Runs only after the whole text has parsed, so a component can rely on the others being
    // there. Enclosing objects come before the ones inside them, the root first.
    for (TComponent* c : loaded) c->Loaded();
  }

 private:
  // End is the end of the text; the closing word `end` arrives as a Word.
  enum class Token { Word, Integer, String, Symbol, End };

  [[noreturn]] void Fail(const std::string& what) const {
    throw Exception("Error reading form resource, line " + std::to_string(line_) + ": " + what);
  }

  void SkipBlanks() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\n') ++line_;
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
        ++pos_;
      else
        break;
    }
  }

  static bool WordChar(char c) {
    // The dot counts as part of a word so that Font.Name is read as one property name.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.';
  }

  // Skips blanks and classifies the next token by its first character, leaving pos_ on that
  // character for the reading methods. Digits are tested before WordChar, which would accept them
  // too.
  Token Peek() {
    SkipBlanks();
    if (pos_ >= text_.size()) return Token::End;
    const char c = text_[pos_];
    if (std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '-') return Token::Integer;
    if (c == '\'' || c == '#') return Token::String;
    if (WordChar(c)) return Token::Word;
    return Token::Symbol;
  }

  std::string ReadWord() {
    if (Peek() != Token::Word) Fail("a name expected");
    const size_t start = pos_;
    while (pos_ < text_.size() && WordChar(text_[pos_])) ++pos_;
    return std::string(text_.substr(start, pos_ - start));
  }

  void ExpectWord(const char* word) {
    if (ReadWord() != word) Fail(std::string("'") + word + "' expected");
  }

  void ExpectSymbol(char symbol) {
    if (Peek() != Token::Symbol || text_[pos_] != symbol) {
      Fail(std::string("'") + symbol + "' expected");
    }
    ++pos_;
  }

  std::pair<std::string, std::string> ReadObjectHeader() {
    std::string name = ReadWord();
    ExpectSymbol(':');
    std::string cls = ReadWord();
    return {name, cls};
  }

  // Expects pos_ to be inside the text, on a digit or a minus sign, as it is after Peek returns
  // Integer. A minus sign with no digit after it fails.
  int64_t ReadInteger() {
    bool negative = false;
    if (text_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    if (pos_ >= text_.size() || std::isdigit(static_cast<unsigned char>(text_[pos_])) == 0) {
      Fail("a number expected");
    }
    int64_t v = 0;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])) != 0) {
      v = v * 10 + (text_[pos_++] - '0');
      // The bound is one above INT32_MAX so that -2147483648 can be read; the sign is applied only
      // at the end. Testing after each digit also keeps v far from overflowing.
      if (v > INT32_MAX + int64_t{1}) Fail("number out of range");
    }
    return negative ? -v : v;
  }

  // Writes one to four bytes depending on the size of the code. For 233 (0xE9) the top bits give
  // 0xC0 | 3 = 0xC3 and the low six give 0x80 | 0x29 = 0xA9.
  static void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // Quoted pieces ('' is a quote) and #code characters, run together, with
  // '+' joining pieces across lines.
  std::string ReadStringValue() {
    std::string out;
    for (;;) {
      if (pos_ < text_.size() && text_[pos_] == '\'') {
        ++pos_;
        for (;;) {
          if (pos_ >= text_.size() || text_[pos_] == '\n') Fail("unterminated string");
          const char c = text_[pos_++];
          if (c != '\'') {
            // A quote ends the piece unless another follows directly: 'it''s' yields it's.
            out += c;
          } else if (pos_ < text_.size() && text_[pos_] == '\'') {
            out += '\'';
            ++pos_;
          } else {
            break;
          }
        }
      } else if (pos_ < text_.size() && text_[pos_] == '#') {
        ++pos_;
        // ReadInteger would accept a minus sign, so a digit is required first; the cast to
        // uint32_t below then never sees a negative code.
        if (pos_ >= text_.size() || std::isdigit(static_cast<unsigned char>(text_[pos_])) == 0) {
          Fail("a character code expected");
        }
        const int64_t code = ReadInteger();
        if (code > 0x10FFFF) Fail("character code out of range");
        AppendUtf8(out, static_cast<uint32_t>(code));
      } else {
        // Looking for '+' may skip blanks and line ends. Unless a further string piece follows,
        // both position and line count go back, so a stray '+' is left for the caller to reject.
        const size_t save = pos_;
        const int save_line = line_;
        if (Peek() == Token::Symbol && text_[pos_] == '+') {
          ++pos_;
          if (Peek() == Token::String) continue;
        }
        pos_ = save;
        line_ = save_line;
        return out;
      }
    }
  }

  TPropertyValue ReadValue() {
    TPropertyValue v;
    switch (Peek()) {
      case Token::Integer:
        v.kind = TPropertyValue::Kind::Integer;
        v.integer = ReadInteger();
        break;
      case Token::String:
        v.kind = TPropertyValue::Kind::String;
        v.text = ReadStringValue();
        break;
      case Token::Word:
        v.kind = TPropertyValue::Kind::Identifier;
        v.text = ReadWord();
        break;
      case Token::Symbol:
        if (text_[pos_] != '[') Fail("a value expected");
        ++pos_;
        v.kind = TPropertyValue::Kind::Set;
        // The empty set needs its own case because the loop below demands a name first. For the
        // same reason [a,] fails after the comma.
        if (Peek() == Token::Symbol && text_[pos_] == ']') {
          ++pos_;
          break;
        }
        for (;;) {
          v.set.push_back(ReadWord());
          if (Peek() == Token::Symbol && text_[pos_] == ',') {
            ++pos_;
            continue;
          }
          ExpectSymbol(']');
          break;
        }
        break;
      case Token::End:
        Fail("a value expected");
    }
    return v;
  }

  // Reads properties and nested objects up to the matching `end`, calling itself for each child.
  // `container` is the nearest enclosing control, or null when there is none.
  void ReadBody(TComponent& component, TControl* container, std::vector<TComponent*>& loaded) {
    for (;;) {
      if (Peek() == Token::End) Fail("'end' expected");
      const std::string word = ReadWord();
      if (word == "end") return;
      if (word == "object") {
        const auto [name, cls] = ReadObjectHeader();
        const auto& registry = ClassRegistry();
        const auto factory = registry.find(cls);
        if (factory == registry.end()) Fail("class " + cls + " not found");
        // Names must be unique across the whole form, not just within the enclosing object, since
        // each child is owned by root_ however deeply it is nested.
        if (root_.FindComponent(name) != nullptr)
          Fail("a component named " + name + " already exists");
        TComponent* child = factory->second(&root_);
        child->Name = name;
        auto* control = dynamic_cast<TControl*>(child);
        if (control != nullptr && container != nullptr) control->SetParent(container);
        bool has_field = false;
        try {
          has_field = root_.SetField(name, child);
        } catch (const Exception& e) {
          Fail(e.Message());
        }
        // Tested outside the try block: inside it, the handler would catch this failure and add
        // the line prefix a second time. The same holds for `known` below.
        if (!has_field) Fail("no field " + name + " in " + root_.Name);
        loaded.push_back(child);
        // A child that is not a control passes the outer container on, so controls nested in it
        // still get a parent.
        ReadBody(*child, control != nullptr ? control : container, loaded);
        continue;
      }
      ExpectSymbol('=');
      const TPropertyValue value = ReadValue();
      bool known = false;
      try {
        // root_ goes along so that a nested component can look up event handler names in the form,
        // as TForm does with MethodAddress.
        known = component.SetProperty(word, value, root_);
      } catch (const Exception& e) {
        Fail(e.Message());
      }
      if (!known) Fail("property " + word + " does not exist");
    }
  }

  // A view, not a copy: the caller's text must stay alive until Read returns.
  std::string_view text_;
  TComponent& root_;
  size_t pos_ = 0;
  int line_ = 1;
};

}  // namespace

TScreen* Screen = &the_screen;

void RegisterClass(const std::string& name, TComponentFactory factory) {
  // Registering a name again replaces its factory, including those of TLabel and TPanel.
  ClassRegistry()[name] = std::move(factory);
}

void ReadComponentRes(std::string_view resource, TComponent& root, std::string_view class_name) {
  ResourceReader(resource, root).Read(class_name);
}

}  // namespace vcl
