#pragma once

class Prompts;
class QLockFile;

// Takes the program folder's lock for this running copy. When another copy holds it, tells the
// user "برنامه در حال اجراست" and returns false; a lock left behind by a copy that crashed is
// recognised as stale and taken over.
bool AcquireSingleInstance(QLockFile& lock, Prompts& prompts);
