#include "window/project.h"

#include <memory>
#include <string_view>

#include "window/form1.h"
#include "window/globe_16.xpm"
#include "window/globe_32.xpm"
#include "window/project_identity.h"

namespace window {
namespace {

// The pictures as drawn, which the Qt backend reads as the icon is made; the packaging
// exports the same files.
constexpr const char* const* icon_pictures[] = {globe_32_xpm, globe_16_xpm};

std::unique_ptr<runtime::forms::FormCode> create_form1(runtime::forms::Form& form,
                                                       std::string_view decimal_separator) {
  return std::make_unique<Form1>(form, decimal_separator);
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
      .startup_design = Form1::design(),
      .create_startup_form = create_form1,
  };
  return description;
}

}  // namespace window
