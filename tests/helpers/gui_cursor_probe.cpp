// Tells which cursor the X server shows at a point: moves the pointer there
// and compares the cursor image with the server's hourglass ("watch") cursor.
// Prints "hourglass" and exits 0 when they match, prints "other" and exits 1
// otherwise, 2 when the display or the XFixes extension is missing.
#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

struct CursorImage {
  int width = 0, height = 0, xhot = 0, yhot = 0;
  std::vector<unsigned long> pixels;
  bool operator==(const CursorImage&) const = default;
};

CursorImage Current(Display* display) {
  CursorImage image;
  if (XFixesCursorImage* c = XFixesGetCursorImage(display)) {
    image.width = c->width;
    image.height = c->height;
    image.xhot = c->xhot;
    image.yhot = c->yhot;
    image.pixels.assign(c->pixels, c->pixels + c->width * c->height);
    XFree(c);
  }
  return image;
}

// Every picture the cursor shows at (x, y) over about `samples` x 10 ms: a
// themed hourglass is animated, so one picture is not enough.
std::vector<CursorImage> CursorAt(Display* display, int x, int y, int samples) {
  XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
  XSync(display, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::vector<CursorImage> frames;
  for (int i = 0; i < samples; ++i) {
    CursorImage now = Current(display);
    if (std::find(frames.begin(), frames.end(), now) == frames.end()) {
      frames.push_back(std::move(now));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return frames;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: gui_cursor_probe X Y\n");
    return 2;
  }
  const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
  Display* display = XOpenDisplay(nullptr);
  int event_base = 0, error_base = 0;
  if (display == nullptr || !XFixesQueryExtension(display, &event_base, &error_base)) {
    std::fprintf(stderr, "gui_cursor_probe: no display with XFixes\n");
    return 2;
  }
  // A small window of our own showing the hourglass gives the reference.
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.cursor = XCreateFontCursor(display, XC_watch);
  const Window probe =
      XCreateWindow(display, DefaultRootWindow(display), 0, 0, 16, 16, 0, CopyFromParent, InputOnly,
                    CopyFromParent, CWOverrideRedirect | CWCursor, &attributes);
  XSelectInput(display, probe, StructureNotifyMask);
  XMapRaised(display, probe);
  XEvent event;
  do XMaskEvent(display, StructureNotifyMask, &event);
  while (event.type != MapNotify);
  const std::vector<CursorImage> hourglass = CursorAt(display, 8, 8, 300);
  XDestroyWindow(display, probe);
  XSync(display, False);

  const std::vector<CursorImage> shown = CursorAt(display, x, y, 30);
  bool match = true;
  for (const CursorImage& frame : shown) {
    match = match && !frame.pixels.empty() &&
            std::find(hourglass.begin(), hourglass.end(), frame) != hourglass.end();
  }
  std::printf("%s\n", match ? "hourglass" : "other");
  if (std::getenv("PROBE_DEBUG") != nullptr) {
    std::fprintf(stderr, "%zu hourglass frames, %zu shown\n", hourglass.size(), shown.size());
  }
  XCloseDisplay(display);
  return match ? 0 : 1;
}
