#pragma once

// Where the save driver stops, named by the environment variable SAVE_DRIVER_STOP:
//   "before CALL PART" or "after CALL PART"   around the C library's CALL (mkostemp, rename,
//                                              link, renameat2, remove, copy_file_range) on a
//                                              path containing PART
//   "before fork", "after fork"                around the start of a child process
//   "child before prctl"                       in a new child, before it asks to die with its
//                                              parent: it waits there until the parent is killed
//   "complete"                                 once the run's end has been delivered
// At that moment it prints "stop: " and the name, and waits to be killed. The calls are the
// file-system steps of a save as the kernel sees them, so no hook in the app is needed: the
// driver's own definitions of them stand in front of the C library's.
namespace savedriver {

// Stops here when SAVE_DRIVER_STOP is "complete".
void stopAtTheEnd();

}  // namespace savedriver
