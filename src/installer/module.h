// The module route: a ZIP that holds module.prop at its root is a root
// module. It is staged on the device and installed by the first root
// manager that answers there; any other ZIP is pushed like any file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "device_run.h"
#include "file_argument.h"

// What 7-Zip's listing of an archive tells about its module.prop.
enum class EntrySearch { Found, NotFound, SevenZipMissing };

// Found when the archive holds the file module.prop at its root, as every
// root manager requires (one in a subfolder, or a folder of that name, does
// not count); NotFound also when 7za ran but could not read the file as an
// archive; SevenZipMissing when 7za could not be found or started, so nobody
// looked.
EntrySearch findModuleProp(Runner& tools, const std::string& archive);

// An id that the root managers take, and that may stand on a device's
// command line: a letter, then letters, digits, '.', '_' or '-'.
bool isModuleId(std::string_view id);

// Installs the module, or pushes a ZIP that is none into pushFolder; a
// module that no manager takes is pushed too.
FileOutcome installModule(DeviceRun& run, const FileArgument& zip, const std::string& pushFolder);
// The same, once the listing was searched.
FileOutcome installListedModule(DeviceRun& run, const FileArgument& zip, EntrySearch listed,
                            const std::string& pushFolder);
