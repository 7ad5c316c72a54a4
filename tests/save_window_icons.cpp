// Saves the icons an X window gives the window manager, its _NET_WM_ICON
// property, as pictures that ImageMagick reads. The property is a list of
// 32-bit values: for each icon its width, its height, then its pixels row by
// row, each as alpha, red, green and blue, eight bits each from the top.
// Each icon becomes PREFIX-N.pam, counting from 1, a netpbm PAM picture with
// its transparency, and the program prints "WIDTH HEIGHT FILE" for it, one
// line an icon in the property's order.
//
// Usage: save_window_icons WINDOW-ID PREFIX (the id in decimal, or hexadecimal
// with 0x). Exits with 1, saying why, where the property cannot be read, as
// when the window has none, or is cut short inside an icon.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t intern_atom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr),
                                                &std::free);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Reads the whole of a window's property of 32-bit cardinals, a piece at a
// time; where it cannot, says why in `why` and returns false.
bool read_cardinals(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                    std::vector<std::uint32_t>& values, std::string& why) {
  // How much to ask for at a time, in the 32-bit units the request counts.
  constexpr std::uint32_t piece = 1 << 16;
  for (;;) {
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, property, XCB_ATOM_CARDINAL,
                         static_cast<std::uint32_t>(values.size()), piece);
    xcb_generic_error_t* error = nullptr;
    const XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection, cookie, &error), &std::free);
    if (error != nullptr) {
      why = "the X server refused to read the window's property (error " +
            std::to_string(static_cast<int>(error->error_code)) + ")";
      std::free(error);
      return false;
    }
    if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32) {
      why = "the window has no such property of 32-bit cardinals";
      return false;
    }
    const auto* first = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    const auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / 4;
    values.insert(values.end(), first, first + count);
    if (reply->bytes_after == 0) return true;
  }
}

bool write_pam(const std::string& file, std::uint32_t width, std::uint32_t height,
               const std::uint32_t* pixels) {
  std::ofstream out(file, std::ios::binary);
  out << "P7\nWIDTH " << width << "\nHEIGHT " << height
      << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  const std::size_t count = std::size_t{width} * height;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t argb = pixels[i];
    const char rgba[] = {static_cast<char>((argb >> 16) & 0xFF),
                         static_cast<char>((argb >> 8) & 0xFF), static_cast<char>(argb & 0xFF),
                         static_cast<char>((argb >> 24) & 0xFF)};
    out.write(rgba, sizeof rgba);
  }
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s WINDOW-ID PREFIX\n", argv[0]);
    return 2;
  }
  const xcb_window_t window = static_cast<xcb_window_t>(std::stoul(argv[1], nullptr, 0));
  const std::string prefix = argv[2];

  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection) != 0) {
    std::fprintf(stderr, "%s: cannot connect to the X display\n", argv[0]);
    xcb_disconnect(connection);
    return 1;
  }
  std::vector<std::uint32_t> values;
  std::string why;
  const bool read =
      read_cardinals(connection, window, intern_atom(connection, "_NET_WM_ICON"), values, why);
  xcb_disconnect(connection);
  if (!read) {
    std::fprintf(stderr, "%s: _NET_WM_ICON: %s\n", argv[0], why.c_str());
    return 1;
  }

  int number = 0;
  for (std::size_t at = 0; at < values.size();) {
    if (values.size() - at < 2) {
      std::fprintf(stderr, "%s: _NET_WM_ICON ends inside an icon's size\n", argv[0]);
      return 1;
    }
    const std::uint32_t width = values[at];
    const std::uint32_t height = values[at + 1];
    at += 2;
    const std::uint64_t count = std::uint64_t{width} * height;
    if (values.size() - at < count) {
      std::fprintf(stderr, "%s: _NET_WM_ICON ends inside the %ux%u icon's pixels\n", argv[0],
                   static_cast<unsigned>(width), static_cast<unsigned>(height));
      return 1;
    }
    const std::string file = prefix + "-" + std::to_string(++number) + ".pam";
    if (!write_pam(file, width, height, values.data() + at)) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], file.c_str());
      return 1;
    }
    std::printf("%u %u %s\n", static_cast<unsigned>(width), static_cast<unsigned>(height),
                file.c_str());
    at += static_cast<std::size_t>(count);
  }
  return 0;
}
