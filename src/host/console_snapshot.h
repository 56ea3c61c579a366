// The native forms of the console script's two snapshot functions,
// `savelib` and `extractlib` (see interp/native_forms.h for when they run
// instead of the DRAV bodies in src/host/repl.drav).
//
// savelib: the snapshot text of every file under lib, by its path relative
// to lib, as the DRAV body makes it; a name that list text cannot hold (a
// quote or a line break in it) is left out with a warning on standard
// error, and a folder that leads back to one that holds it is not walked
// again.
//
// extractlib: reads the snapshot in one strict pass (a list of two lists
// of quoted strings of the same length; nothing in it is ever run) and
// decodes every content as Base64. Entries whose names could leave lib
// (empty, absolute, with an empty, "." or ".." part, or a zero byte) are
// refused with a warning; the others are written into a new folder beside
// lib, each file flushed to the disk, and the folder is renamed to lib only
// when every one of them was written. It returns 1 when lib was restored,
// 0 (with the reason on standard error) when it was not; a failed restore
// leaves nothing behind but what was there before.
//
// The previous release's bodies of both (host/previous_console.h), still
// in the main.DRAV of every console folder that release made, get native
// forms that share all of this. Its savelib is called only when lib
// exists and its result is written over SLB.BUF at once: when lib is not a
// folder, or one of its folders or files cannot be read, it gives back
// what SLB.BUF holds (with a warning) so that the write keeps it. Its
// extractlib returns nothing and its dialogue prints "OK" afterwards, so
// standard error alone says when lib was not restored.
#pragma once

namespace drav {

// Registers the forms for the bodies of the shipped console script and of
// the previous release's. Call
// once, after the built-ins are registered.
void register_console_native_forms();

}  // namespace drav
