// The parts of the temporary-file registry that do not depend on the system.
#include "platform/files/signals.h"
#include "platform/files/temporary_slots.h"

namespace platform {

bool TemporariesSwept() { return detail::temporaries_swept.load(); }

void fault::SetTemporaryHook(void (*hook)(const char*)) { detail::temporary_hook.store(hook); }

}  // namespace platform
