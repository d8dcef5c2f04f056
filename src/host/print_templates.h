#pragma once
// The host's printing (service "IKSPrint", kestrel/picker.h) over the print
// templates of the reference database (table KSPrintTemplate: id, Kind, Name,
// xDefault, Content). A template's Content is text with placeholders "[Name]";
// printing fills them from the key=value lines it is given (an unknown name
// stays as written) and writes the page as "<work folder>/Print/<id>-<n>.txt".
#include <string>

#include "host/host_core.h"

namespace ks::host {

// Fills the placeholders of a template text from key=value lines.
std::string fillTemplate(const std::string& content, const std::string& values);

}  // namespace ks::host
