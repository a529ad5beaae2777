// Send To is a menu of Windows' Explorer: other systems have none.
#include "platform.h"

namespace platform {

SendToShortcut placeSendToShortcut(const std::string&, const std::string&, bool) { return {}; }

}  // namespace platform
