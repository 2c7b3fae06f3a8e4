#include "shell/page_script.h"

namespace tavrin {

std::string build_page_script() { return "/* page script */"; }

}  // namespace tavrin
