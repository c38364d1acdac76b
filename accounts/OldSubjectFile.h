#pragma once

class QWidget;
struct Shell;

// After this computer's subject file has gone to the clinic server, the file still holds every
// subject, readable by anyone who can read the folder. Asks the examiner whether to keep it as an
// encrypted backup in the backup folder and empty it, or to leave it as it is; only a yes touches
// it, and only after the encrypted copy has been opened again and found equal to the file.
void OfferToRetireOldSubjectFile(Shell& shell, QWidget* parent);

// The hand-over that makes the database window offer it after each checked migration.
void OfferOldSubjectFileAfterMigration(Shell& shell);
