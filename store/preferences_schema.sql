-- Small preferences of the clinic's own (the folder of the last export), kept in Theme.adz and
-- made the first time they are needed.
CREATE TABLE IF NOT EXISTS Preference (Name TEXT PRIMARY KEY, Value TEXT);
