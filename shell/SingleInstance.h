#pragma once

class Prompts;
class QLockFile;

// Takes the program folder's lock for this running copy.
// - A copy running on this computer holds it: tells the user "برنامه در حال اجراست", returns false.
// - A lock left by a copy that is no longer running here, or an empty or unreadable lock file, is
//   stale and taken over.
// - A lock written on another computer (the folder copied, or shared, while a copy ran there)
//   cannot be checked from here: the user is asked, with that computer's name, and the lock is
//   taken over only when they confirm that no copy runs there.
// - When no lock can be made at all (a read-only folder, a full disk), the user is told that the
//   program folder cannot be written, with its path, and false is returned.
bool AcquireSingleInstance(QLockFile& lock, Prompts& prompts);
