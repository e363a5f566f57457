// The object model of forms without a window: form resources, hit testing,
// fonts and colours, and the default handling of exceptions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/vcl_forms.h"

namespace {

using ::testing::HasSubstr;

struct Box {
  std::string text, caption;
  uint32_t flags;
};

// Records every message box instead of showing it.
class BoxRecorder {
 public:
  BoxRecorder() {
    // The hook answers IDOK at once, so code that shows a box carries on without waiting for a
    // user. It captures this, so the recorder has to stay in place for as long as the hook is set.
    vcl::Application->SetMessageBoxHook(
        [this](const std::string& text, const std::string& caption, uint32_t flags) {
          boxes.push_back({text, caption, flags});
          return vcl::IDOK;
        });
  }
  // Application outlives the recorder. The hook is taken away here, before boxes is destroyed, so
  // no later message box can write into a dead vector.
  ~BoxRecorder() { vcl::Application->SetMessageBoxHook(nullptr); }
  std::vector<Box> boxes;
};

class TTestForm : public vcl::TForm {
 public:
  explicit TTestForm(vcl::TComponent* owner) : vcl::TForm(owner) {}
  void Load(std::string_view resource) { vcl::ReadComponentRes(resource, *this, "TTestForm"); }

  vcl::TLabel* Title = nullptr;
  vcl::TPanel* Box = nullptr;
  int activations = 0, moves = 0;

  // Fills only the slot that matches the handler's signature and leaves the other empty; an
  // unknown name returns with both empty. That is how the reader can refuse "OnActivate = Moved"
  // as well as "OnActivate = Missing": in both cases Notify is unset.
  vcl::TMethod MethodAddress(const std::string& name) override {
    vcl::TMethod m;
    if (name == "Activated") m.Notify = [this](vcl::TComponent*) { ++activations; };
    if (name == "Moved") {
      m.MouseMove = [this](vcl::TComponent*, vcl::TShiftState, int32_t, int32_t) { ++moves; };
    }
    return m;
  }
  // The cast checks the class as well as the name. A TPanel offered for Title leaves the field
  // null and returns false, so it is reported as "no field Title", just like a name the form
  // doesn't have.
  bool SetField(const std::string& name, vcl::TComponent* c) override {
    if (name == "Title") return (Title = dynamic_cast<vcl::TLabel*>(c)) != nullptr;
    if (name == "Box") return (Box = dynamic_cast<vcl::TPanel*>(c)) != nullptr;
    return false;
  }
};

// The geometry matters to the hit tests below: Title covers x 10 to 109 and y 10 to 29, Box covers
// x 50 to 149 and y 15 to 44, so they overlap at x 50 to 109, y 15 to 29.
constexpr std::string_view kForm = R"(object Test: TTestForm
  Tag = -7
  Color = clNavy
  Font.Name = 'Gul''lim'#44#54620
  Font.Height = -12
  OnActivate = Activated
  OnMouseMove = Moved
  object Title: TLabel
    Left = 10
    Top = 10
    Width = 100
    Height = 20
    Caption = 'one' +
      ' two'
    Font.Style = [fsBold, fsItalic]
    Transparent = True
  end
  object Box: TPanel
    Left = 50
    Top = 15
    Width = 100
    Height = 30
    Cursor = crHourGlass
  end
end
)";

TEST(FormResource, BuildsTheFormFromItsText) {
  TTestForm form(nullptr);
  form.Load(kForm);
  EXPECT_EQ(form.Name, "Test");
  EXPECT_EQ(form.Tag, -7);
  EXPECT_EQ(form.Color, vcl::clNavy);
  // The doubled quote stands for one quote and #44 is a comma. The name is held as UTF-8, so the
  // last character takes three bytes.
  EXPECT_EQ(form.Font.Name, "Gul'lim,\xED\x95\x9C");  // #54620 is U+D55C
  ASSERT_NE(form.Title, nullptr);
  ASSERT_NE(form.Box, nullptr);
  EXPECT_EQ(form.Title->Caption(), "one two");
  EXPECT_TRUE(form.Title->Transparent);
  // The resource never mentions ParentFont; giving the label a Font.Style of its own is enough to
  // turn it off.
  EXPECT_FALSE(form.Title->ParentFont);
  // The set is a bit mask: fsBold is 1 and fsItalic is 2, together 3.
  EXPECT_EQ(form.Title->Font.Style, 3);
  // The panel keeps the panel defaults and takes the form's font.
  EXPECT_TRUE(form.Box->ParentFont);
  // Compares addresses, not values: the panel must use the form's own font object rather than a
  // copy of it.
  EXPECT_EQ(&form.Box->EffectiveFont(), &form.Font);
  EXPECT_EQ(form.Box->BevelOuter, vcl::TBevelCut::bvRaised);
  EXPECT_EQ(form.Box->BevelInner, vcl::TBevelCut::bvNone);
  EXPECT_EQ(form.Box->Alignment, vcl::TAlignment::taCenter);
  EXPECT_EQ(form.Box->Color, vcl::clBtnFace);
  EXPECT_EQ(form.Box->Caption(), "");
  ASSERT_EQ(form.Controls().size(), 2u);
  EXPECT_EQ(form.Controls()[0], form.Title);
  form.Activate();
  EXPECT_EQ(form.activations, 1);
}

TEST(FormResource, MalformedTextIsRejectedWithItsLine) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"object Test: TOther\nend\n", "line 1: the resource is of class TOther"},
      {"object Test: TTestForm\n  Colour = clNavy\nend\n",
       "line 2: property Colour does not exist"},
      {"object Test: TTestForm\n  Tag = 'x'\nend\n", "line 2: Invalid property value: Tag"},
      {"object Test: TTestForm\n  Tag = 99999999999\nend\n", "line 2: number out of range"},
      {"object Test: TTestForm\n  Color = clPurpleish\nend\n", "Invalid property value: Color"},
      {"object Test: TTestForm\n  Caption = 'open\nend\n", "line 2: unterminated string"},
      {"object Test: TTestForm\n  object X: TButton\n  end\nend\n", "class TButton not found"},
      {"object Test: TTestForm\n  object Other: TLabel\n  end\nend\n", "no field Other"},
      {"object Test: TTestForm\n  object Title: TPanel\n  end\nend\n", "no field Title"},
      {"object Test: TTestForm\n  OnActivate = Missing\nend\n", "OnActivate = Missing"},
      {"object Test: TTestForm\n  OnActivate = Moved\nend\n", "OnActivate = Moved"},
      {"object Test: TTestForm\n  Tag = 1\n", "'end' expected"},
      {"object Test: TTestForm\nend\nend\n", "text after the final end"},
      {"object Test: TTestForm\n  Font.Style = [fsBold,\nend\n", "line 4: ']' expected"},
      {"", "a name expected"},
  };
  // Each case gets a fresh form, so whatever a failed load had already set can't affect the next
  // one. ADD_FAILURE doesn't stop the loop, so the remaining cases still run.
  for (const auto& c : cases) {
    TTestForm form(nullptr);
    try {
      form.Load(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const vcl::Exception& e) {
      EXPECT_THAT(e.Message(), HasSubstr(c.message)) << c.text;
      EXPECT_THAT(e.Message(), HasSubstr("Error reading form resource")) << c.text;
    }
  }
}

TEST(FormEvents, MouseMovesGoToTheControlOnTop) {
  TTestForm form(nullptr);
  form.Load(kForm);
  // kForm gives the form no size, so one is set here that holds both controls and all the points
  // tried.
  form.Width = 300;
  form.Height = 200;
  int label_moves = 0;
  form.Title->OnMouseMove = [&](vcl::TComponent*, vcl::TShiftState, int32_t, int32_t) {
    ++label_moves;
  };
  // The right and bottom edges are exclusive: Left 50 plus Width 100 makes 149 the last column of
  // the panel, and Top 15 plus Height 30 makes 44 its last row. A null target means that no child
  // is hit.
  const struct {
    int x, y;
    vcl::TControl* target;
  } points[] = {
      {5, 5, nullptr},       // the form itself
      {20, 20, form.Title},  // the label alone
      {60, 20, form.Box},    // label and panel overlap: the windowed panel is above
      {149, 44, form.Box},   // last pixel of the panel
      {150, 45, nullptr},    // just outside it
      {109, 29, form.Box},
  };
  for (const auto& p : points) {
    EXPECT_EQ(form.ControlAtPos(p.x, p.y), p.target) << p.x << "," << p.y;
  }
  form.MouseMoveAt(0, 5, 5);
  form.MouseMoveAt(0, 20, 20);
  form.MouseMoveAt(0, 60, 20);  // the panel has no handler: nothing runs
  EXPECT_EQ(form.moves, 1);
  EXPECT_EQ(label_moves, 1);
  EXPECT_EQ(form.CursorAt(60, 20), vcl::crHourGlass);
  EXPECT_EQ(form.CursorAt(5, 5), vcl::crDefault);

  // A hidden control no longer takes the mouse.
  form.Box->SetVisible(false);
  EXPECT_EQ(form.ControlAtPos(60, 20), form.Title);
  // This point is inside the hidden panel but beyond the label, which ends at 109, 29, so the move
  // reaches the form.
  form.MouseMoveAt(0, 120, 40);
  EXPECT_EQ(form.moves, 2);
}

TEST(FormEvents, EachActivationAfterADeactivationRunsOnActivate) {
  TTestForm form(nullptr);
  form.Load(kForm);
  EXPECT_FALSE(form.Active());
  // (report, activations after it): repeats change nothing.
  const struct {
    bool active;
    int activations;
  } reports[] = {{false, 0}, {true, 1}, {true, 1}, {false, 1}, {false, 1}, {true, 2}, {true, 2}};
  // One form goes through all the reports, so the counts are running totals and the order of the
  // rows matters. Only a change from false to true adds one: the third row stays at 1, the sixth
  // makes it 2.
  for (const auto& r : reports) {
    form.SetActive(r.active);
    EXPECT_EQ(form.Active(), r.active);
    EXPECT_EQ(form.activations, r.activations);
  }
}

TEST(Application, ExceptionFromAHandlerShowsAnErrorBoxAndGoesOn) {
  BoxRecorder recorder;
  vcl::Application->Title = "Prog";
  bool after = false;
  // The exception must stop inside Dispatch; if it escaped, the next Dispatch would never run and
  // after would stay false.
  vcl::Application->Dispatch([] { throw vcl::Exception("Lzrw1 : Inputfile x not found !"); });
  vcl::Application->Dispatch([&] { after = true; });
  ASSERT_EQ(recorder.boxes.size(), 1u);
  EXPECT_EQ(recorder.boxes[0].text, "Lzrw1 : Inputfile x not found !");
  EXPECT_EQ(recorder.boxes[0].caption, "Prog");
  EXPECT_EQ(recorder.boxes[0].flags, vcl::MB_OK | vcl::MB_ICONERROR);
  EXPECT_TRUE(after);

  // The same path serves form events.
  TTestForm form(nullptr);
  form.OnActivate = [](vcl::TComponent*) { throw vcl::Exception("boom"); };
  form.Activate();
  ASSERT_EQ(recorder.boxes.size(), 2u);
  EXPECT_EQ(recorder.boxes[1].text, "boom");
}

TEST(Application, HeadlessRunActivatesTheMainFormAndEndsOnTerminate) {
  // Application is shared by all the tests, so state left by an earlier one is cleared first.
  vcl::Application->Reset();
  TTestForm* form = nullptr;
  vcl::Application->CreateForm(form);
  form->Load(kForm);
  EXPECT_EQ(vcl::Application->MainForm(), form);
  int pumps = 0;
  // Terminate on the third call is what ends Run. The hook refers to a local variable and is
  // therefore removed as soon as Run returns.
  vcl::Application->SetProcessMessagesHook([&] {
    if (++pumps == 3) vcl::Application->Terminate();
  });
  vcl::Application->Run();
  vcl::Application->SetProcessMessagesHook(nullptr);
  // The test never calls Activate itself, so this one activation comes from Run.
  EXPECT_EQ(form->activations, 1);
  EXPECT_EQ(pumps, 3);
  EXPECT_TRUE(vcl::Application->Terminated());
  vcl::Application->Shutdown();
  vcl::Application->Reset();
}

// A plain colour value keeps red in its lowest byte: 0x123456 gives red 0x56, green 0x34, blue
// 0x12. The named system colours are expected to have fixed values, whatever the desktop's
// settings.
TEST(Graphics, ColoursResolveThroughTheStandardScheme) {
  const struct {
    vcl::TColor color;
    vcl::TRGB rgb;
  } cases[] = {
      {vcl::clNavy, {0, 0, 0x80}},
      {vcl::clWhite, {0xFF, 0xFF, 0xFF}},
      {vcl::clWindowText, {0, 0, 0}},
      {vcl::clBtnFace, {0xC0, 0xC0, 0xC0}},
      {vcl::clBtnShadow, {0x80, 0x80, 0x80}},
      {vcl::clBtnHighlight, {0xFF, 0xFF, 0xFF}},
      {0x123456, {0x56, 0x34, 0x12}},
  };
  for (const auto& c : cases) EXPECT_EQ(vcl::ColorToRGB(c.color), c.rgb) << std::hex << c.color;
}

}  // namespace
