-- Accounts and the audit trail, kept in the settings database Theme.adz beside the clinic details
-- (on a clinic server, packaging/server/zorv-server-setup.sql makes the same tables).
-- One statement per table; a database that lacks one of them gets it at start.
CREATE TABLE AccountSettings (Name VARCHAR(64) PRIMARY KEY, Value TEXT NOT NULL);
CREATE TABLE Accounts (
    UserName VARCHAR(64) PRIMARY KEY, Role VARCHAR(16) NOT NULL, PasswordHash TEXT NOT NULL,
    Active INTEGER NOT NULL
);
CREATE TABLE AuditTrail (
    Seq BIGINT PRIMARY KEY, At VARCHAR(32) NOT NULL, PersianAt VARCHAR(32) NOT NULL,
    UserName VARCHAR(64) NOT NULL, Action VARCHAR(32) NOT NULL, Detail TEXT NOT NULL, Hash VARCHAR(64) NOT NULL
);
