/*
 * Forwards both calls to the host layer and keeps no state here.
 */
#include "machine/own_messages.h"

#include "host/notes.h"
#include "host/process.h"

namespace machine {

void Note_Own_Message() { host::notes::Note_Message(); }
bool Last_Run_Left_Own_Message() { return host::Last_Child_Noted(); }

}  // namespace machine
