// Temporary outputs and the signals that end a program from outside. A
// temporary file that a program is filling (an output not yet committed, a
// spool of standard input) is registered here while it exists; on SIGINT,
// SIGTERM or SIGHUP every registered file is deleted before the program dies
// of the signal, so an interrupted run leaves the folder as it found it.
#pragma once

namespace platform {

// Installs the handlers for SIGINT, SIGTERM and SIGHUP: each deletes every
// registered temporary file, then lets the signal end the program as it
// would have without a handler (exit status 128 + the signal's number in a
// shell). Call once, at the start of main; a signal ignored on entry (nohup)
// stays ignored.
void RemoveTemporariesOnSignals();

// Registers path as a temporary file to delete on those signals. Returns
// false when the registry is full (a fixed number of files, so that the
// handler needs no allocation) or the path is too long; the file is then
// simply not cleaned up on a signal.
bool RegisterTemporary(const char* path);

// Ends the registration of path, once it has been renamed into place or
// deleted. Unknown paths are ignored.
void UnregisterTemporary(const char* path);

// Deletes every registered temporary file now, as the handlers do, from any
// thread; for a program told to end another way (a GUI program at the end of
// the session). From then on nothing can be registered.
void RemoveTemporariesNow();

// True once the handlers (or RemoveTemporariesNow) have begun to delete the
// registered files. A file created after registering must then be deleted by
// its creator: the sweep may have passed before it existed.
bool TemporariesSwept();

namespace fault {
// Calls hook(where) at the points where a sweep on another thread races the
// program: "registering" (a slot half filled), "creating" (registered, the
// file not made yet), "sweeping" (a slot taken by the sweep, its file not
// deleted yet). nullptr removes it.
void SetTemporaryHook(void (*hook)(const char* where));
// Lets files be registered again after a sweep.
void ReopenTemporaries();
}  // namespace fault

}  // namespace platform
