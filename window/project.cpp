#include "window/project.h"

#include <memory>

#include "window/form1.h"
#include "window/globe_16_pixels.h"
#include "window/globe_32_pixels.h"
#include "window/project_identity.h"

namespace window {
namespace {

// The pictures are drawn in globe_16.xpm and globe_32.xpm, which the build
// turns into pixels.
constexpr runtime::forms::IconPicture icon_pictures[] = {
    {globe_32_width, globe_32_height, globe_32_pixels},
    {globe_16_width, globe_16_height, globe_16_pixels},
};

std::unique_ptr<runtime::forms::Form> create_form1(const QLocale& locale,
                                                   const runtime::forms::EventDelivery& events) {
  return std::make_unique<Form1>(locale, events);
}

}  // namespace

const runtime::forms::ProjectDescription& project() {
  static const runtime::forms::ProjectDescription description{
      .name = identity::name,
      .title = identity::title,
      .version = identity::version,
      .summary = identity::description,
      .desktop_file_name = identity::app_id,
      .icon_pictures = icon_pictures,
      .create_startup_form = create_form1,
  };
  return description;
}

}  // namespace window
